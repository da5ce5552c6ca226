/*
 * Keeps an ordered list of room IDs in memory and mirrors additions and removals as table rows.
 * Lookups touch only the list, under its read-write lock. Adding and removing change the list
 * first, release that lock and then run their SQL under the database mutex; loading reads the
 * table first and then replaces the list. The two locks are therefore never held together, which
 * rules out a deadlock between them.
 */
#include "ZemvoTombstoneList.h"

#include "ZemvoControlLog.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace N = ZemvoDBNames;

ZemvoTombstoneList::ZemvoTombstoneList(Clock clock) : m_clock(std::move(clock))
{
    // Calling an empty std::function throws, so a missing clock is replaced before add can use it.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

bool ZemvoTombstoneList::isTombstoned(const QString &vGroupID) const
{
    QReadLocker locker(&m_lock);
    return m_ids.contains(vGroupID);
}

QStringList ZemvoTombstoneList::entries() const
{
    QReadLocker locker(&m_lock);
    return m_ids;
}

void ZemvoTombstoneList::add(const QString &vGroupID)
{
    {
        QWriteLocker locker(&m_lock);
        // Check and append share one write lock, so two threads adding the same room cause one
        // entry and one insert.
        if (vGroupID.isEmpty() || m_ids.contains(vGroupID))
            return;
        m_ids.append(vGroupID);
    }
    QMutexLocker db(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO ") + N::Zemvo_Tombstone + QStringLiteral("(")
                  + QStringList{N::Tombstone::vgroupId, N::Tombstone::timestamp}.join(QStringLiteral(", "))
                  + QStringLiteral(") VALUES (?, ?);"));
    query.addBindValue(vGroupID);
    // Integer division drops the milliseconds: 1999 is stored as 1. Rows written within the same
    // second tie when load sorts them.
    query.addBindValue(QString::number(m_clock() / 1000));
    if (!query.exec())
        qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::addConvoToTombstone: " + query.lastError().text();
    query.finish();
}

void ZemvoTombstoneList::remove(const QString &vGroupID)
{
    {
        QWriteLocker locker(&m_lock);
        if (m_ids.removeAll(vGroupID) == 0)
            return;
    }
    QMutexLocker db(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("DELETE from ") + N::Zemvo_Tombstone + QStringLiteral(" where ")
                  + N::Tombstone::vgroupId + QStringLiteral(" = ?"));
    query.addBindValue(vGroupID);
    if (!query.exec())
        qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::removeConvoFromTombstone: " + query.lastError().text();
    query.finish();
}

bool ZemvoTombstoneList::load()
{
    QStringList ids;
    bool read = false;
    {
        QMutexLocker db(&ZemvoDBAdapter::databaseMutex());
        QSqlQuery query(ZemvoDBAdapter::getDatabase());
        read = query.exec(QStringLiteral("SELECT ") + N::Tombstone::vgroupId + QStringLiteral(" FROM ")
                          + N::Zemvo_Tombstone + QStringLiteral(" ORDER BY ") + N::Tombstone::timestamp);
        while (read && query.next()) {
            const QString id = query.value(0).toString();
            if (!id.isEmpty() && !ids.contains(id))
                ids.append(id);
        }
        if (!read)
            qCWarning(lcControl).noquote() << "SECURE ROOM MANAGER: tombstones not loaded: " + query.lastError().text();
    }
    QWriteLocker locker(&m_lock);
    // The rows were collected in a local list, so readers see the old entries until this
    // assignment.
    m_ids = ids;
    return read;
}

void ZemvoTombstoneList::clear()
{
    QWriteLocker locker(&m_lock);
    m_ids.clear();
}
