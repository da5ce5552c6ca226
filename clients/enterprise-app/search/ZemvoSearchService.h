#pragma once

#include "SearchAction.h"
#include "SearchItem.h"

#include <QObject>
#include <QReadWriteLock>
#include <QThread>

class ZemvoSearchThread;

// The front of the message search on the GUI thread: owns the worker's
// thread, re-emits the worker's signals there and queues searches.
class ZemvoSearchService : public QObject
{
    Q_OBJECT

public:
    enum ServiceState { UNINITIALIZED = 0, STARTED = 1, SHUTDOWN = 2 };
    Q_ENUM(ServiceState)

    ZemvoSearchService();
    ~ZemvoSearchService() override;

    // The first page of a typed search (resultsTab 0: all, 1: files), or a
    // stop request to a running batch, after which the caller starts again.
    void startSearch(const QString &text, bool starSearchMode, int resultsTab);
    // The rest of one section (SearchItem::Messages or Files) from its sixth row.
    void fetchMore(const QString &text, int section, bool starSearchMode);
    void queueActions(const SearchActionList &actions);
    ServiceState state() const;

signals:
    void signalState(ServiceState state, QString text = QString());
    void signalSearchStarting();
    void signalSearchResult(SearchItem item, int currentRow, int maxRows);
    void signalSearchComplete();
    void signalSearchInterrupted();
    void signalSearchStopCompleted();

private slots:
    void slotRowsReady();

private:
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    ServiceState m_state = UNINITIALIZED;
    QThread m_thread;
    ZemvoSearchThread *m_worker = nullptr;
};
