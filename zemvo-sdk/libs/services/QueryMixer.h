#pragma once

#include "QueryHandler.h"

#include <QMap>

class ZemvoSearchResult;

namespace ZemvoCore {

// Merges what the search sources found into one map keyed by user name,
// without the signed-in user, and hands each merge to the user list's
// searchItems (the receivers own the entries). Inactive, it drops results.
class QueryMixer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~QueryMixer() override;

    void addHandler(QueryHandler *handler);
    void cancel();
    void removeHandlers();

    QList<QueryHandler *> handlers; // owned
    QMap<QString, ZemvoSearchResult *> merged;
    bool active = false;
    int pending = 0;

public slots:
    void queryHandlerSearchDone(ZemvoCore::QueryHandler *handler, QList<ZemvoCore::DirSearchEntry *> results);

private:
    void dropMerged();
};

} // namespace ZemvoCore
