// Message rows over a real SQLCipher store: the type table, single-row
// saves and loads, the bulk writers with a row refused by a trigger and a
// commit that fails, the account's download position, and deletion.
#include "MessageTestSupport.h"
#include "StoreTestSupport.h"

#include "ZemvoAccount.h"
#include "ZemvoBulkCompanion.h"
#include "TestMessageEnvironment.h"
#include "ZemvoMessageWriter.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

using namespace ZemvoCore;
using MessageTest::Convo;

class tst_ZemvoMessageRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typeTable_data();
    void typeTable();
    void saveRules();
    void loadConstructorReadsTheRow();
    void mixedBulkInsertWithARefusedRow();
    void failedCommitGivesTheIdsBack();
    void constraintFailureIsReportedAndTheStatementReused();
    void bulkRowsKeepEachValuesType();
    void companionWritesAreStoredWithTheRowsOrNotAtAll_data();
    void companionWritesAreStoredWithTheRowsOrNotAtAll();
    void bulkInsertJoinsACallersTransaction();
    void downloadPositionAfterABulkInsert_data();
    void downloadPositionAfterABulkInsert();
    void bulkUpdateAndDeltaAndCleanup();
    void serverIdAndTime_data();
    void serverIdAndTime();
    void deleteSafeRemovesRowAndAttachments();
    void companionReleasedOnceForSelfSent_data();
    void companionReleasedOnceForSelfSent();
    void referencedAttachmentsAreTheStoredFiles();

private:
    QString cli(const QString &script);

    QTemporaryDir m_dir;
    MessageTest::Store m_store;
    ZemvoAccount *m_account = nullptr;
    Convo *m_convo = nullptr;
    QStringList m_removedGuids;
};

void tst_ZemvoMessageRows::initTestCase()
{
    StoreTest::LogCapture::instance().install();
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
    TestMessageEnvironment &links = TestMessageEnvironment::shared();
    links.accountRow = [this] { return m_account; };
    links.removedCopies = [this](const QString &guid) { m_removedGuids << guid; };
}

void tst_ZemvoMessageRows::init()
{
    QVERIFY(m_store.open(5, QStringLiteral("S-room")));
    m_account = m_store.account;
    m_convo = m_store.convo;
    m_removedGuids.clear();
    StoreTest::LogCapture::instance().clear();
}

void tst_ZemvoMessageRows::cleanup()
{
    m_store.close();
}

QString tst_ZemvoMessageRows::cli(const QString &script)
{
    // Another process reads the file: the WAL must be in the main file.
    ZemvoDBAdapter::execQuery(QStringLiteral("PRAGMA wal_checkpoint(FULL)")).finish();
    const StoreTest::CliResult r =
        StoreTest::runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(), script, StoreTest::keyHex);
    return r.out.trimmed();
}

void tst_ZemvoMessageRows::typeTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("msgClass");
    QTest::newRow("text") << 1000 << "MsgType_Text" << 1;
    QTest::newRow("key verification") << 3000 << "MsgClass_KeyVerification" << 2;
    QTest::newRow("create room") << 4001 << "MsgType_Ctrl_CreateRoom" << 3;
    QTest::newRow("4010 is no control") << 4010 << "MsgType_Unsupported" << 8;
    QTest::newRow("private property") << 4014 << "MsgType_Ctrl_ModifyPrivateProperty" << 3;
    QTest::newRow("file") << 6000 << "MsgType_File_FileShare" << 4;
    QTest::newRow("call declined") << 7005 << "MsgType_CallDeclined" << 5;
    QTest::newRow("location") << 8000 << "MsgType_Location" << 6;
    QTest::newRow("reaction") << 9100 << "MsgType_Edit_Reaction" << 7;
    QTest::newRow("decrypt error") << -1000 << "MsgType_DecryptError" << 0;
    QTest::newRow("unknown") << 4242 << "MsgType_Unsupported" << 8;
    QTest::newRow("not read yet") << 0 << "MsgType_Unsupported" << 8;
}

void tst_ZemvoMessageRows::typeTable()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(int, msgClass);
    QCOMPARE(msgTypeName(type), name);
    QCOMPARE(getMsgClass(type), msgClass);
    QCOMPARE(isRoomStateControlType(type), type >= 4001 && type <= 4004);
    QCOMPARE(msgTypeFromString(msgTypeToString(type)), type);
}

void tst_ZemvoMessageRows::saveRules()
{
    QCOMPARE(msgTypeFromString(QString()), 0);
    QCOMPARE(msgTypeFromString(QStringLiteral("12ab")), 0);
    QCOMPARE(nextMessageId(), 1);

    // An outbox needs its conversation; an inbox is written without one.
    std::unique_ptr<ZemvoOutbox> orphanOut(MessageTest::outbox(m_convo, QStringLiteral("t1"), 100, 0));
    orphanOut->convo = nullptr;
    QVERIFY(!orphanOut->Save());
    QCOMPARE(orphanOut->id(), -1);
    std::unique_ptr<ZemvoInbox> orphanIn(MessageTest::inbox(m_convo, QStringLiteral("m1"), 100, 0, 0));
    orphanIn->convo = nullptr;
    QVERIFY(orphanIn->Save());
    QCOMPARE(orphanIn->id(), 1);
    QVERIFY(MessageTest::scalar(QStringLiteral("SELECT convo FROM Zemvo_Message WHERE _id = 1")).isNull());

    // Persistence off: success without a write.
    std::unique_ptr<ZemvoOutbox> quiet(MessageTest::outbox(m_convo, QStringLiteral("t2"), 100, 0));
    quiet->setPersist(false);
    QVERIFY(quiet->Save());
    QCOMPARE(quiet->id(), -1);

    // Ids follow the largest stored one; a stored message is rewritten on
    // every Save; a deleted one never again.
    ZemvoDBAdapter::execQuery(QStringLiteral("UPDATE Zemvo_Message SET _id = 7")).finish();
    QCOMPARE(nextMessageId(), 8);
    std::unique_ptr<ZemvoOutbox> out(MessageTest::outbox(m_convo, QStringLiteral("t3"), 100, 0));
    QVERIFY(out->Save());
    QCOMPARE(out->id(), 8);
    out->bodyText = QStringLiteral("changed");
    QVERIFY(!out->isModified());
    QVERIFY(out->Save());
    QCOMPARE(MessageTest::scalar(QStringLiteral("SELECT bodyText FROM Zemvo_Message WHERE _id = 8")).toString(),
             QStringLiteral("changed"));
    out->deleteMessage(false);
    QVERIFY(out->isDeleted());
    QVERIFY(!out->Save());
}

void tst_ZemvoMessageRows::loadConstructorReadsTheRow()
{
    std::unique_ptr<ZemvoOutbox> out(MessageTest::outbox(m_convo, QStringLiteral("pending"), 1700000000, 250));
    out->state = MsgState_Sending;
    out->clientMSN = 77;
    out->isMsgStarred = true;
    QVERIFY(out->Save());
    std::unique_ptr<ZemvoInbox> in(MessageTest::inbox(m_convo, QStringLiteral("srv-1"), 1700000001, 0, 0, 4002));
    QVERIFY(in->Save());
    ZemvoDBAdapter::execQuery(QStringLiteral("UPDATE Zemvo_Message SET type = '' WHERE _id = 2")).finish();

    QSqlQuery q = ZemvoDBAdapter::execQuery(QStringLiteral("SELECT * FROM Zemvo_Message ORDER BY _id"));
    const MessageColumnIndexes columns(q.record());
    QVERIFY(q.next());
    ZemvoOutbox loadedOut(q, columns, m_convo);
    QCOMPARE(loadedOut.state, int(MsgState_Failed)); // a send cut off by the restart
    QCOMPARE(loadedOut.getMsgID(), QStringLiteral("pending"));
    QCOMPARE(loadedOut.timestamp, 1700000000);
    QCOMPARE(loadedOut.usec, 250);
    QCOMPARE(loadedOut.clientMSN, 77);
    QVERIFY(loadedOut.isMsgStarred);
    loadedOut.msgID = QStringLiteral("srv-0");
    QCOMPARE(loadedOut.getMsgID(), QStringLiteral("srv-0"));

    QVERIFY(q.next());
    ZemvoInbox loadedIn(q, columns, nullptr); // looked up by vGroupID: not in the list
    QCOMPARE(loadedIn.convoLink(), nullptr);
    QCOMPARE(loadedIn.type, 0);
    QCOMPARE(loadedIn.msgClass, int(MsgClass_Unsupported));
    QCOMPARE(StoreTest::LogCapture::instance().count(QStringLiteral("ORPHAN MESSAGE: Has no convo.")), 1);

    // An inbox of a conversation that was never stored is an orphan too.
    Convo gone(-1, QStringLiteral("S-room"));
    QVERIFY(q.seek(1));
    ZemvoInbox orphan(q, columns, &gone);
    QCOMPARE(orphan.convoLink(), nullptr);
    QCOMPARE(StoreTest::LogCapture::instance().count(QStringLiteral("ORPHAN MESSAGE: Convo was deleted apparently.")),
             1);
}

// One batch as the commit worker builds it: an inbox, an outbox, a control
// message and a file message, with the control message refused by the
// store. The refused row is not there, no object keeps an id without a row,
// and the download position stays below the refused message.
void tst_ZemvoMessageRows::mixedBulkInsertWithARefusedRow()
{
    ZemvoDBAdapter::execQuery(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Zemvo_Message WHEN NEW.msgID = "
                                             "'ctl' BEGIN SELECT RAISE(ABORT, 'refused by test'); END"))
        .finish();
    m_account->setLastMsgId(100, true);
    QList<ZemvoMessage *> batch{
        MessageTest::inbox(m_convo, QStringLiteral("txt"), 1000, 1, 101),
        MessageTest::outbox(m_convo, QStringLiteral("out"), 1000, 2),
        MessageTest::inbox(m_convo, QStringLiteral("ctl"), 1000, 3, 102, 4002),
        MessageTest::inbox(m_convo, QStringLiteral("file"), 1000, 4, 103, 6000),
    };
    QCOMPARE(bulkInsertMessages(batch, true), 3);

    QCOMPARE(cli(QStringLiteral("SELECT _id, msgID, tMsgID, class, state, type FROM Zemvo_Message ORDER BY _id;")),
             QStringLiteral("1|txt||1|1|1000\n2||out|2|1|1000\n3|file||1|1|6000"));
    for (ZemvoMessage *m : batch) {
        const int rows = m->id() == -1 ? 0 : MessageTest::count(QStringLiteral("_id = %1").arg(m->id()));
        QCOMPARE(rows, m->id() == -1 ? 0 : 1);
    }
    QCOMPARE(batch.at(2)->id(), -1);
    QCOMPARE(StoreTest::LogCapture::instance().count(QStringLiteral("BULK INSERT MESSAGE: Failed, NOT inserted id=3")),
             1);
    // The refused message (102) must be downloaded again.
    QCOMPARE(m_account->lastMsgId(), 101);
    QCOMPARE(cli(QStringLiteral("SELECT lastMsgId FROM Zemvo_Account;")), QStringLiteral("101"));
    // Inbox rows keep no pending id, outbox rows no sender rows.
    QCOMPARE(MessageTest::count(QStringLiteral("class = 2 AND (appSender IS NOT NULL OR userSender IS NOT NULL)")), 0);
    QCOMPARE(MessageTest::count(QStringLiteral("class = 1 AND tMsgID IS NOT NULL")), 0);
    qDeleteAll(batch);
}

// A deferred foreign key is checked at commit: a trigger that records a
// reference to a conversation that does not exist makes the commit fail,
// and every message of the batch stays new.
void tst_ZemvoMessageRows::failedCommitGivesTheIdsBack()
{
    for (const char *sql : {"CREATE TABLE probe(ref INTEGER REFERENCES Zemvo_Convo(_id) DEFERRABLE INITIALLY DEFERRED)",
                            "CREATE TRIGGER dangling AFTER INSERT ON Zemvo_Message WHEN NEW.msgID = 'b' BEGIN INSERT "
                            "INTO probe VALUES(4242); END"})
        QVERIFY(ZemvoDBAdapter::execQuery(QString::fromLatin1(sql)).lastError().text().trimmed().isEmpty());
    m_account->setLastMsgId(10, true);
    QList<ZemvoMessage *> batch{MessageTest::inbox(m_convo, QStringLiteral("a"), 1, 0, 11),
                                MessageTest::inbox(m_convo, QStringLiteral("b"), 2, 0, 12)};
    QCOMPARE(bulkInsertMessages(batch, true), 0);
    QCOMPARE(StoreTest::LogCapture::instance().count(QStringLiteral("transaction commit failure")), 1);
    QCOMPARE(MessageTest::count(), 0);
    for (ZemvoMessage *m : batch) {
        QCOMPARE(m->id(), -1);
        QVERIFY(m->isModified());
        QCOMPARE(m->state, int(MsgState_Committed));
    }
    QCOMPARE(m_account->lastMsgId(), 10);

    // The connection is usable afterwards: the same messages insert once
    // the dangling reference is gone.
    ZemvoDBAdapter::execQuery(QStringLiteral("DROP TRIGGER dangling")).finish();
    QCOMPARE(bulkInsertMessages(batch, true), 2);
    QCOMPARE(batch.at(0)->id(), 1);
    QCOMPARE(batch.at(1)->id(), 2);
    QCOMPARE(m_account->lastMsgId(), 12);
    qDeleteAll(batch);
}

// A row the engine refuses by a real constraint (a unique index, checked
// while stepping) is reported as not written, with the engine's reason, and
// counted neither in the result nor in the position; the rows around it are
// stored, and the shared statement serves the next writes.
void tst_ZemvoMessageRows::constraintFailureIsReportedAndTheStatementReused()
{
    QVERIFY(ZemvoDBAdapter::execQuery(QStringLiteral("CREATE UNIQUE INDEX one_msgid ON Zemvo_Message(msgID)"))
                .lastError().text().trimmed().isEmpty());
    m_account->setLastMsgId(10, true);
    QList<ZemvoMessage *> batch{MessageTest::inbox(m_convo, QStringLiteral("a"), 1, 0, 11),
                                MessageTest::inbox(m_convo, QStringLiteral("a"), 2, 0, 12),
                                MessageTest::inbox(m_convo, QStringLiteral("c"), 3, 0, 13)};
    QCOMPARE(bulkInsertMessages(batch, true), 2);
    QCOMPARE(batch.at(1)->id(), -1);
    QCOMPARE(batch.at(2)->id(), 2); // the refused row's id is given to the next
    StoreTest::LogCapture &log = StoreTest::LogCapture::instance();
    QCOMPARE(log.count(QStringLiteral("BULK INSERT MESSAGE: Failed, NOT inserted id=2")), 1);
    QCOMPARE(log.count(QStringLiteral("UNIQUE constraint failed: Zemvo_Message.msgID")), 2); // writer's and batch's
    QCOMPARE(cli(QStringLiteral("SELECT _id, msgID, timestamp FROM Zemvo_Message ORDER BY _id;")),
             QStringLiteral("1|a|1\n2|c|3"));
    QCOMPARE(m_account->lastMsgId(), 11); // 12 stays outstanding

    // Nothing of the failed step stays bound or pending on the statement.
    batch.at(1)->msgID = QStringLiteral("b");
    QVERIFY(batch.at(1)->Save());
    QCOMPARE(MessageTest::count(QStringLiteral("msgID = 'b' AND timestamp = 2")), 1);
    QCOMPARE(bulkInsertMessages(batch, true), 0); // all stored now: omitted
    QCOMPARE(MessageTest::count(), 3);
    qDeleteAll(batch);
}

// The bulk writer stores each value with the type of its column: NULL for a
// null text or blob, an empty value for an empty one, integers as integers
// (the type column's text affinity makes text of it), and the inbox and
// outbox sides of the sender and pending-id columns.
void tst_ZemvoMessageRows::bulkRowsKeepEachValuesType()
{
    std::unique_ptr<ZemvoInbox> in(MessageTest::inbox(m_convo, QStringLiteral("in"), 1700000000, -1, 0, 1000));
    in->bodyText = QString(QLatin1String(""));
    in->bodyKey = QByteArray("");
    in->bodyData = QByteArray();
    in->isRead = true;
    in->clientMSN = qint64(1) << 40;
    in->retryCount = 3;
    std::unique_ptr<ZemvoOutbox> out(MessageTest::outbox(m_convo, QStringLiteral("pending"), 5, 6));
    out->bodyText = QStringLiteral("caf\u00e9 \U0001F600");
    out->msgFileName = QString();
    QCOMPARE(bulkInsertMessages({in.get(), out.get()}, true), 2);
    const QString columns = QStringLiteral(
        "SELECT typeof(bodyText)||quote(bodyText), typeof(bodyKey)||quote(bodyKey), typeof(bodyData), "
        "typeof(type)||type, usec, isRead, clientMSN, retryCount, typeof(tMsgID), typeof(appSender), "
        "typeof(convo)||convo, typeof(msgFileName), hex(bodyText) FROM Zemvo_Message ORDER BY _id;");
    QCOMPARE(cli(columns),
             QStringLiteral("text''|blobX''|null|text1000|4294967295|1|1099511627776|3|null|null|integer5|null|\n"
                            "text'caf\u00e9 \U0001F600'|blobX'6B6579'|null|text1000|6|0|0|0|text|null|integer5|null|"
                            "636166C3A920F09F9880"));
}

void tst_ZemvoMessageRows::companionWritesAreStoredWithTheRowsOrNotAtAll_data()
{
    QTest::addColumn<bool>("companionSucceeds");
    QTest::addColumn<bool>("commitSucceeds");
    QTest::addColumn<bool>("stored");
    QTest::newRow("both written") << true << true << true;
    QTest::newRow("the companion fails") << false << true << false;
    QTest::newRow("the commit fails") << true << false << false;
}

// Writes that belong with a batch (the keys its messages used) are in its
// transaction: stored with its rows, or, when either fails, neither is, and
// the messages stay new with the position where it was.
void tst_ZemvoMessageRows::companionWritesAreStoredWithTheRowsOrNotAtAll()
{
    QFETCH(bool, companionSucceeds);
    QFETCH(bool, commitSucceeds);
    QFETCH(bool, stored);
    QVERIFY(ZemvoDBAdapter::execQuery(QStringLiteral("CREATE TABLE companion(n INTEGER)")).lastError().text().trimmed().isEmpty());
    if (!commitSucceeds) {
        for (const char *sql : {"CREATE TABLE probe(ref INTEGER REFERENCES Zemvo_Convo(_id) DEFERRABLE INITIALLY DEFERRED)",
                                "CREATE TRIGGER dangling AFTER INSERT ON Zemvo_Message BEGIN INSERT "
                                "INTO probe VALUES(4242); END"})
            QVERIFY(ZemvoDBAdapter::execQuery(QString::fromLatin1(sql)).lastError().text().trimmed().isEmpty());
    }
    m_account->setLastMsgId(10, true);
    QList<ZemvoMessage *> batch{MessageTest::inbox(m_convo, QStringLiteral("a"), 1, 0, 11),
                                MessageTest::inbox(m_convo, QStringLiteral("b"), 2, 0, 12)};
    ZemvoBulkCompanion companion;
    companion.write = [companionSucceeds]() {
        return ZemvoDBAdapter::execQuery(QStringLiteral("INSERT INTO companion VALUES(1)")).lastError().text().trimmed().isEmpty()
               && companionSucceeds;
    };
    QCOMPARE(bulkInsertMessages(batch, true, &companion), stored ? 2 : 0);
    QCOMPARE(companion.stored, stored);
    QCOMPARE(MessageTest::count(), stored ? 2 : 0);
    QCOMPARE(MessageTest::scalar(QStringLiteral("SELECT COUNT(*) FROM companion")).toInt(), stored ? 1 : 0);
    QCOMPARE(m_account->lastMsgId(), stored ? 12 : 10);
    for (ZemvoMessage *m : batch)
        QCOMPARE(m->id() == -1, !stored);
    qDeleteAll(batch);
}

// Inside a transaction of its caller the batch joins it: the caller's
// rollback takes the rows with it, its commit keeps them.
void tst_ZemvoMessageRows::bulkInsertJoinsACallersTransaction()
{
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    for (bool keep : {false, true}) {
        QVERIFY(db.transaction());
        std::unique_ptr<ZemvoInbox> m(MessageTest::inbox(m_convo, QStringLiteral("joined"), 1, 0, 0));
        QCOMPARE(bulkInsertMessages({m.get()}, true), 1);
        QVERIFY(keep ? db.commit() : db.rollback());
        QCOMPARE(MessageTest::count(), keep ? 1 : 0);
    }
    QCOMPARE(StoreTest::LogCapture::instance().count(QStringLiteral("transaction failed")), 0);
}

void tst_ZemvoMessageRows::downloadPositionAfterABulkInsert_data()
{
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<int>("duplicateLines");
    QTest::newRow("moves forward") << qint64(5) << qint64(12) << 0;
    // Refused as not newer: logged as a possible duplicate, then forced.
    QTest::newRow("already there") << qint64(12) << qint64(12) << 1;
    QTest::newRow("corrected back") << qint64(50) << qint64(12) << 1;
}

// [new (10), deleted (12), already stored]: one row, 12 offered to the
// account, the deleted message named in the duplicate line.
void tst_ZemvoMessageRows::downloadPositionAfterABulkInsert()
{
    QFETCH(qint64, current);
    QFETCH(qint64, expected);
    QFETCH(int, duplicateLines);
    m_account->setLastMsgId(current, true);
    std::unique_ptr<ZemvoInbox> stored(MessageTest::inbox(m_convo, QStringLiteral("old"), 1, 0, 3));
    QVERIFY(stored->Save());
    std::unique_ptr<ZemvoInbox> fresh(MessageTest::inbox(m_convo, QStringLiteral("new"), 2, 0, 10));
    std::unique_ptr<ZemvoInbox> deleted(MessageTest::inbox(m_convo, QStringLiteral("gone"), 3, 0, 12));
    deleted->deleteMessage(false);
    StoreTest::LogCapture::instance().clear();
    QCOMPARE(bulkInsertMessages({fresh.get(), deleted.get(), stored.get()}, true), 1);
    StoreTest::LogCapture &log = StoreTest::LogCapture::instance();
    QCOMPARE(log.count(QStringLiteral("Omitted message that has previously been deleted.")), 1);
    QCOMPARE(log.count(QStringLiteral("Omitted message that has already been inserted.")), 1);
    QCOMPARE(log.count(QStringLiteral("POSSIBLE DUPLICATE: For SrvMsgID = gone(deleted)")), duplicateLines);
    QCOMPARE(m_account->lastMsgId(), expected);
    QCOMPARE(MessageTest::count(), 2);
}

void tst_ZemvoMessageRows::bulkUpdateAndDeltaAndCleanup()
{
    QList<ZemvoMessage *> rows;
    for (int i = 0; i < 3; ++i)
        rows << MessageTest::inbox(m_convo, QStringLiteral("m%1").arg(i), 10 + i, 0, 20 + i);
    QCOMPARE(bulkInsertMessages(rows, true), 3);
    m_account->setLastMsgId(30, true);

    // An update never forces the position back.
    rows[0]->bodyText = QStringLiteral("edited");
    std::unique_ptr<ZemvoInbox> fresh(MessageTest::inbox(m_convo, QStringLiteral("new"), 1, 0, 0));
    QCOMPARE(bulkUpdateMessages({rows[0], fresh.get()}, true), 1);
    QCOMPARE(MessageTest::scalar(QStringLiteral("SELECT bodyText FROM Zemvo_Message WHERE msgID = 'm0'")).toString(),
             QStringLiteral("edited"));
    QCOMPARE(m_account->lastMsgId(), 30);

    // The delta update writes only the read and expiry fields.
    rows[1]->isRead = true;
    rows[1]->readTimestamp = 500;
    rows[1]->ttl = 60;
    rows[1]->bor = 30;
    rows[1]->destructTime = 530;
    rows[1]->bodyText = QStringLiteral("not written");
    QCOMPARE(deltaUpdateMessages({rows[1]}), 1);
    QCOMPARE(cli(QStringLiteral("SELECT isRead, readTimestamp, ttl, bor, destructTime, bodyText IS NULL FROM "
                                "Zemvo_Message WHERE msgID = 'm1';")),
             QStringLiteral("1|500|60|30|530|1"));

    // Skip-cleanup: the deleted message gets the flag in memory too.
    rows[2]->deleteMessage(false);
    QCOMPARE(updateMessagesForCleanup({rows[1], rows[2]}, true), 1);
    QVERIFY(rows[1]->skipCleanup);
    QVERIFY(rows[2]->skipCleanup);
    QCOMPARE(MessageTest::count(QStringLiteral("skipCleanup = 1")), 1);
    qDeleteAll(rows);
}

void tst_ZemvoMessageRows::serverIdAndTime_data()
{
    QTest::addColumn<int>("ttl");
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<qint64>("timestamp");
    QTest::addColumn<int>("usec");
    QTest::addColumn<QString>("msgID");
    QTest::addColumn<qint64>("cleanup");
    const qint64 none = std::numeric_limits<qint64>::max();
    QTest::newRow("time and id") << 0 << "srv-1" << qint64(1500000) << qint64(1) << 500000 << "srv-1" << none;
    QTest::newRow("under a second keeps the time")
        << 0 << "srv-1" << qint64(999999) << qint64(100) << 7 << "srv-1" << none;
    QTest::newRow("expiring message lowers the cleanup time")
        << 60 << "srv-1" << qint64(200000000) << qint64(200) << 0 << "srv-1" << qint64(260);
    QTest::newRow("empty id: only the time") << 60 << "" << qint64(300000001) << qint64(300) << 1 << "" << none;
    // 2100-01-01: past 32 bits of seconds, kept whole in the row and its
    // cleanup time.
    QTest::newRow("a time past 2038 stays whole")
        << 60 << "srv-1" << qint64(4102444800000003) << qint64(4102444800) << 3 << "srv-1" << qint64(4102444860);
}

// A posted outbox takes the server's time and, once, its id: the row is
// saved under the id, the conversation's cache follows, and only a message
// that expires moves the conversation's cleanup time.
void tst_ZemvoMessageRows::serverIdAndTime()
{
    QFETCH(int, ttl);
    QFETCH(QString, id);
    QFETCH(qint64, microseconds);
    std::unique_ptr<ZemvoOutbox> m(MessageTest::outbox(m_convo, QStringLiteral("T-pending"), 100, 7));
    m->ttl = ttl;
    QVERIFY(m->Save());
    m_convo->messages.insertItem(QStringLiteral("T-pending"), m.get());
    m->applyServerIdAndTime(id, microseconds);
    QTEST(m->timestamp, "timestamp");
    QTEST(m->usec, "usec");
    QTEST(m->msgID, "msgID");
    QTEST(m_convo->earliestCleanupTime, "cleanup");
    if (!id.isEmpty()) {
        QVERIFY(m->tMsgID.isEmpty());
        QCOMPARE(m->destructTime, ttl ? m->timestamp + ttl : 0);
        QCOMPARE(MessageTest::count(QStringLiteral("msgID = '%1'").arg(id)), 1);
        QCOMPARE(MessageTest::count(QStringLiteral("timestamp = %1 AND destructTime = %2")
                                        .arg(m->timestamp)
                                        .arg(m->destructTime)),
                 1);
        QCOMPARE(m_convo->messages.getItem(id), m.get());
        QCOMPARE(m_convo->messages.getItem(QStringLiteral("T-pending")), nullptr);
        // A second answer changes the time but never the id.
        m->applyServerId(QStringLiteral("srv-2"), 400, 9);
        QCOMPARE(m->msgID, id);
        QCOMPARE(m->timestamp, qint64(400));
        QCOMPARE(m->usec, 9);
    } else {
        QCOMPARE(m->tMsgID, QStringLiteral("T-pending"));
    }
    m_convo->messages.removeItem(m->msgID.isEmpty() ? QStringLiteral("T-pending") : m->msgID);
}

void tst_ZemvoMessageRows::deleteSafeRemovesRowAndAttachments()
{
    std::unique_ptr<ZemvoInbox> m(MessageTest::inbox(m_convo, QStringLiteral("f"), 1, 0, 0, 6000));
    FileInfo file;
    file.metadata.cloudLocations = {{QStringLiteral("guid-a"), QString(), QByteArray(), 1}};
    ZemvoFileMetadata version;
    version.cloudLocations = {{QStringLiteral("guid-v"), QString(), QByteArray(), 1}};
    file.otherMetadata = {ZemvoFileMetadata(), version};
    file.index = 1;
    m->files = {file};
    QVERIFY(m->Save());
    m->addError(3, QStringLiteral("failed"));
    QSqlQuery thumb(ZemvoDBAdapter::getDatabase());
    thumb.prepare(QStringLiteral("INSERT INTO Zemvo_Thumbnail(msgRef, thumbId, imgBlob) VALUES(?, 1, x'00')"));
    thumb.addBindValue(m->id());
    QVERIFY(thumb.exec());
    m->bodyText = QStringLiteral("secret");
    m_convo->messages.insertItem(m->getMsgID(), m.get());

    m->deleteMessage(true);
    QVERIFY(m->isDeleted());
    QVERIFY(m->bodyText.isEmpty());
    QCOMPARE(m_convo->messages.count(), 0);
    QCOMPARE(MessageTest::count(), 0);
    QCOMPARE(MessageTest::scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Thumbnail")).toInt(), 0);
    QCOMPARE(MessageTest::scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Error")).toInt(), 0);
    QCOMPARE(m_removedGuids, QStringList({QStringLiteral("guid-a"), QStringLiteral("guid-v")}));
    m->deleteSafe(); // a second time does nothing
    QCOMPARE(m_removedGuids.size(), 2);
}

// What the attachment clean-up keeps: the guids of stored file messages.
void tst_ZemvoMessageRows::referencedAttachmentsAreTheStoredFiles()
{
    QList<ZemvoMessage *> batch;
    for (const char *guid : {"guid-1", "guid-2"}) {
        ZemvoInbox *m = MessageTest::inbox(m_convo, QString::fromLatin1(guid), 1, 0, 0, 6000);
        MessageBody body;
        body.mutable_file()->mutable_filemetadata()->set_guid(guid);
        body.mutable_file()->mutable_filemetadata()->set_name("report.pdf");
        std::string bytes;
        body.SerializeToString(&bytes);
        m->setBodyData(QByteArray::fromStdString(bytes), false, false);
        QCOMPARE(m->msgFileName, QStringLiteral("report.pdf"));
        batch << m;
    }
    QCOMPARE(bulkInsertMessages(batch, true), 2);
    QStringList guids;
    QVERIFY(ZemvoDBAdapter::getFileGuidsFromStoredMsgData(&guids));
    guids.sort();
    QCOMPARE(guids, (QStringList{"guid-1", "guid-2"}));
    batch.first()->deleteMessage(true);
    QVERIFY(ZemvoDBAdapter::getFileGuidsFromStoredMsgData(&guids));
    QCOMPARE(guids, QStringList{"guid-2"});
    qDeleteAll(batch);
}

QTEST_GUILESS_MAIN(tst_ZemvoMessageRows)
void tst_ZemvoMessageRows::companionReleasedOnceForSelfSent_data()
{
    QTest::addColumn<bool>("sentBySelf");
    QTest::newRow("self-sent: released") << true;
    QTest::newRow("someone else's: kept") << false;
}

void tst_ZemvoMessageRows::companionReleasedOnceForSelfSent()
{
    QFETCH(bool, sentBySelf);
    std::unique_ptr<ZemvoInbox> in(MessageTest::inbox(m_convo, QStringLiteral("self-1"), 1, 0, 0));
    ZemvoOutbox *companion = MessageTest::outbox(m_convo, QStringLiteral("t-self-1"), 1, 0);
    in->sentBySelf = sentBySelf;
    in->companion = companion;
    in->releaseCompanion();
    QCOMPARE(companion->isReleased(), sentBySelf);
    QCOMPARE(in->companion == nullptr, sentBySelf);
    in->releaseCompanion(); // a second call finds nothing to release
    if (!sentBySelf)
        delete companion;
}

#include "tst_zemvomessagerows.moc"
