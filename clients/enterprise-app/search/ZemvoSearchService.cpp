#include "ZemvoSearchService.h"

#include "ZemvoSearchLog.h"
#include "ZemvoSearchThread.h"

ZemvoSearchService::ZemvoSearchService()
{
    registerSearchItemMetaType();
    {
        QWriteLocker lock(&m_lock);
        m_worker = new ZemvoSearchThread(&m_thread, this);
        connect(m_worker, &ZemvoSearchThread::signalSearchStarting, this, &ZemvoSearchService::signalSearchStarting);
        // Queued, as the other four are across the thread boundary, so rows
        // and the end of a batch arrive in the order the worker made them.
        connect(m_worker, &ZemvoSearchThread::signalSearchRowsReady, this, &ZemvoSearchService::slotRowsReady,
                Qt::QueuedConnection);
        connect(m_worker, &ZemvoSearchThread::signalSearchComplete, this, &ZemvoSearchService::signalSearchComplete);
        connect(m_worker, &ZemvoSearchThread::signalSearchInterrupted, this,
                &ZemvoSearchService::signalSearchInterrupted);
        connect(m_worker, &ZemvoSearchThread::signalSearchStopCompleted, this,
                &ZemvoSearchService::signalSearchStopCompleted);
        m_thread.start(QThread::InheritPriority);
    }
    setObjectName(QStringLiteral("ZemvoSearchService"));
    m_state = STARTED;
}

ZemvoSearchService::~ZemvoSearchService()
{
    QWriteLocker lock(&m_lock);
    // A long query would otherwise hold the quit back until its last row.
    m_worker->requestStop();
    m_thread.quit();
    m_thread.wait();
    qCDebug(lcSearch, "SEARCH THREAD: Shutdown Thread (%p)", static_cast<void *>(&m_thread));
    m_state = SHUTDOWN;
}

void ZemvoSearchService::startSearch(const QString &text, bool starSearchMode, int resultsTab)
{
    const bool allTab = resultsTab == 0;
    const int limit = allTab ? 6 : -1;
    SearchActionList actions;
    if (allTab)
        actions << SearchAction{true, text, starSearchMode ? SearchKind::StarredTextMessages : SearchKind::TextMessages,
                                limit, 0};
    actions << SearchAction{true, text, starSearchMode ? SearchKind::StarredFileNames : SearchKind::FileNames, limit, 0};
    m_worker->stopOrQueue(actions);
}

void ZemvoSearchService::fetchMore(const QString &text, int section, bool starSearchMode)
{
    SearchKind kind;
    if (section == SearchItem::Messages)
        kind = starSearchMode ? SearchKind::StarredTextMessages : SearchKind::TextMessages;
    else if (section == SearchItem::Files)
        kind = starSearchMode ? SearchKind::StarredFileNames : SearchKind::FileNames;
    else
        return;
    m_worker->queueActions({SearchAction{true, text, kind, -1, 5}});
}

void ZemvoSearchService::queueActions(const SearchActionList &actions)
{
    m_worker->queueActions(actions);
}

void ZemvoSearchService::slotRowsReady()
{
    const SearchResultRows rows = m_worker->takeRows();
    for (const SearchResultRow &row : rows)
        emit signalSearchResult(row.item, row.currentRow, row.maxRows);
}

ZemvoSearchService::ServiceState ZemvoSearchService::state() const
{
    QReadLocker lock(&m_lock);
    return m_state;
}
