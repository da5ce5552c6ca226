/*
 * Records the state a search reports, then re-emits its results with the handler itself attached.
 */
#include "QueryHandler.h"

namespace ZemvoCore {

QueryHandler::QueryHandler(BaseRepoQuery *watched, QObject *parent)
    : QObject(parent)
    , query(watched)
{
}

void QueryHandler::slotSearchDone(zemvoDirSearchQueryState queryState, QList<DirSearchEntry *> results)
{
    state = queryState;
    emit signalSearchDone(this, results);
}

} // namespace ZemvoCore
