#pragma once

#include "SearchAction.h"
#include "SearchItem.h"
#include "SearchRowHandoff.h"

#include <QElapsedTimer>
#include <QObject>
#include <QReadWriteLock>
#include <QVariantList>

#include <atomic>
#include <memory>

class EmojiFormatter;
class QSqlQuery;
class QSqlRecord;
class QThread;
class SearchTimeTexts;
class ZemvoSearchService;

// The message search worker: a queue of search actions, each run as one
// query over the message and conversation tables on this thread's own
// connection, its rows streamed as they are read, in batches (see
// SearchRowHandoff).
//
// The queue, the running flag and the stop request are shared with the GUI
// thread and change only under m_lock; the stop request is also an atomic
// read between rows without the lock.
class ZemvoSearchThread : public QObject
{
    Q_OBJECT

public:
    enum ThreadState { UNINITIALIZED = 0, STARTED = 1, STOPPED = 2 };
    Q_ENUM(ThreadState)

    // Moves itself into `thread`; deleted there when the thread finishes.
    ZemvoSearchThread(QThread *thread, ZemvoSearchService *service);
    ~ZemvoSearchThread() override;

    // In one step under the lock: asks a running or waiting batch to stop
    // (queuing nothing, false) or queues the actions and starts them (true).
    bool stopOrQueue(const SearchActionList &actions);
    // Queues the actions and starts them.
    void queueActions(const SearchActionList &actions);
    // Asks a running batch to stop after its current row.
    void requestStop();
    bool isRunning() const;
    // GUI thread, on signalSearchRowsReady: the rows made since the last call.
    SearchResultRows takeRows();

    // The query of one kind with its values in bind order; empty for an
    // unknown kind. The search text is only ever a bound value, with the
    // LIKE wildcards in it escaped so that it matches itself.
    static QString buildSearchQuery(SearchKind kind, const QString &text, int limit, int offset,
                                    const QString &ownUserIDHash, QVariantList *binds);
    static QString likePattern(const QString &text);
    // What the row's body becomes for a source text that is short, plain
    // ASCII without markers or emoji: the one merged part the full parse,
    // markup scan and merge would give, without a part per character.
    // False (out untouched) for any other text.
    static bool plainBody(const QString &source, DString *out);

signals:
    void signalStartSearchAction();
    void signalSearchStarting();
    // Rows wait in takeRows(); emitted once until they are taken. In each
    // row currentRow counts from 1; maxRows is 0 while more rows may follow
    // and equals currentRow on the action's last row.
    void signalSearchRowsReady();
    void signalSearchComplete();
    void signalSearchInterrupted();
    void signalSearchStopCompleted();

public slots:
    void slotRunSearchAction();

private:
    bool takeAction(SearchAction *action);
    void endBatch();
    void runSearchAction(const SearchAction &action);
    void deliverRow(SearchItem &&item, int currentRow, int maxRows);
    struct Columns;
    SearchItem buildRow(const QSqlQuery &query, const Columns &columns, SearchKind kind, const QString &text,
                        SearchTimeTexts *times);
    DString rowBody(const QString &source, const QString &text);
    void fillFileRow(SearchItem &item, const QByteArray &bodyData, QString *label) const;
    DString excerpt(const DString &body, const QString &text) const;
    const EmojiFormatter &formatter();

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QThread *m_thread = nullptr;
    ZemvoSearchService *m_service = nullptr;
    ThreadState m_state = UNINITIALIZED;
    bool m_running = false;
    SearchActionList m_queue;
    std::atomic<bool> m_stopRequested{false};
    std::unique_ptr<EmojiFormatter> m_formatter;
    SearchRowHandoff m_rows;
    QElapsedTimer m_clock; // the row hand-off's time gate
};
