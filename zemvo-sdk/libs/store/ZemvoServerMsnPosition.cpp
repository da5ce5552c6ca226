#include "ZemvoServerMsnPosition.h"

#include "ZemvoAccount.h"
#include "ZemvoDBAdapter.h"

#include <QMutexLocker>

#include <algorithm>

namespace ZemvoCore {

void ZemvoServerMsnPosition::markOutstanding(qint64 msn)
{
    if (msn <= 0)
        return;
    QMutexLocker locker(&m_mutex);
    m_outstanding.insert(msn);
}

bool ZemvoServerMsnPosition::settle(const std::vector<qint64> &handled, const std::vector<qint64> &unstored)
{
    // Writers are serialised by the database lock, so the number computed
    // here is the one written; the order (database, then this object)
    // matches a bulk write that settles while it holds the database.
    QMutexLocker database(&ZemvoDBAdapter::databaseMutex());
    qint64 target = 0;
    {
        QMutexLocker locker(&m_mutex);
        for (qint64 msn : handled) {
            if (msn <= 0)
                continue;
            m_outstanding.erase(msn);
            m_highestSettled = std::max(m_highestSettled, msn);
        }
        for (qint64 msn : unstored) {
            if (msn > 0)
                m_outstanding.insert(msn);
        }
        target = m_highestSettled;
        if (!m_outstanding.empty())
            target = std::min(target, *m_outstanding.begin() - 1);
    }
    if (!m_account || target <= m_account->lastMsgId())
        return true;
    return m_account->setLastMsgId(target, false);
}

void ZemvoServerMsnPosition::restartAt(qint64 msn)
{
    QMutexLocker locker(&m_mutex);
    m_highestSettled = msn;
}

qint64 ZemvoServerMsnPosition::lowestOutstanding() const
{
    QMutexLocker locker(&m_mutex);
    return m_outstanding.empty() ? 0 : *m_outstanding.begin();
}

} // namespace ZemvoCore
