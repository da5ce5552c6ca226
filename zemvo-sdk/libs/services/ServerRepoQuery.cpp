#include "ServerRepoQuery.h"

#include "DirSearchEntry.h"
#include "ZemvoDirectorySearchContext.h"
#include "ZemvoServicesLog.h"
#include "ZemvoTaskService.h"

#include <QDebug>

#include <atomic>

namespace ZemvoCore {

namespace {
// Process-wide: the number of the last directory search.
std::atomic<int> g_lastRequestId{0};
}

ServerRepoQuery::ServerRepoQuery(ZemvoTaskService *taskService, QObject *parent)
    : BaseRepoQuery(parent)
    , m_taskService(taskService)
{
}

int ServerRepoQuery::search(const QString &term)
{
    requestId = ++g_lastRequestId;
    state = DirQueryRunning;
    auto *context = new ZemvoDirectorySearchContext(term, requestId);
    connect(context, &ZemvoDirectorySearchContext::signalRequestCompleted, this, &ServerRepoQuery::slotRequestCompleted,
            Qt::QueuedConnection);
    if (!m_taskService || !m_taskService->makeRequest(context, false, 0)) {
        context->deleteLater();
        state = DirQueryFailed;
        emit searchDone(state, {});
        return state;
    }
    return DirQueryRunning;
}

// The answer to a search a newer one replaced is reported empty while the
// newer one still runs; once the newer one has its answer, a late stale
// answer is dropped, or it would clear the results shown for the text typed
// last (the searches run side by side and may come back in any order).
void ServerRepoQuery::slotRequestCompleted(ZemvoDirectorySearchContext *context)
{
    if (context->requestId != requestId) {
        qCDebug(lcServices) << "Response back from cancelled query!";
        if (state == DirQueryRunning)
            emit searchDone(DirQueryCancelled, {});
        context->deleteLater();
        return;
    }
    if (context->apiStatus != 0 || context->result != 1) {
        state = DirQueryFailed;
    } else {
        state = DirQueryDone;
        for (const DirSearchEntry *entry : context->query.entries())
            results.append(new DirSearchEntry(*entry));
    }
    const QList<DirSearchEntry *> handed = results;
    results.clear();
    emit searchDone(state, handed);
    context->deleteLater();
}

} // namespace ZemvoCore
