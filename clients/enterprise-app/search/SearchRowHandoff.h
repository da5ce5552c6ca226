#pragma once

#include "SearchItem.h"

#include <QMutex>
#include <QVector>

// One streamed result row with its place in its action's rows.
struct SearchResultRow
{
    SearchItem item;
    int currentRow = 0;
    int maxRows = 0; // 0 while more rows may follow
};

using SearchResultRows = QVector<SearchResultRow>;

// Hands result rows from the search worker to the GUI thread in batches,
// so a fast query does not wake the GUI thread once per row. An action's
// first and last rows go at once; the rows between wait until a batch is
// full or a frame's time has passed since the last delivery. At most one
// delivery is waiting at a time: it takes every row pushed before it runs.
class SearchRowHandoff
{
public:
    static constexpr int batchRows = 64;
    static constexpr qint64 gateMs = 16;

    // Worker side: adds a row made at `nowMs` (any monotonic clock); true
    // when the GUI thread must be told to take the rows.
    bool push(SearchResultRow &&row, qint64 nowMs);
    // GUI side: every row pushed so far, in order.
    SearchResultRows takeAll();

private:
    QMutex m_mutex;
    // Guarded by m_mutex.
    SearchResultRows m_rows;
    bool m_deliveryPending = false;
    qint64 m_lastDeliveryMs = 0;
};
