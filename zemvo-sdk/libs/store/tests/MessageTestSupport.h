#pragma once

// What the message tests share: a conversation stored as a real
// "Zemvo_Convo" row that a message can link to, message builders, and a
// counted look at the message table through SQL.

#include "ZemvoConvoLink.h"
#include "StoreTestSupport.h"
#include "ZemvoAccount.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBObject.h"
#include "ZemvoInbox.h"
#include "ZemvoMessageList.h"
#include "ZemvoOutbox.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

#include <limits>

namespace MessageTest {

class Convo : public ZemvoDBObject, public ZemvoCore::ZemvoConvoLink
{
public:
    // Stores the row (unless rowId is -1, a conversation never stored).
    Convo(int rowId, const QString &vGroupID, int kind = 0)
        : m_vGroupID(vGroupID)
        , m_kind(kind)
    {
        setId(rowId);
        if (rowId == -1)
            return;
        QSqlQuery q(ZemvoDBAdapter::getDatabase());
        q.prepare(QStringLiteral("INSERT INTO Zemvo_Convo(_id, vGroupID, account, convoType) VALUES(?, ?, 1, ?)"));
        q.addBindValue(rowId);
        q.addBindValue(vGroupID);
        q.addBindValue(kind);
        stored = q.exec();
    }
    void onRowLoaded() override {}

    ZemvoCore::ZemvoConvo *linkedConvo() override { return nullptr; }
    int convoRowId() const override { return id(); }
    QString convoVGroupID() const override { return m_vGroupID; }
    int convoKind() const override { return m_kind; }
    ZemvoMessageList *convoMessageList() override { return &messages; }
    void lowerEarliestCleanupTime(qint64 t) override
    {
        if (t < earliestCleanupTime)
            earliestCleanupTime = t;
    }
    QList<ZemvoCore::ZemvoUser *> convoMembers() override { return members; }

    bool stored = false;
    ZemvoMessageList messages;
    qint64 earliestCleanupTime = std::numeric_limits<qint64>::max(); // none, as the conversation has it
    QList<ZemvoCore::ZemvoUser *> members;

private:
    QString m_vGroupID;
    int m_kind;
};

// A received message as the commit worker hands it to the bulk insert.
inline ZemvoCore::ZemvoInbox *inbox(Convo *convo, const QString &msgID, qint64 timestamp, int usec, qint64 serverMSN,
                                    int type = 1000)
{
    auto *m = new ZemvoCore::ZemvoInbox(ZemvoCore::MsgState_Committed, false, msgID, convo->convoVGroupID(), type, 0,
                                        timestamp, usec, QStringLiteral("app-hash"), QStringLiteral("user-hash"),
                                        serverMSN, nullptr);
    m->convo = convo;
    return m;
}

// A new outbox waiting for its server id.
inline ZemvoCore::ZemvoOutbox *outbox(Convo *convo, const QString &tMsgID, qint64 timestamp, int usec)
{
    auto *m = new ZemvoCore::ZemvoOutbox(ZemvoCore::MsgState_Waiting, timestamp, usec, 1000, QByteArray("key"),
                                         tMsgID, 0, 0, QStringLiteral("self-hash"), QStringLiteral("self-app"), 0);
    m->convo = convo;
    m->vGroupID = convo->convoVGroupID();
    return m;
}

// A store keyed with the test key, its account row and one stored room;
// closed and removed again after each test.
struct Store
{
    ZemvoCore::ZemvoAccount *account = nullptr;
    Convo *convo = nullptr;

    bool open(int convoId, const QString &vGroupID)
    {
        if (!ZemvoDBAdapter::initializeDB(StoreTest::secret(StoreTest::keyHex), nullptr))
            return false;
        account = new ZemvoCore::ZemvoAccount("user", "app", "refresh", "roots", "node", 0, "root", "verify", -1);
        account->Save();
        convo = new Convo(convoId, vGroupID, 1);
        return account->id() == 1 && convo->stored;
    }
    void close()
    {
        delete convo;
        convo = nullptr;
        delete account;
        account = nullptr;
        const QString file = ZemvoDBAdapter::databaseFilePath();
        ZemvoDBAdapter::closeDatabase();
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(file + suffix);
    }
};

inline QVariant scalar(const QString &sql)
{
    QSqlQuery q = ZemvoDBAdapter::execQuery(sql);
    return q.next() ? q.value(0) : QVariant();
}

inline int count(const QString &where = QString())
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Message") + (where.isEmpty() ? QString()
                                                                           : QStringLiteral(" WHERE ") + where))
        .toInt();
}

} // namespace MessageTest
