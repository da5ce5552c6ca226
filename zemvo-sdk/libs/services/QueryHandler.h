#pragma once

#include "BaseRepoQuery.h"

namespace ZemvoCore {

// Watches one search source and passes its results on to the mixer.
class QueryHandler : public QObject
{
    Q_OBJECT
public:
    explicit QueryHandler(BaseRepoQuery *query, QObject *parent = nullptr);

    BaseRepoQuery *query; // not owned
    bool replaceDuplicates = false;
    int state = DirQueryNotRun;

public slots:
    void slotSearchDone(zemvoDirSearchQueryState state, QList<ZemvoCore::DirSearchEntry *> results);

signals:
    void signalSearchDone(ZemvoCore::QueryHandler *handler, QList<ZemvoCore::DirSearchEntry *> results);
};

} // namespace ZemvoCore
