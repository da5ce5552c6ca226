// The adapter's fixed queries over the message table: cache pages, look-ups
// and the maintenance deletions run when a user's store is loaded.
#include "ZemvoDBAdapter.h"

#include "MessageColumnIndexes.h"
#include "ZemvoBodyContent.h"
#include "ZemvoDBNames.h"
#include "ZemvoInbox.h"
#include "ZemvoOutbox.h"
#include "ZemvoStoreLog.h"

#include <QDateTime>
#include <QLocale>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlRecord>

namespace N = ZemvoDBNames;

using ZemvoCore::ZemvoMessage;

namespace {

const QString newestFirst = QStringLiteral(" ORDER BY timestamp DESC, usec DESC");
// Time bounds in a form whose first term bounds the index range (a bare OR
// of the two cases makes the planner read every row of the conversation).
// The binds stay seconds, seconds, microseconds.
const QString beforeClause = QStringLiteral(" AND timestamp <= ? AND (timestamp < ? OR usec < ?)");

// A fresh query on this thread's connection in place of the caller's.
QSqlQuery &freshQuery(QSqlQuery &query)
{
    query = QSqlQuery(ZemvoDBAdapter::getDatabase());
    return query;
}

// The seconds of a clock value twice and its microseconds, as the clock
// comparisons bind them.
void bindClock(QSqlQuery &query, qint64 clock)
{
    const quint32 seconds = quint32(clock / 1000000);
    query.addBindValue(seconds);
    query.addBindValue(seconds);
    query.addBindValue(qint64(clock % 1000000));
}

int runDeletion(const QString &sql, const char *warning)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    if (!query.exec(sql)) {
        qCWarning(lcStore).noquote() << warning << query.lastError().text();
        return 0;
    }
    return query.numRowsAffected();
}

} // namespace

bool ZemvoDBAdapter::queryCallMessages(QSqlQuery &query, uint convo, qint64 earliestSeconds)
{
    QMutexLocker lock(&databaseMutex());
    freshQuery(query).prepare(QStringLiteral("SELECT * FROM Zemvo_Message WHERE convo = ? AND timestamp >= ? AND "
                                             "isHidden = 0 AND type = \"%1\"")
                                  .arg(int(ZemvoBodyContent::MsgType_Call))
                              + newestFirst);
    query.addBindValue(convo);
    query.addBindValue(earliestSeconds);
    return true;
}

bool ZemvoDBAdapter::queryControlMessages(QSqlQuery &query, uint convo, qint64 before)
{
    QMutexLocker lock(&databaseMutex());
    if (before == -1) {
        freshQuery(query).prepare(QStringLiteral("SELECT * from Zemvo_Message WHERE convo = ? AND type LIKE '4%'")
                                  + newestFirst);
        query.addBindValue(convo);
        return true;
    }
    freshQuery(query).prepare(QStringLiteral("SELECT * FROM Zemvo_Message WHERE convo = ? AND type LIKE '4%'")
                              + beforeClause + newestFirst);
    query.addBindValue(convo);
    bindClock(query, before);
    return true;
}

bool ZemvoDBAdapter::queryMessageByMsgID(QSqlQuery &query, uint convo, const QString &msgID)
{
    QMutexLocker lock(&databaseMutex());
    freshQuery(query).prepare(QStringLiteral("SELECT * FROM Zemvo_Message WHERE convo = ? AND msgID = ?"));
    query.addBindValue(convo);
    query.addBindValue(msgID);
    return true;
}

bool ZemvoDBAdapter::queryMessageByClientMSN(QSqlQuery &query, uint convo, qint64 clientMSN)
{
    QMutexLocker lock(&databaseMutex());
    freshQuery(query).prepare(QStringLiteral("SELECT * FROM Zemvo_Message WHERE convo = ? AND clientMSN = ?"));
    query.addBindValue(convo);
    query.addBindValue(clientMSN);
    return true;
}

bool ZemvoDBAdapter::queryCacheMessages(QSqlQuery &query, uint convo, qint64 before, qint64 after, int limit)
{
    if (after != 0 && after > before) {
        qCDebug(lcStore) << "CACHE QUERY IGNORED: query for messages already in cache.";
        return false;
    }
    QMutexLocker lock(&databaseMutex());
    QString sql;
    bool bindLimit = false;
    if (before == -1) {
        sql = QStringLiteral("SELECT * from Zemvo_Message WHERE convo = ?");
        if (limit == -1)
            sql += QStringLiteral(" AND isRead = 0");
        sql += newestFirst;
        bindLimit = limit > 0;
    } else {
        sql = QStringLiteral("SELECT * FROM Zemvo_Message WHERE convo = ?");
        if (after != 0)
            sql += QStringLiteral(" AND timestamp >= ? AND (timestamp > ? OR usec >= ?)");
        sql += beforeClause + newestFirst;
        bindLimit = limit > 0 && after == 0;
    }
    if (bindLimit)
        sql += QStringLiteral(" LIMIT ?");
    freshQuery(query).prepare(sql);
    query.addBindValue(convo);
    if (before != -1) {
        if (after != 0)
            bindClock(query, after);
        bindClock(query, before);
    }
    if (bindLimit)
        query.addBindValue(limit);
    return true;
}

bool ZemvoDBAdapter::queryNewestMessages(QSqlQuery &query)
{
    QMutexLocker lock(&databaseMutex());
    // Each conversation's newest row is one step down its time index, and
    // so are the rows that share its time (a page below takes only older
    // ones). CROSS JOIN keeps that order: left to itself the planner walks
    // every message.
    freshQuery(query).prepare(QStringLiteral(
        "SELECT m.* FROM Zemvo_Convo c CROSS JOIN Zemvo_Message n CROSS JOIN Zemvo_Message m WHERE n._id = "
        "(SELECT x._id FROM Zemvo_Message x WHERE x.convo = c._id AND x.isHidden = 0 ORDER BY x.timestamp DESC, "
        "x.usec DESC LIMIT 1) AND m.convo = c._id AND m.timestamp = n.timestamp AND m.usec = n.usec AND "
        "m.isHidden = 0"));
    return true;
}

bool ZemvoDBAdapter::queryCacheMessagesFrom(QSqlQuery &query, uint convo, qint64 before, const QString &msgID)
{
    qint64 clock = 0;
    {
        QMutexLocker lock(&databaseMutex());
        QSqlQuery lookup(getDatabase());
        lookup.prepare(QStringLiteral("SELECT convo,((timestamp * 1000000) + usec) FROM Zemvo_Message WHERE convo = ? "
                                      "AND msgID = ?"));
        lookup.addBindValue(convo);
        lookup.addBindValue(msgID);
        if (!lookup.exec()) {
            qCWarning(lcStore).noquote() << "CACHE QUERY FAILURE: Could not retrieve, Error="
                                         << lookup.lastError().text();
            return false;
        }
        if (lookup.next())
            clock = lookup.value(1).toLongLong();
        lookup.finish();
    }
    if (clock == 0)
        return false;
    return queryCacheMessages(query, convo, before, clock, 0);
}

int ZemvoDBAdapter::queryDeleteDeleteInvalidMessageTypes()
{
    using T = ZemvoBodyContent;
    return runDeletion(QStringLiteral("DELETE FROM Zemvo_Message WHERE type = 0 OR type = %1 OR type = %2 OR type "
                                      "= %3 OR type = %4 OR (type = %5 AND bodyText IS NULL)")
                           .arg(int(T::MsgType_Ctrl_DeleteMessage))
                           .arg(int(T::MsgType_Ctrl_MessageAttributesMsg))
                           .arg(int(T::MsgType_Ctrl_MessageAttribsSyncReq))
                           .arg(int(T::MsgType_Ctrl_ModifyPrivateProperty))
                           .arg(int(T::MsgType_Call)),
                       "queryDeleteDeleteInvalidMessageTypes: Could not delete invalid messages, Error=");
}

int ZemvoDBAdapter::queryDeleteDuplicateMessages()
{
    // Rows without a server id (pending and failed outboxes) are not
    // duplicates of one another: only rows that share a real id are grouped.
    return runDeletion(QStringLiteral("DELETE FROM Zemvo_Message WHERE msgID IS NOT NULL AND msgID != '' AND ROWID NOT "
                                      "IN (SELECT MIN(ROWID) FROM Zemvo_Message WHERE msgID IS NOT NULL AND msgID != "
                                      "'' GROUP BY msgID)"),
                       "queryDeleteDuplicateMessages: Could not delete duplicate messages, Error=");
}

int ZemvoDBAdapter::queryDeleteOldMessage(qint64 now)
{
    deleteExpiredFileMessages(now);
    QMutexLocker lock(&databaseMutex());
    QSqlQuery query(getDatabase());
    query.prepare(QStringLiteral("DELETE FROM Zemvo_Message WHERE destructTime > 0 AND destructTime <= ? AND (state = "
                                 "1 OR state = 4 OR state = 5) AND skipCleanup = 0"));
    query.addBindValue(now);
    if (!query.exec()) {
        qCWarning(lcStore).noquote() << "queryDeleteOldMessage: Could not delete old messages, Error="
                                     << query.lastError().text();
        return 0;
    }
    return query.numRowsAffected();
}

void ZemvoDBAdapter::deleteExpiredFileMessages(qint64 now)
{
    QList<ZemvoMessage *> expired;
    {
        QMutexLocker lock(&databaseMutex());
        QSqlQuery query(getDatabase());
        query.prepare(QStringLiteral("SELECT * from Zemvo_Message WHERE destructTime > 0 AND destructTime <= ? AND "
                                     "type = \"%1\"")
                          .arg(int(ZemvoBodyContent::MsgType_FileShare)));
        query.addBindValue(now);
        if (!query.exec())
            return;
        const MessageColumnIndexes columns(query.record());
        while (query.next()) {
            const int rowClass = query.value(columns.class_).toInt();
            if (rowClass == ZemvoCore::RowClass_Inbox)
                expired.append(new ZemvoCore::ZemvoInbox(query, columns, nullptr));
            else if (rowClass == ZemvoCore::RowClass_Outbox)
                expired.append(new ZemvoCore::ZemvoOutbox(query, columns, nullptr));
        }
    }
    for (ZemvoMessage *message : qAsConst(expired)) {
        message->deleteMessage(true);
        ZemvoDBObject::deferredDelete(message);
    }
}

int ZemvoDBAdapter::deleteInboxMessageStubs()
{
    return runDeletion(QStringLiteral("DELETE FROM Zemvo_Message WHERE state = 0"),
                       "deleteInboxMessageStubs: Could not delete inbox message stubs, Error=");
}

qint64 ZemvoDBAdapter::queryOldestPersistedTimestamp(uint convo)
{
    QMutexLocker lock(&databaseMutex());
    QSqlQuery query(getDatabase());
    // The oldest row by its time columns, which the conversation-time index
    // reaches directly; min() over the computed value would read every row.
    query.prepare(QStringLiteral("SELECT (timestamp * 1000000) + usec FROM Zemvo_Message WHERE convo = ? "
                                 "ORDER BY timestamp ASC, usec ASC LIMIT 1"));
    query.addBindValue(convo);
    if (!query.exec()) {
        qCWarning(lcStore).noquote() << "queryOldestPersistedTimestamp: Could not retrieve, Error="
                                     << query.lastError().text();
        return -1;
    }
    if (!query.next())
        return -1;
    const qint64 value = query.value(0).toLongLong();
    return value != 0 ? value : -1;
}

int ZemvoDBAdapter::queryUnreadCount(uint convo, qint64 since)
{
    QMutexLocker lock(&databaseMutex());
    QSqlQuery query(getDatabase());
    query.prepare(QStringLiteral("SELECT COUNT( * ) FROM Zemvo_Message WHERE convo = ? AND class = 1 AND isRead = 0 "
                                 "AND timestamp >= ? AND (timestamp > ? OR usec > ?)"));
    query.addBindValue(convo);
    bindClock(query, since);
    if (!query.exec()) {
        qCWarning(lcStore).noquote() << "queryUnreadCount: Could not retrieve, Error=" << query.lastError().text();
        return 0;
    }
    if (!query.next())
        return 0;
    const int count = query.value(0).toInt();
    qCDebug(lcStore).noquote() << "UNREAD COUNT ADJUST: Inbox Unread =" << count;
    return count;
}

QString ZemvoDBAdapter::dbGetUserIdHashFromAlias(const QString &aliasHash)
{
    QMutexLocker lock(&databaseMutex());
    QSqlQuery query(getDatabase());
    query.prepare(QStringLiteral("SELECT ") + N::User::userIDHash + QStringLiteral(" FROM ") + N::Zemvo_User
                  + QStringLiteral(" WHERE userAliasHash = ?"));
    query.addBindValue(aliasHash);
    if (!query.exec()) {
        qCWarning(lcStore).noquote() << "ZemvoDBAdapter::dbGetUserIdHashFromAlias: " << query.lastError().text();
        return QString();
    }
    return query.next() ? query.value(0).toString() : QString();
}

QString ZemvoDBAdapter::getVGroupIDForClientMSN(quint64 clientMSN)
{
    QMutexLocker lock(&databaseMutex());
    QSqlQuery query(getDatabase());
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                      .arg(N::Message::vGroupID, N::Zemvo_Message, N::Message::clientMSN));
    query.addBindValue(qint64(clientMSN));
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString();
}

bool ZemvoDBAdapter::messageExists(const QString &msgID)
{
    QMutexLocker lock(&databaseMutex());
    QSqlQuery query(getDatabase());
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                      .arg(N::Message::_id, N::Zemvo_Message, N::Message::msgID));
    query.addBindValue(msgID);
    return query.exec() && query.next();
}

QSet<QString> ZemvoDBAdapter::storedMessageIds(const QStringList &msgIDs)
{
    // Bound values only, in slices below SQLite's oldest variable limit.
    constexpr int slice = 500;
    QSet<QString> stored;
    QMutexLocker lock(&databaseMutex());
    for (int from = 0; from < msgIDs.size(); from += slice) {
        const QStringList ids = msgIDs.mid(from, slice);
        QStringList marks;
        marks.reserve(ids.size());
        for (int i = 0; i < ids.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery query(getDatabase());
        query.prepare(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IN (%3)")
                          .arg(N::Message::msgID, N::Zemvo_Message, marks.join(QLatin1Char(','))));
        for (const QString &id : ids)
            query.addBindValue(id);
        if (!query.exec()) {
            qCWarning(lcStore).noquote() << "ZemvoDBAdapter::storedMessageIds: " << query.lastError().text();
            continue;
        }
        while (query.next())
            stored.insert(query.value(0).toString());
    }
    return stored;
}

QString ZemvoDBAdapter::dateTimeText(int seconds)
{
    return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(qint64(seconds) * 1000), QLocale::ShortFormat);
}
