#include "SearchRowHandoff.h"

#include <QMutexLocker>

bool SearchRowHandoff::push(SearchResultRow &&row, qint64 nowMs)
{
    const bool edge = row.currentRow == 1 || row.maxRows > 0;
    QMutexLocker lock(&m_mutex);
    m_rows.append(std::move(row));
    if (m_deliveryPending)
        return false;
    if (!edge && m_rows.size() < batchRows && nowMs - m_lastDeliveryMs < gateMs)
        return false;
    m_deliveryPending = true;
    m_lastDeliveryMs = nowMs;
    return true;
}

SearchResultRows SearchRowHandoff::takeAll()
{
    SearchResultRows rows;
    QMutexLocker lock(&m_mutex);
    rows.swap(m_rows);
    m_deliveryPending = false;
    return rows;
}
