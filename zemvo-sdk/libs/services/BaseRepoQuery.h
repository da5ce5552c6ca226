#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace ZemvoCore {
class DirSearchEntry;
}

// States of a directory search source, queued across threads.
typedef int zemvoDirSearchQueryState;
enum { DirQueryNotRun = 0, DirQueryRunning = 2, DirQueryDone = 3, DirQueryCancelled = 4, DirQueryFailed = 5 };

namespace ZemvoCore {

// One search source of the directory search. search() starts a search and
// returns the state; the results arrive with searchDone, whose entries then
// belong to the receiver.
class BaseRepoQuery : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual int search(const QString &term) { Q_UNUSED(term) return 3; }
    virtual bool cancel() { return false; }

    QList<DirSearchEntry *> results;
    int state = DirQueryNotRun;
    int requestId = 0;

signals:
    void searchDone(zemvoDirSearchQueryState state, QList<DirSearchEntry *> results);
};

} // namespace ZemvoCore
