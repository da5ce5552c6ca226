// The account row over a real store: save results, failed writes reported,
// the single-row rule, the sequence counters and the core app value.
#include "StoreTestSupport.h"

#include "ZemvoAccount.h"
#include "ZemvoApp.h"
#include "ZemvoDBAdapter.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoServerRole.h>

#include <QtTest>

using namespace ZemvoCore;

// Each test works on a new, empty store file under one key. Results are mostly checked twice: on
// the object that was changed, and on a second ZemvoAccount(1) that reads the row back, so a value
// kept in memory but not written is noticed.
class tst_ZemvoAccount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstSaveInsertsLaterSavesUpdate();
    void failedSaveIsReportedAndStaysModified();
    void complianceColumnsNeedAllThree();
    void singleRowRule_data();
    void singleRowRule();
    void lastMsgIdRules_data();
    void lastMsgIdRules();
    void serverMsnPositionRules_data();
    void serverMsnPositionRules();
    void clientCountersOnlyGrow();
    void coreAppValueTakesExtraKeysInOrder();
    void setServerKeysReportsTheOutcome_data();
    void setServerKeysReportsTheOutcome();

private:
    QTemporaryDir m_dir;
};

void tst_ZemvoAccount::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The store's path depends on this, so it is set once before init() opens the first database.
    StoreTest::useDataDirectory(m_dir.path());
}

void tst_ZemvoAccount::init()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(StoreTest::secret(StoreTest::keyHex), nullptr));
}

void tst_ZemvoAccount::cleanup()
{
    QString file = ZemvoDBAdapter::databaseFilePath();
    ZemvoDBAdapter::closeDatabase();
    // With write-ahead logging SQLite keeps -wal and -shm files beside the database. They go too,
    // so that the next test does not meet remains of this one.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    // Runs after the test's locals are gone, so a count above zero means that a library object
    // created during the test was not released.
    QCOMPARE(ZCFGetLiveObjectCount(), 0L);
}

void tst_ZemvoAccount::firstSaveInsertsLaterSavesUpdate()
{
    ZemvoAccount account("user", "app", "refresh", "roots", "node", 5, "root", "verify", -1);
    QVERIFY(account.isModified());
    // Save() returns true for an insert. An update, an unchanged row and a failure all return
    // false, so lastSaveFailed() is what tells a failure from the other two.
    QVERIFY(account.Save());
    QCOMPARE(account.id(), 1);
    account.gcmID = QStringLiteral("gcm");
    account.networkName = QStringLiteral("Zoë's network");
    account.setModified(true);
    QVERIFY(!account.Save());
    QVERIFY(!account.lastSaveFailed());
    QVERIFY(!account.Save()); // unchanged: nothing written
    // Read through a new object, so these values come from the table and not from memory.
    ZemvoAccount loaded(1);
    QCOMPARE(loaded.userName, QByteArray("user"));
    QCOMPARE(loaded.lastAPID, 5);
    QCOMPARE(loaded.gcmID, QStringLiteral("gcm"));
    QCOMPARE(loaded.networkName, QStringLiteral("Zoë's network"));
    QCOMPARE(loaded.verifyInfo, QByteArray("verify"));
    QVERIFY(loaded.ePrivateKeyMig);
    QVERIFY(loaded.isNewUser);
}

void tst_ZemvoAccount::failedSaveIsReportedAndStaysModified()
{
    ZemvoAccount account("user", "app", "refresh", "roots", "node", 0, "root", QByteArray(), -1);
    QVERIFY(account.Save());
    // Renaming the table makes the next write fail in the engine while the row itself stays intact
    // for the retry.
    ZemvoDBAdapter::execQuery(QStringLiteral("ALTER TABLE Zemvo_Account RENAME TO Zemvo_Account_gone"));
    account.bVersion = 3;
    account.setModified(true);
    QVERIFY(!account.Save());
    QVERIFY(account.lastSaveFailed());
    QVERIFY(account.isModified());
    ZemvoDBAdapter::execQuery(QStringLiteral("ALTER TABLE Zemvo_Account_gone RENAME TO Zemvo_Account"));
    // setModified() is not called again: the flag kept from the failed save is what makes this
    // call write bVersion 3.
    QVERIFY(!account.Save());
    QVERIFY(!account.lastSaveFailed());
    QCOMPARE(ZemvoAccount(1).bVersion, 3);
    // A row that vanished is a failed update, not a silent success.
    ZemvoDBAdapter::execQuery(QStringLiteral("DELETE FROM Zemvo_Account"));
    account.bVersion = 4;
    account.setModified(true);
    account.Save();
    // The UPDATE is valid SQL but matches no row, so success must be judged by the affected rows
    // and not by the statement alone.
    QVERIFY(account.lastSaveFailed());
}

void tst_ZemvoAccount::complianceColumnsNeedAllThree()
{
    ZemvoAccount account("user", "app", "refresh", "roots", "node", 0, "root", QByteArray(), -1);
    QVERIFY(account.Save());
    account.complianceBotName = "bot";
    account.complianceBotUname = "botuser";
    account.setModified(true);
    account.Save();
    // With the key still unset, the row must not receive the two values that are set.
    QVERIFY(ZemvoAccount(1).complianceBotName.isEmpty());
    account.complianceBotKey = "key";
    account.setModified(true);
    account.Save();
    // Once the third value is there, the same save path writes them.
    QCOMPARE(ZemvoAccount(1).complianceBotKey, QByteArray("key"));
}

void tst_ZemvoAccount::singleRowRule_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("result");
    // -201 stands for every table that is not exactly one row with id 1: no row, another id, or
    // more than one row.
    QTest::newRow("empty") << QStringList() << -201;
    QTest::newRow("one row, id 1") << QStringList{"1"} << 1;
    QTest::newRow("one row, id 2") << QStringList{"2"} << -201;
    QTest::newRow("two rows") << QStringList{"1", "2"} << -201;
}

void tst_ZemvoAccount::singleRowRule()
{
    QFETCH(QStringList, ids);
    QFETCH(int, result);
    // Inserts bare ids with plain SQL, because the cases with id 2 or two rows are states the
    // check must recognise, whoever wrote them.
    for (const QString &id : ids)
        ZemvoDBAdapter::execQuery(QStringLiteral("INSERT INTO Zemvo_Account(_id) VALUES(%1)").arg(id.toInt()));
    QCOMPARE(ZemvoAccount::checkAccountTable(), result);
}

void tst_ZemvoAccount::lastMsgIdRules_data()
{
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("msn");
    QTest::addColumn<bool>("force");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<bool>("result");
    QTest::newRow("newer") << 100LL << 101LL << false << 101LL << true;
    QTest::newRow("older ignored") << 100LL << 99LL << false << 100LL << false;
    QTest::newRow("older forced") << 100LL << 99LL << true << 99LL << true;
    // Zero is lower than 100 yet taken without force, unlike 99 two rows above.
    QTest::newRow("zero always") << 100LL << 0LL << false << 0LL << true;
    // The jump here is exactly 200000000 and the one in the next row is 199999999. Both are
    // expected to be taken without the force argument, so the number has to move on either side of
    // that limit.
    QTest::newRow("jump forced") << 100LL << 200000100LL << false << 200000100LL << true;
    QTest::newRow("jump below threshold") << 100LL << 200000099LL << false << 200000099LL << true;
}

void tst_ZemvoAccount::lastMsgIdRules()
{
    QFETCH(qint64, current);
    QFETCH(qint64, msn);
    QFETCH(bool, force);
    QFETCH(qint64, expected);
    QFETCH(bool, result);
    ZemvoAccount account("user", "app", "refresh", "roots", "node", 0, "root", QByteArray(), -1);
    QVERIFY(account.Save());
    // Seeds the starting number with force, so that the rule under test does not apply to the
    // setup.
    QVERIFY(account.setLastMsgId(current, true));
    QCOMPARE(account.setLastMsgId(msn, force), result);
    QCOMPARE(account.lastMsgId(), expected);
    QCOMPARE(ZemvoAccount(1).lastMsgId(), expected);
}

void tst_ZemvoAccount::serverMsnPositionRules_data()
{
    // Steps: "o5" a download 5 is outstanding, "s7" 7 is settled (stored,
    // dropped or a confirmation), "u6" row 6 was refused by the store, "f2"
    // the number is forced to 2. After each step the account's number, in
    // the row object and in the file.
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("numbers");
    QTest::newRow("settled alone: at once") << 4LL << "s7" << "7";
    // Start 4: while 5 is outstanding, settling 7 leaves the number at 4. Settling 5 removes the
    // barrier, and the number goes straight to 7 because 7 was remembered.
    QTest::newRow("below an outstanding download, then past it") << 4LL << "o5 s7 s5" << "4 4 7";
    QTest::newRow("the lowest outstanding one holds") << 4LL << "o5 o6 s6 s8 s5" << "4 4 4 4 8";
    // A refused row holds the number as an outstanding download does: settling 7 moves it from 4
    // to 5, just below 6, and settling 6 later releases it to 7.
    QTest::newRow("up to just below a refused row") << 4LL << "u6 s7 s6" << "4 5 7";
    // Marking 5 twice counts as one outstanding entry, so a single settle clears it.
    QTest::newRow("delivered twice, stored once") << 4LL << "o5 o5 s5" << "4 4 5";
    // Settled 9 is waiting above 5 when the number is forced to 2. Settling 5 then gives 5; if 9
    // had been kept, it would give 9.
    QTest::newRow("a forced number forgets what was settled above it") << 4LL << "o5 s9 f2 s5" << "4 4 2 5";
    // The number moves to 2, just below the outstanding 3, although 1 and 2 were not mentioned,
    // and then to 4.
    QTest::newRow("a fresh account") << 0LL << "o3 s4 s3" << "0 2 4";
}

void tst_ZemvoAccount::serverMsnPositionRules()
{
    QFETCH(qint64, start);
    QFETCH(QString, steps);
    QFETCH(QString, numbers);
    ZemvoAccount account("user", "app", "refresh", "roots", "node", 0, "root", QByteArray(), -1);
    QVERIFY(account.Save());
    QVERIFY(account.setLastMsgId(start, true));
    // A reference into the account: what is settled through it shows in account.lastMsgId().
    ZemvoServerMsnPosition &position = account.serverMsnPosition();
    const QStringList stepList = steps.split(QLatin1Char(' '));
    const QStringList expected = numbers.split(QLatin1Char(' '));
    // The two lists are read in step by index, so a row with a missing number stops here.
    QCOMPARE(stepList.size(), expected.size());
    for (int i = 0; i < stepList.size(); ++i) {
        const QChar op = stepList[i].at(0);
        const qint64 msn = stepList[i].mid(1).toLongLong();
        if (op == QLatin1Char('o'))
            position.markOutstanding(msn);
        else if (op == QLatin1Char('s'))
            QVERIFY(position.settle(msn));
        else if (op == QLatin1Char('u'))
            QVERIFY(position.settle({}, {msn}));
        else
            QVERIFY(account.setLastMsgId(msn, true));
        QCOMPARE(QString::number(account.lastMsgId()), expected[i]);
        // Checked after each step, not just at the end, so the stored number may not run ahead of
        // an outstanding message even for a moment.
        QCOMPARE(QString::number(ZemvoAccount(1).lastMsgId()), expected[i]);
    }
}

void tst_ZemvoAccount::clientCountersOnlyGrow()
{
    ZemvoAccount unsaved;
    QVERIFY(!unsaved.setNextClientMsn(5)); // no stored row
    ZemvoAccount account("user", "app", "refresh", "roots", "node", 0, "root", QByteArray(), -1);
    QVERIFY(account.Save());
    QVERIFY(account.setNextClientMsn(5));
    // Equal counts as not growing: the same 5 is refused, as the lower 2 is below.
    QVERIFY(!account.setNextClientMsn(5));
    QVERIFY(account.setNextExpectedClientMsn(3));
    QVERIFY(!account.setNextExpectedClientMsn(2));
    ZemvoAccount loaded(1);
    QCOMPARE(loaded.nextClientMsn(), 5);
    QCOMPARE(loaded.nextExpectedClientMsn(), 3);
}

void tst_ZemvoAccount::coreAppValueTakesExtraKeysInOrder()
{
    ZemvoApp device(-1, nullptr);
    device.appIDHash = QStringLiteral("hash");
    device.appIDSec = "sec";
    device.extraKey1 = "one";
    device.extraKey2 = "two";
    device.extraKey3 = "three";
    device.extraKey4 = "four";
    device.verified = 1;
    // The caller owns the returned record and gives it back through freeZemvoAppStorage();
    // otherwise the live object count in cleanup() would not be zero.
    ZemvoAppStorage *app = makeCoreApp(&device, nullptr);
    QVERIFY(app);
    auto text = [](CFDataRef d) { return QByteArray(reinterpret_cast<const char *>(CFDataGetBytePtr(d)), int(CFDataGetLength(d))); };
    // Passed in the order 1, 2, 4, 3, which the library expects: each
    // lands in its own slot, so a record read back gives the device's keys.
    QCOMPARE(text(app->extraKey1), QByteArray("one"));
    QCOMPARE(text(app->extraKey2), QByteArray("two"));
    QCOMPARE(text(app->extraKey3), QByteArray("three"));
    QCOMPARE(text(app->extraKey4), QByteArray("four"));
    QCOMPARE(app->verified, 1);
    freeZemvoAppStorage(&app);
    // Without a device there is nothing to build, and the result is null.
    QVERIFY(!makeCoreApp(nullptr, nullptr));
}

void tst_ZemvoAccount::setServerKeysReportsTheOutcome_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty list clears") << QStringList() << true;
    QTest::newRow("empty strings are skipped") << QStringList({QString()}) << true;
    QTest::newRow("not base64") << QStringList({QStringLiteral("%%%")}) << false;
    // This is well-formed base64, so it gets past the decoding that stops the row above and has to
    // be refused as a key.
    QTest::newRow("not a public key") << QStringList({QStringLiteral("AAAA")}) << false;

    // A server's public key, bare and in the PEM armour the network
    // configuration uses (body split over lines).
    ZemvoServerKey *serverKey = zemvoServerKeyCreate();
    CFStringRef publicKey = zemvoServerKeyPublic(serverKey);
    char text[1024] = {};
    CFStringGetCString(publicKey, text, sizeof text, kCFStringEncodingUTF8);
    // Both library objects are released as soon as the text is copied, since the test expects a
    // live object count of zero.
    CFRelease(publicKey);
    zemvoServerKeyFree(&serverKey);
    const QString bare = QString::fromLatin1(text);
    QString lines;
    // Cuts the text into lines of 64 characters; mid() returns what is left for the last one, so
    // 130 characters give lines of 64, 64 and 2.
    for (int i = 0; i < bare.size(); i += 64)
        lines += bare.mid(i, 64) + QLatin1Char('\n');
    QTest::newRow("bare key") << QStringList({bare}) << true;
    QTest::newRow("PEM armour") << QStringList({"-----BEGIN PUBLIC KEY-----\n" + lines + "-----END PUBLIC KEY-----"})
                                << true;
    // Dropping 8 characters removes two whole base64 groups, so the rest still decodes and the
    // failure has to come from the key itself.
    QTest::newRow("armour around a damaged body")
        << QStringList({"-----BEGIN PUBLIC KEY-----\n" + bare.mid(8) + "\n-----END PUBLIC KEY-----"}) << false;
}

void tst_ZemvoAccount::setServerKeysReportsTheOutcome()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, accepted);
    QCOMPARE(setServerKeys(keys), accepted);
    // Holds for accepted and refused lists alike: the error paths must release what they had
    // created.
    QCOMPARE(ZCFGetLiveObjectCount(), 0L);
}

QTEST_GUILESS_MAIN(tst_ZemvoAccount)
#include "tst_zemvoaccount.moc"
