#pragma once

// What the conversation tests share: a signed-in store with the hooks of
// the layers above pointed at a clock the test moves, users made as a
// look-up makes them, and stored message rows written the way the message
// store writes them (for fixtures only: the tests never go through the
// message code to lay out a page of history).

#include "RowTestSession.h"
#include "StoreTestSupport.h"
#include "TestMessageEnvironment.h"

#include "EnvironmentMgr.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoProcessValues.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoWallClock.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <atomic>

namespace ConvoTest {

inline std::atomic<qint64> clockNow{1800000000};

inline qint64 wallSeconds()
{
    return clockNow.load();
}

inline TestMessageEnvironment &environment()
{
    return TestMessageEnvironment::shared();
}

// The session as the rows see it, over the test's clock and a one-day
// time-to-live. The network configuration is the test's EnvironmentMgr,
// found by its instance().
inline void installHooks(EnvironmentMgr *)
{
    environment().ttl = [] { return qint64(86400); };
    environment().clock = [] { return clockNow.load(); };
    ZemvoWallClock::setSource(&wallSeconds);
}

inline void removeHooks()
{
    environment().ttl = nullptr;
    environment().clock = nullptr;
    ZemvoWallClock::setSource(nullptr);
}

inline ZemvoCore::ZemvoUser *user(const QString &userId)
{
    int status = 0;
    ZemvoCore::ZemvoUser *made = ZemvoCore::createUserWithUsername(userId, status);
    return status == 1 ? made : nullptr;
}

// One stored message row.
struct Row
{
    QString msgID;
    int convo = -1;
    QString vGroupID;
    int msgClass = 1; // 1 inbox, 2 outbox
    qint64 seconds = 0;
    int usec = 0;
    int type = 1000;
    int ttl = 0;
    int destructTime = 0;
    bool isRead = false;
    int state = 1;
    QByteArray bodyData;
    QString senderUserID;
    bool isHidden = false;
};

inline Row row(const QString &msgID, int convo, const QString &vGroupID, qint64 seconds, int type = 1000)
{
    Row r;
    r.msgID = msgID;
    r.convo = convo;
    r.vGroupID = vGroupID;
    r.seconds = seconds;
    r.type = type;
    return r;
}

// A read call message with its body.
inline Row callRow(const QString &msgID, int convo, const QString &vGroupID, qint64 seconds, const QByteArray &body,
                   const QString &sender = QString())
{
    Row r = row(msgID, convo, vGroupID, seconds, 7000);
    r.isRead = true;
    r.bodyData = body;
    r.senderUserID = sender;
    return r;
}

// Writes rows in one transaction; false on the first failure.
inline bool storeRows(const QList<Row> &rows)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    if (!db.transaction())
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO Zemvo_Message (msgID, vGroupID, class, timestamp, usec, type, convo, destructTime, ttl, "
        "isRead, state, bodyData, senderUserID, isHidden, bor, readTimestamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, 0, ?)"));
    for (const Row &r : rows) {
        for (const QVariant &v : QVariantList{r.msgID, r.vGroupID, r.msgClass, r.seconds, r.usec, QString::number(r.type),
                                              r.convo, r.destructTime, r.ttl, r.isRead ? 1 : 0, r.state, r.bodyData,
                                              r.senderUserID, r.isHidden ? 1 : 0, r.isRead ? r.seconds : 0})
            query.addBindValue(v);
        if (!query.exec()) {
            qWarning() << "fixture row not stored:" << query.lastError().text();
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

// The stored bodyData of the message row with this msgID; empty when none.
inline QByteArray storedBodyData(const QString &msgID)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT bodyData FROM Zemvo_Message WHERE msgID = ?"));
    query.addBindValue(msgID);
    return query.exec() && query.next() ? query.value(0).toByteArray() : QByteArray();
}

// Runs one fixture statement; the first column of its first row, or -1.
inline qint64 runFixture(const QString &sql, const QVariantList &binds, bool &ran)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(sql);
    for (const QVariant &v : binds)
        query.addBindValue(v);
    ran = query.exec();
    if (!ran)
        qWarning() << "fixture statement failed:" << query.lastError().text();
    return ran && query.next() ? query.value(0).toLongLong() : -1;
}

inline qint64 scalar(const QString &sql, const QVariantList &binds = {})
{
    bool ran = false;
    return runFixture(sql, binds, ran);
}

inline bool exec(const QString &sql, const QVariantList &binds = {})
{
    bool ran = false;
    runFixture(sql, binds, ran);
    return ran;
}

} // namespace ConvoTest
