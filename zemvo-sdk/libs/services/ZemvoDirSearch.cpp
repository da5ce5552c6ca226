#include "ZemvoDirSearch.h"

#include "DirSearchEntry.h"
#include "ServerRepoQuery.h"

namespace ZemvoCore {

ZemvoDirSearch::ZemvoDirSearch(ZemvoTaskService *taskService, QObject *parent)
    : QObject(parent)
    , mixer(this)
{
    qRegisterMetaType<zemvoDirSearchQueryState>("zemvoDirSearchQueryState");
    qRegisterMetaType<QList<ZemvoCore::DirSearchEntry *>>("QList<DirSearchEntry*>");
    qRegisterMetaType<QList<ZemvoCore::DirSearchEntry *>>("QList<ZemvoCore::DirSearchEntry*>");
    qRegisterMetaType<ZemvoCore::QueryHandler *>("ZemvoCore::QueryHandler*");
    qRegisterMetaType<QMap<QString, ZemvoSearchResult *>>("QMap<QString,ZemvoSearchResult*>");
    auto *query = new ServerRepoQuery(taskService, this);
    auto *handler = new QueryHandler(query);
    connect(query, &BaseRepoQuery::searchDone, handler, &QueryHandler::slotSearchDone, Qt::QueuedConnection);
    connect(handler, &QueryHandler::signalSearchDone, &mixer, &QueryMixer::queryHandlerSearchDone,
            Qt::QueuedConnection);
    mixer.addHandler(handler);
    state = Ready;
}

ZemvoDirSearch::~ZemvoDirSearch()
{
    state = Destroying;
    mixer.cancel();
    mixer.removeHandlers();
}

void ZemvoDirSearch::search(const QString &term)
{
    if (state != Ready || mixer.handlers.isEmpty())
        return;
    cancel();
    mixer.active = true;
    for (QueryHandler *handler : qAsConst(mixer.handlers)) {
        if (handler->state != DirQueryRunning)
            handler->query->search(term);
    }
}

void ZemvoDirSearch::cancel()
{
    mixer.cancel();
}

} // namespace ZemvoCore
