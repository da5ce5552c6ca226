// User and device rows over a real SQLCipher store and a real core session:
// ids, saving (and failing to), sealed fields read back by another process,
// key changes, the app index, and refusal of altered sealed values.
#include "RowTestSession.h"
#include "StoreTestSupport.h"

#include "ZemvoApp.h"

#include "ZemvoCapacityTestUsers.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUserList.h"

#include <QProcess>
#include <QThread>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

using namespace ZemvoCore;

namespace {

// Counts how often user rows report a change of the contact list. It is installed by pointer, so
// it must be taken out again before the test object ends.
class CountingEnvironment : public ZemvoUserEnvironment
{
public:
    void markContactsForBackup() override { ++marks; }
    int marks = 0;
};

// A user as a look-up would make it: sealed id and alias from the session.
ZemvoUser *storedUser(const QString &userId)
{
    // Any status but 1 becomes null, so callers need to check just the pointer. Asking again for a
    // name already stored returns the listed object and not a second one. The tests do not delete
    // what they get here.
    int status = 0;
    ZemvoUser *user = createUserWithUsername(userId, status);
    return status == 1 ? user : nullptr;
}

// Rows this thread's connection has inserted, updated or deleted so far.
int rowsWritten()
{
    // SQLite counts these per connection since it was opened, so only the difference between two
    // calls on the same thread means anything. Reading does not raise the count; -1 means the
    // query failed.
    QSqlQuery query(QStringLiteral("SELECT total_changes()"), ZemvoDBAdapter::getDatabase());
    return query.next() ? query.value(0).toInt() : -1;
}

// The hash is made from the app id alone. The same app id given for two users therefore names the
// same device, which deviceOfAnotherUserIsRefused() relies on. The result is null when the device
// is refused, and then nothing is added to the user.
ZemvoApp *deviceFor(ZemvoUser *user, const QString &appId, int state)
{
    QString hash = QStringLiteral("apphash-") + appId;
    // The app id is sealed to the place it will be stored in, made up of the device's hash and the
    // column name; sealed for another place it would not open.
    ZemvoApp *device = getZemvoApp(hash, ZemvoSessionSeal::sealString(ZemvoApp::sealSite(hash, QStringLiteral("appIDSec")), appId),
                                   "pk", "pk2", "e1", "e2", "e3", "e4",
                                   "sig", 0, user, state, appId, true);
    if (device)
        user->addApp(device, true);
    return device;
}

} // namespace

// The tests share one store, one session and the process-wide user list, and users made by one
// test stay for the next. Names therefore differ from test to test unless the same user is wanted.
class tst_ZemvoUserRows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void idsAndSaveResults();
    void failedInsertStaysUnsaved();
    void bulkInsertNeverSharesAnId();
    void sealedRowIsReadByAnotherProcess();
    void keyChangeUnverifiesUserAndDevices();
    void lookUpByNameWritesOnlyAChange();
    void appIndexFollowsStates_data();
    void appIndexFollowsStates();
    void ownDeviceIsActiveAndNeverSuspended();
    void deviceOfAnotherUserIsRefused();
    void alteredSealedFieldsAreRefused();
    void sealedValuesMovedToAnotherPlaceDoNotOpen_data();
    void sealedValuesMovedToAnotherPlaceDoNotOpen();
    void userIdTypes_data();
    void userIdTypes();
    void namesAndPictures();
    void personalColumnsAreStoredSealed();
    void blockAndStarExcludeEachOther();
    void selfUserIsMadeOnceWhenThreadsAskAtOnce();
    void capacityTestUsersAreListedButNeverStored();

private:
    QTemporaryDir m_dir;
    CountingEnvironment m_environment;
    // The count from ZCFGetLiveObjectCount() at the start of the running test; cleanup() expects
    // to find the same number again.
    long m_liveObjects = 0;
};

void tst_ZemvoUserRows::initTestCase()
{
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
    // With this variable set no store is made and no one signs in, and init() skips the tests.
    if (qEnvironmentVariableIsSet("ZEMVO_ROW_CHILD"))
        return;
    // The store has to exist before anyone can sign in to it. The environment is installed after
    // that, so it does not count changes made during sign-in.
    QVERIFY(RowTest::createStore(RowTest::generateAccount(QStringLiteral("ann"))));
    QVERIFY(RowTest::signIn());
    ZemvoUserEnvironment::install(&m_environment);
}

void tst_ZemvoUserRows::init()
{
    if (qEnvironmentVariableIsSet("ZEMVO_ROW_CHILD"))
        QSKIP("child run");
    m_environment.marks = 0;
    // Taken with the session already open, so the objects the session itself holds are part of the
    // number. A test that leaves one object more or one less fails in cleanup().
    m_liveObjects = ZCFGetLiveObjectCount();
}

void tst_ZemvoUserRows::cleanup()
{
    QCOMPARE(ZCFGetLiveObjectCount(), m_liveObjects);
}

void tst_ZemvoUserRows::cleanupTestCase()
{
    // Taken out before the sign-out, so that clearing the lists no longer calls into it.
    ZemvoUserEnvironment::install(nullptr);
    // The list must hold something here, or the zero after the sign-out would prove nothing.
    QVERIFY(ZemvoUserList::instance().count() > 0);
    RowTest::signOut();
    QCOMPARE(ZemvoUserList::instance().count(), 0);
    QCOMPARE(ZemvoNotifyList::appList().count(), 0);
    QCOMPARE(selfUserCache, nullptr);
    // Zero, and not the number from init(): the objects held by the session have to be gone as
    // well.
    QCOMPARE(ZCFGetLiveObjectCount(), 0L);
}

void tst_ZemvoUserRows::idsAndSaveResults()
{
    // nextUserId() tells the next id without using it up. If it says 5, maxBefore is 4, bob gets 5
    // and carol gets 6.
    int maxBefore = ZemvoUser::nextUserId() - 1;
    ZemvoUser *bob = storedUser(QStringLiteral("bob"));
    QVERIFY(bob);
    QCOMPARE(bob->id(), maxBefore + 1);
    QCOMPARE(ZemvoUserList::instance().getItem(bob->userIDHash), bob);
    // A new user is a change to the contact list, so the environment must have been told.
    QVERIFY(m_environment.marks > 0);
    ZemvoUser *carol = storedUser(QStringLiteral("carol"));
    QCOMPARE(carol->id(), bob->id() + 1);
    carol->setModified(true);
    carol->firstName = QStringLiteral("Carol");
    // Save() returns true just for a new row. The false here stands for a successful update, and
    // the cleared modified flag on the next line tells it from a failure.
    QVERIFY(!carol->Save()); // an update is not a new row
    QVERIFY(!carol->isModified());
    QVERIFY(!carol->Save()); // nothing to write
    // Built from the row id, this object reads the stored row and not the listed one, so it shows
    // what really reached the file.
    ZemvoUser reloaded(carol->id());
    QCOMPARE(reloaded.firstName, QStringLiteral("Carol"));
    QCOMPARE(reloaded.getUserID(), QStringLiteral("carol"));
}

void tst_ZemvoUserRows::failedInsertStaysUnsaved()
{
    ZemvoUser *dora = storedUser(QStringLiteral("dora"));
    // A second object for the same user cannot be inserted (unique hash).
    ZemvoUser copy;
    // Gives the second object the hash dora's row already holds, which is what makes the insert
    // fail.
    copy.userIDHash = dora->userIDHash;
    copy.setModified(true);
    QVERIFY(!copy.Save());
    // A refused insert leaves no id behind. With -1 and the modified flag still set, the object
    // stands as it did before the attempt.
    QCOMPARE(copy.id(), -1);
    QVERIFY(copy.isModified());
    // A failed update keeps the row marked unsaved too.
    ZemvoUser *eve = storedUser(QStringLiteral("eve"));
    const QString ownHash = eve->userIDHash;
    // Borrowing dora's hash makes the update break the unique column. It is given back below, and
    // the same row then saves normally.
    eve->userIDHash = dora->userIDHash;
    eve->setModified(true);
    QVERIFY(!eve->Save());
    QVERIFY(eve->isModified());
    eve->userIDHash = ownHash;
    // Again false, as in the failed attempt three lines up. Only isModified() tells the two
    // results apart.
    QVERIFY(!eve->Save());
    QVERIFY(!eve->isModified());
}

// Four users go in and two rows come out. With 10 as the next id, "bulk-a" gets 10, the duplicate
// keeps -1 and "bulk-c" gets 11: a refused row uses up no number. The user already stored adds
// nothing to the count.
void tst_ZemvoUserRows::bulkInsertNeverSharesAnId()
{
    ZemvoUser *stored = storedUser(QStringLiteral("erin"));
    int next = ZemvoUser::nextUserId();
    ZemvoUser a, duplicate, c;
    a.userIDHash = QStringLiteral("bulk-a");
    duplicate.userIDHash = stored->userIDHash; // refused by the store
    c.userIDHash = QStringLiteral("bulk-c");
    QList<ZemvoUser *> batch{&a, &duplicate, &c, stored};
    QCOMPARE(ZemvoUser::bulkInsert(batch), 2);
    QCOMPARE(a.id(), next);
    QCOMPARE(c.id(), next + 1);
    QCOMPARE(duplicate.id(), -1);
    QVERIFY(duplicate.isModified());
    QCOMPARE(ZemvoUserList::instance().getItem(QStringLiteral("bulk-c")), &c);
    // Both objects live on the stack while the list holds pointers to them, so they have to leave
    // the list before this function returns.
    ZemvoUserList::instance().removeItem(QStringLiteral("bulk-a"));
    ZemvoUserList::instance().removeItem(QStringLiteral("bulk-c"));
}

void tst_ZemvoUserRows::sealedRowIsReadByAnotherProcess()
{
    ZemvoUser *fred = storedUser(QStringLiteral("fred@example.com"));
    // Passing false does not clear the state: the child process reads verified=2 from this row.
    fred->setVerified(false);
    QVERIFY(deviceFor(fred, QStringLiteral("fred-phone"), ZemvoApp::Active));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child learns the row and the directory from its environment and signs in by itself. What
    // it can open therefore comes from the file and not from this process.
    env.insert(QStringLiteral("ZEMVO_ROW_CHILD"), QString::number(fred->id()));
    env.insert(QStringLiteral("ZEMVO_ROW_DIR"), m_dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childReadsRow")});
    QVERIFY(child.waitForFinished(60000));
    QString out = QString::fromUtf8(child.readAllStandardOutput());
    // The child's output is shown on failure. It lacks the ROW line when the child could not sign
    // in.
    QVERIFY2(out.contains(QStringLiteral("ROW=fred@example.com verified=2 devices=1")), qPrintable(out));
}

void tst_ZemvoUserRows::keyChangeUnverifiesUserAndDevices()
{
    ZemvoUser *gina = storedUser(QStringLiteral("gina"));
    // A first key must be in place, so that the next one counts as a change.
    gina->setSigningKey("first key", true);
    deviceFor(gina, QStringLiteral("gina-1"), ZemvoApp::Active);
    deviceFor(gina, QStringLiteral("gina-2"), ZemvoApp::Active);
    // Makes sure that the loops below really have devices to check.
    QCOMPARE(gina->apps.size(), 2);
    gina->setVerifiedWithApps();
    // The two scales differ: a verified user is at 2, a verified device at 1. After the key change
    // they stand at -1 and 0.
    QCOMPARE(gina->Verified, 2);
    for (ZemvoApp *device : gina->apps)
        QCOMPARE(device->verified, 1);
    const ZemvoSealSite keySite = gina->sealSite(QStringLiteral("userSigningKey"));
    QByteArray newKey = ZemvoSessionSeal::sealBytes(keySite, "second key");
    // The key must come sealed to gina's own userSigningKey column. Alias and name are passed
    // unchanged, so the key alone causes what follows.
    gina->updateAliasAndKey(gina->userAliasHash, gina->userAlias, gina->userNameSec, newKey, true, false);
    QCOMPARE(gina->Verified, -1);
    QCOMPARE(gina->signingKey(), QByteArray("second key"));
    // The lost verification has to be in the row as well, or the next start would show the user as
    // verified under a key nobody checked.
    ZemvoUser reloaded(gina->id());
    QCOMPARE(reloaded.Verified, -1);
    for (ZemvoApp *device : gina->apps)
        QCOMPARE(device->verified, 0);
    // skipKey leaves both the key and the state.
    gina->updateAliasAndKey(gina->userAliasHash, gina->userAlias, gina->userNameSec,
                            ZemvoSessionSeal::sealBytes(keySite, "third key"), true, true);
    QCOMPARE(gina->signingKey(), QByteArray("second key"));
}

// Every text sent looks its recipient up by name; the record it gets has no
// key, and a row that has none either was written again for nothing.
void tst_ZemvoUserRows::lookUpByNameWritesOnlyAChange()
{
    ZemvoUser *hank = storedUser(QStringLiteral("hank"));
    QVERIFY(hank);
    QVERIFY(hank->id() != -1);
    QVERIFY(hank->sealedSigningKey().isEmpty());
    // The number is taken after the first look-up, which may itself have inserted the row.
    int before = rowsWritten();
    QCOMPARE(storedUser(QStringLiteral("hank")), hank);
    QCOMPARE(rowsWritten(), before);
    QVERIFY(!hank->isModified());

    // A key the row holds stays; a key a record brings is still stored.
    hank->setSigningKey("hank's key", true);
    // Taken anew, because storing the key has written to the row.
    before = rowsWritten();
    QCOMPARE(storedUser(QStringLiteral("hank")), hank);
    QCOMPARE(rowsWritten(), before);
    QCOMPARE(hank->signingKey(), QByteArray("hank's key"));
    const QByteArray newKey = ZemvoSessionSeal::sealBytes(hank->sealSite(QStringLiteral("userSigningKey")), "new key");
    // The fifth argument is false here, and the new key is stored with one row written all the
    // same.
    hank->updateAliasAndKey(hank->userAliasHash, hank->userAlias, hank->userNameSec, newKey, false, false);
    QCOMPARE(rowsWritten(), before + 1);
    QCOMPARE(ZemvoUser(hank->id()).signingKey(), QByteArray("new key"));
}

// The states are numbers: 0 uninitialized, 1 active, 2 suspended. A start of -1 is a mark for a
// device that has no state yet. An empty changeSet means that the index must report nothing.
void tst_ZemvoUserRows::appIndexFollowsStates_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("changeSet");
    QTest::newRow("new to active") << -1 << 1 << "added";
    QTest::newRow("uninitialized to active") << 0 << 1 << "added";
    QTest::newRow("suspended to active") << 2 << 1 << "resumed";
    QTest::newRow("active to suspended") << 1 << 2 << "suspended";
    QTest::newRow("uninitialized to suspended") << 0 << 2 << "suspended";
    QTest::newRow("active to uninitialized") << 1 << 0 << "";
}

void tst_ZemvoUserRows::appIndexFollowsStates()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, changeSet);
    static int n = 0;
    // The counter gives each data row a user and a device of its own, so no index carries changes
    // over from the row before.
    ZemvoUser *user = storedUser(QStringLiteral("index-user-%1").arg(++n));
    QString appId = QStringLiteral("device-%1").arg(n);
    // deviceFor() is not given -1. The device is made uninitialized, and its status is then set by
    // hand.
    ZemvoApp *device = from < 0 ? deviceFor(user, appId, ZemvoApp::Uninitialized)
                                : deviceFor(user, appId, from);
    if (from < 0) {
        device->serverStatus = -1; // no state yet
    }
    ZemvoAppSet added, resumed, suspended;
    // Making the device may already have noted a change. It is taken out here, so that what comes
    // later stems from setAppState() alone.
    takeAppChanges(user->appIndex, added, resumed, suspended);
    // takeAppChanges() swaps: the sets passed in become those of the index. They have to be empty
    // before the next call, or the old changes would go back in.
    added.clear(), resumed.clear(), suspended.clear();
    QVERIFY(device->setAppState(to));
    bool changed = takeAppChanges(user->appIndex, added, resumed, suspended);
    QCOMPARE(changed, !changeSet.isEmpty());
    // The change must be in its own set and in neither of the others. Going from suspended to
    // active, for example, puts the device in resumed but not in added.
    QCOMPARE(added.contains(appId), changeSet == QLatin1String("added"));
    QCOMPARE(resumed.contains(appId), changeSet == QLatin1String("resumed"));
    QCOMPARE(suspended.contains(appId), changeSet == QLatin1String("suspended"));
    if (changed) {
        // The index now holds the caller's (empty) sets.
        ZemvoAppSet a, r, s;
        QVERIFY(!takeAppChanges(user->appIndex, a, r, s));
    }
}

void tst_ZemvoUserRows::ownDeviceIsActiveAndNeverSuspended()
{
    ZemvoUser *self = getSelfUser();
    QVERIFY(self);
    QString own = ZemvoSessionSeal::sessionAppID();
    QVERIFY(!own.isEmpty());
    ZemvoApp *mine = self->getApp(QStringLiteral("apphash-none"));
    QVERIFY(!mine);
    // Asks for the session's own device as suspended; the status comes back as 1, active.
    ZemvoApp *device = deviceFor(self, own, ZemvoApp::Suspended);
    QCOMPARE(device->serverStatus, 1);
    ZemvoApp *other = deviceFor(self, QStringLiteral("old-laptop"), ZemvoApp::Active);
    // An empty list of known devices suspends the other laptop but passes over the session's own
    // device.
    suspendUnlistedApps(self->appIndex, {});
    QCOMPARE(other->serverStatus, 2);
    QCOMPARE(device->serverStatus, 1);
}

void tst_ZemvoUserRows::deviceOfAnotherUserIsRefused()
{
    ZemvoUser *hank = storedUser(QStringLiteral("hank"));
    ZemvoUser *ivy = storedUser(QStringLiteral("ivy"));
    ZemvoApp *device = deviceFor(hank, QStringLiteral("hank-phone"), ZemvoApp::Active);
    QVERIFY(device);
    QCOMPARE(getAppWithIDHash(device->appIDHash, ivy, true), nullptr);
    // The same app id gives the same hash, which already belongs to hank's device, so ivy is
    // refused and the device stays with hank.
    QCOMPARE(deviceFor(ivy, QStringLiteral("hank-phone"), ZemvoApp::Active), nullptr);
    QCOMPARE(device->user, hank);
    QVERIFY(!ivy->getApp(device->appIDHash));
}

void tst_ZemvoUserRows::alteredSealedFieldsAreRefused()
{
    ZemvoUser *jack = storedUser(QStringLiteral("jack"));
    QByteArray sealed = jack->UserIDSec;
    // Flips one bit in each seventh byte, at 0, 7, 14 and so on, so that the beginning, middle and
    // end of the sealed value are all tried.
    for (int i = 0; i < sealed.size(); i += 7) {
        ZemvoUser probe;
        // The probe carries jack's hash, so the flipped bit is all that sets it apart from what
        // jack himself can open.
        probe.userIDHash = jack->userIDHash;
        probe.UserIDSec = sealed;
        probe.UserIDSec[i] = char(probe.UserIDSec.at(i) ^ 0x10);
        QVERIFY2(probe.getServerIDHash().isEmpty(), qPrintable(QString::number(i)));
    }
    ZemvoUser probe;
    probe.userIDHash = jack->userIDHash;
    probe.userAlias = jack->userAlias;
    const int last = probe.userAlias.size() - 1;
    // Alters just the last byte, then gives the name field the same bytes, so neither field holds
    // a value that opens.
    probe.userAlias[last] = char(probe.userAlias.at(last) ^ 1);
    probe.userNameSec = probe.userAlias;
    QCOMPARE(probe.getUserID(), QString());
    QCOMPARE(probe.userIDType, -1);
    // jack's own value still opens, so the refusals above come from the altered bytes and not from
    // the session.
    QVERIFY(!jack->getServerIDHash().isEmpty());
}

// What a reader makes of one sealed column of a stored row (empty when the
// value does not open).
enum class Reader { ServerIdHash, SigningKey, AppId, DeviceKey, DeviceSignature };

// Builds both objects from their row ids at each call, so the answer comes from the stored columns
// and not from a listed user that still holds the old value. The device is declared after its user
// and so is destroyed before it.
QByteArray readStored(Reader reader, int userRow, int appRow)
{
    ZemvoUser user(userRow);
    ZemvoApp device(appRow, &user);
    switch (reader) {
    case Reader::ServerIdHash:
        return user.getServerIDHash().toUtf8();
    case Reader::SigningKey:
        return user.signingKey();
    case Reader::AppId:
        return device.appID.toUtf8();
    case Reader::DeviceKey:
        return device.getPubKey2Plain();
    case Reader::DeviceSignature:
        return device.getSigningKeySigPlain();
    }
    return QByteArray();
}

// The key in the text form that the command line takes, got from the test password as sign-in
// would need it.
QString storeKey()
{
    return StoreTest::text(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0));
}

// The bytes of one cell, as Debian's sqlcipher reads them.
QString cellHex(const QString &table, const QString &column, int row)
{
    // Errors are not passed on: an empty result may be an empty cell or a failed call, so a test
    // that relies on the bytes has to check for that.
    return StoreTest::runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
                             QStringLiteral("SELECT hex(%1) FROM %2 WHERE _id = %3;").arg(column, table).arg(row),
                             storeKey())
        .out.trimmed();
}

// With fromOtherRow the value comes from the same column of the source row. Without it, the value
// comes from another column of the target's own row. The two kinds together show that a seal is
// tied to its row and to its column.
void tst_ZemvoUserRows::sealedValuesMovedToAnotherPlaceDoNotOpen_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("fromColumn");
    QTest::addColumn<bool>("fromOtherRow");
    QTest::addColumn<QString>("toColumn");
    QTest::addColumn<int>("reader");
    const QString users = QStringLiteral("Zemvo_User"), apps = QStringLiteral("Zemvo_App");
    QTest::newRow("server id hash of another user") << users << "UserIDSec" << true << "UserIDSec"
                                                    << int(Reader::ServerIdHash);
    QTest::newRow("signing key of another user") << users << "userSigningKey" << true << "userSigningKey"
                                                 << int(Reader::SigningKey);
    QTest::newRow("alias into the server id hash") << users << "userAlias" << false << "UserIDSec"
                                                   << int(Reader::ServerIdHash);
    QTest::newRow("app id of another device") << apps << "appIDSec" << true << "appIDSec" << int(Reader::AppId);
    QTest::newRow("device key into its signature") << apps << "pubKey2" << false << "ecSigningKeySig"
                                                    << int(Reader::DeviceSignature);
    QTest::newRow("device key of another device") << apps << "pubKey2" << true << "pubKey2" << int(Reader::DeviceKey);
}

// A sealed value that another program copies into another row or column of
// the real store does not open there: the reader gets nothing (no crash, no
// wrong value), the moved bytes stay stored as they are, and the value
// still opens where it was sealed.
void tst_ZemvoUserRows::sealedValuesMovedToAnotherPlaceDoNotOpen()
{
    QFETCH(QString, table);
    QFETCH(QString, fromColumn);
    QFETCH(bool, fromOtherRow);
    QFETCH(QString, toColumn);
    QFETCH(int, reader);
    // Makes names that differ for each data row, such as "src-app-id-of-another-device".
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    ZemvoUser *source = storedUser(QStringLiteral("src-") + tag);
    ZemvoUser *target = storedUser(QStringLiteral("dst-") + tag);
    QVERIFY(source && target);
    source->setSigningKey("source key", true);
    target->setSigningKey("target key", true);
    ZemvoApp *sourceDevice = deviceFor(source, QStringLiteral("src-phone-") + tag, ZemvoApp::Active);
    ZemvoApp *targetDevice = deviceFor(target, QStringLiteral("dst-phone-") + tag, ZemvoApp::Active);
    QVERIFY(sourceDevice && targetDevice);
    // Each value is sealed to its own device and column, so it opens in place. Without that, the
    // refusal after the move would prove nothing.
    sourceDevice->pubKey2 = ZemvoSessionSeal::sealBytes(sourceDevice->sealSite(QStringLiteral("pubKey2")), "src pk2");
    targetDevice->pubKey2 = ZemvoSessionSeal::sealBytes(targetDevice->sealSite(QStringLiteral("pubKey2")), "dst pk2");
    sourceDevice->ecSigningKeySig =
        ZemvoSessionSeal::sealBytes(sourceDevice->sealSite(QStringLiteral("ecSigningKeySig")), "src sig");
    targetDevice->ecSigningKeySig =
        ZemvoSessionSeal::sealBytes(targetDevice->sealSite(QStringLiteral("ecSigningKeySig")), "dst sig");
    // The new values must be in the file before the other program copies them. Save() is not
    // checked, since it returns false for an update that went well.
    for (ZemvoDBObject *row : {static_cast<ZemvoDBObject *>(sourceDevice), static_cast<ZemvoDBObject *>(targetDevice)}) {
        row->setModified(true);
        row->Save();
    }

    const bool users = table == QLatin1String("Zemvo_User");
    // For "alias into the server id hash" both rows are the target user, and the bytes go from
    // userAlias to UserIDSec. For "app id of another device" they go from the source device's row
    // to the target's.
    const int fromRow = users ? (fromOtherRow ? source->id() : target->id())
                              : (fromOtherRow ? sourceDevice->id() : targetDevice->id());
    const int toRow = users ? target->id() : targetDevice->id();
    const Reader read = Reader(reader);
    const QByteArray before = readStored(read, target->id(), targetDevice->id());
    // The target opens before the move, so an empty answer afterwards is due to the moved bytes.
    QVERIFY(!before.isEmpty());

    const StoreTest::CliResult moved = StoreTest::runCli(
        QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
        QStringLiteral("UPDATE %1 SET %2 = (SELECT %3 FROM %1 WHERE _id = %4) WHERE _id = %5;")
            .arg(table, toColumn, fromColumn)
            .arg(fromRow)
            .arg(toRow),
        storeKey());
    QVERIFY2(moved.exitCode == 0 && moved.err.isEmpty(), qPrintable(moved.err));
    const QString movedHex = cellHex(table, fromColumn, fromRow);
    QVERIFY(!movedHex.isEmpty());
    // Proves that the copy took place; otherwise the reader could still be looking at the old
    // value.
    QCOMPARE(cellHex(table, toColumn, toRow), movedHex);

    QCOMPARE(readStored(read, target->id(), targetDevice->id()), QByteArray());
    QCOMPARE(cellHex(table, toColumn, toRow), movedHex); // left as it was
    // Checked for moves between rows, where the source's row is the place the value was sealed
    // for.
    if (fromOtherRow)
        QCOMPARE(readStored(read, source->id(), sourceDevice->id()).isEmpty(), false);
}

// The types are 0 for a name, 1 for an email address and -1 for text that is neither. An id ending
// in @zemvo counts as a name in spite of its @, provided the part before it is a good name.
void tst_ZemvoUserRows::userIdTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::newRow("name@zemvo") << "ab@zemvo" << 0;
    QTest::newRow("bad name@zemvo") << "-a@zemvo" << -1;
    QTest::newRow("short") << "abc" << -1;
    QTest::newRow("long") << QString(51, QLatin1Char('a')) << -1;
    QTest::newRow("email") << "ann@example.com" << 1;
    QTest::newRow("name") << "ann.lee" << 0;
}

void tst_ZemvoUserRows::userIdTypes()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QCOMPARE(ZemvoUser::userIDTypeOf(text), type);
}

namespace {

// Hands back only errors, so an empty string means success. What a query prints is dropped, which
// makes this fit for changes and not for reading.
QString sqlOnStore(const QString &sql)
{
    const StoreTest::CliResult result =
        StoreTest::runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(), sql, storeKey());
    return result.exitCode == 0 ? result.err : QStringLiteral("exit %1: %2").arg(result.exitCode).arg(result.err);
}

// In upper case, as hex() of SQLite writes it, so that the text can be searched for in what
// cellHex() returns.
QString hexOf(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

} // namespace

// Names and a shared location identify a person: the file holds them only
// sealed to their row, a plain value left by an older version is sealed at
// the next save, and a seal that does not open is kept, never blanked.
void tst_ZemvoUserRows::personalColumnsAreStoredSealed()
{
    ZemvoUser *lee = storedUser(QStringLiteral("lee@example.com"));
    ZemvoUser *other = storedUser(QStringLiteral("other@example.com"));
    QVERIFY(lee && other);
    const QString table = QStringLiteral("Zemvo_User");
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("firstName"), QStringLiteral("Leonora")},
        {QStringLiteral("middleName"), QStringLiteral("Quincey")},
        {QStringLiteral("lastName"), QStringLiteral("Vandermeer")},
        {QStringLiteral("userCustomName"), QStringLiteral("Lee from accounts")},
        {QStringLiteral("locationShareLatitude"), QStringLiteral("51.507351")},
        {QStringLiteral("locationShareLongitude"), QStringLiteral("-0.127758")},
    };
    lee->firstName = values[0].second;
    lee->middleName = values[1].second;
    lee->lastName = values[2].second;
    lee->userCustomName = values[3].second;
    lee->locationShareLatitude = values[4].second.toDouble();
    lee->locationShareLongitude = values[5].second.toDouble();
    lee->setModified(true);
    lee->Save();
    // This name must be sealed in the other row first, since it is copied into lee's row further
    // down.
    other->firstName = QStringLiteral("Othello");
    other->setModified(true);
    other->Save();

    for (const auto &[column, plain] : values) {
        // The cell has to hold something and must not contain the plain bytes. "Leonora" would
        // show up as 4C656F6E6F7261.
        const QString stored = cellHex(table, column, lee->id());
        QVERIFY2(!stored.isEmpty() && !stored.contains(hexOf(plain)), qPrintable(column));
    }
    {
        ZemvoUser reloaded(lee->id());
        QCOMPARE(reloaded.firstName, values[0].second);
        QCOMPARE(reloaded.middleName, values[1].second);
        QCOMPARE(reloaded.lastName, values[2].second);
        QCOMPARE(reloaded.userCustomName, values[3].second);
        QCOMPARE(reloaded.locationShareLatitude, values[4].second.toDouble());
        QCOMPARE(reloaded.locationShareLongitude, values[5].second.toDouble());
    }

    // An older version's plain name opens as it is and is sealed on save.
    QCOMPARE(sqlOnStore(QStringLiteral("UPDATE Zemvo_User SET lastName = 'Oldstyle' WHERE _id = %1;").arg(lee->id())),
             QString());
    {
        // From here on the row is changed through fresh objects. The listed lee still holds the
        // first set of names, and saving it would put them back.
        ZemvoUser reloaded(lee->id());
        QCOMPARE(reloaded.lastName, QStringLiteral("Oldstyle"));
        // Nothing in the object was changed, so without the flag Save() would have nothing to
        // write and the plain name would stay in the file.
        reloaded.setModified(true);
        reloaded.Save();
    }
    QVERIFY(!cellHex(table, QStringLiteral("lastName"), lee->id()).contains(hexOf(QStringLiteral("Oldstyle"))));
    QCOMPARE(ZemvoUser(lee->id()).lastName, QStringLiteral("Oldstyle"));

    // Another row's sealed name does not open here, and saving the row
    // writes the stored bytes back rather than an empty name.
    QCOMPARE(sqlOnStore(QStringLiteral("UPDATE Zemvo_User SET firstName = (SELECT firstName FROM Zemvo_User "
                                       "WHERE _id = %1) WHERE _id = %2;")
                            .arg(other->id())
                            .arg(lee->id())),
             QString());
    // The bytes as they stand after the copy, to be compared with those after the save.
    const QString moved = cellHex(table, QStringLiteral("firstName"), lee->id());
    {
        ZemvoUser reloaded(lee->id());
        QCOMPARE(reloaded.firstName, QString());
        // A change to another field gives the save a real reason, as when a user stars a contact
        // whose name cannot be opened.
        reloaded.isStarred = true;
        reloaded.setModified(true);
        reloaded.Save();
    }
    QCOMPARE(cellHex(table, QStringLiteral("firstName"), lee->id()), moved);
    // Copying took nothing from the other row: its name still opens there.
    QCOMPARE(ZemvoUser(other->id()).firstName, QStringLiteral("Othello"));
}

void tst_ZemvoUserRows::namesAndPictures()
{
    ZemvoUser *kim = storedUser(QStringLiteral("AnnC7"));
    kim->firstName = QStringLiteral("Ann");
    kim->middleName = QStringLiteral("Beth");
    kim->lastName = QStringLiteral("Van Cole");
    // The middle name is cut to its initial, while a last name of two words is kept whole.
    QCOMPARE(kim->getFullName(), QStringLiteral("Ann B. Van Cole"));
    // The first form is the user id in lower case. The second joins first and last name without
    // the space and leaves out the middle name.
    QCOMPARE(kim->getMentionNames(), QStringList({QStringLiteral("@annc7"), QStringLiteral("@AnnVanCole")}));
    QCOMPARE(kim->getCompactName(), QStringLiteral("AnnVanCole"));
    // False, because there is no picture to remove yet. The same call below returns true, as by
    // then there is one.
    QVERIFY(!kim->clearUserImage());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    kim->setUserImage(&picture);
    QVERIFY(kim->imageChanged);
    // loadUserImage() gives the stored bytes, still sealed; getUserImage() opens and decodes them,
    // which the size check confirms.
    QByteArray stored = kim->loadUserImage();
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains("JFIF")); // sealed, not plain JPEG
    QCOMPARE(kim->getUserImage().size(), QSize(8, 8));
    QVERIFY(kim->clearUserImage());
    QVERIFY(kim->getUserImage().isNull());
}

void tst_ZemvoUserRows::blockAndStarExcludeEachOther()
{
    ZemvoUser *lee = storedUser(QStringLiteral("lee"));
    QSignalSpy changed(&ZemvoUserList::instance(), &ZemvoNotifyList::changedItem);
    lee->setStarred(true);
    lee->setBlocked(true);
    QVERIFY(lee->isBlocked && !lee->isStarred);
    lee->setStarred(true);
    QVERIFY(lee->isStarred && !lee->isBlocked);
    // One signal for each of the three calls, even where blocking also takes the star away.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(ZemvoUser(lee->id()).isStarred, true);
    // Without an alias nothing changes, but the contact list counts as changed.
    ZemvoUser bare;
    bare.userIDHash = QStringLiteral("bare");
    bare.userIDDecoded = true;
    m_environment.marks = 0;
    bare.setBlocked(true);
    QVERIFY(!bare.isBlocked);
    // False tells the caller that nothing was changed, and the flag stays as it was.
    QVERIFY(!bare.setInactive(true, true));
    QVERIFY(!bare.isInactiveFlag);
    // One mark for the two calls together, although neither flag was set.
    QCOMPARE(m_environment.marks, 1);
    // Verified with apps twice: the second call touches nothing.
    lee->setVerifiedWithApps();
    lee->Verified = ZemvoUser::StateVerified;
    // Drops the signals of the first call, so that the zero below speaks for the second alone.
    changed.clear();
    lee->setVerifiedWithApps();
    QCOMPARE(changed.count(), 0);
}

// Run in a child process by sealedRowIsReadByAnotherProcess.
static int childReadsRow()
{
    // Set before sign-in, so that the child opens the parent's store and not one in a directory of
    // its own.
    StoreTest::useDataDirectory(qEnvironmentVariable("ZEMVO_ROW_DIR"));
    // The 2 becomes the exit code through main(). The parent notices because the ROW line is not
    // printed.
    if (!RowTest::signIn())
        return 2;
    ZemvoUser user(qEnvironmentVariableIntValue("ZEMVO_ROW_CHILD"));
    std::printf("ROW=%s verified=%d devices=%d\n", qPrintable(user.getUserID()), user.Verified, int(user.apps.size()));
    RowTest::signOut();
    return 0;
}

// The first asks after sign-in come from several workers at once; each must
// get the one listed self user, never a second object of its own.
void tst_ZemvoUserRows::selfUserIsMadeOnceWhenThreadsAskAtOnce()
{
    ZemvoUser *before = getSelfUser();
    QVERIFY(before);
    const QString hash = before->userIDHash;
    // The old object has to leave the list and the cache below has to be emptied, or getSelfUser()
    // would simply hand it out again and nothing would be made.
    QCOMPARE(static_cast<ZemvoUser *>(ZemvoUserList::instance().removeItem(hash)), before);
    selfUserCache = nullptr;

    constexpr int threads = 8;
    std::atomic<int> waiting{threads};
    // Sized in advance with a slot for each worker, so they write side by side without a lock. The
    // slots are read after wait() has returned for all of them.
    std::vector<ZemvoUser *> seen(threads, nullptr);
    std::vector<std::unique_ptr<QThread>> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back(QThread::create([&, i] {
            waiting.fetch_sub(1);
            // Each worker lowers the number and spins until it reaches 0, so the eight calls start
            // as close together as possible.
            while (waiting.load() > 0) {
            }
            seen[size_t(i)] = getSelfUser();
        }));
        workers.back()->start();
    }
    for (auto &worker : workers)
        QVERIFY(worker->wait(30000));

    ZemvoUser *self = getSelfUser();
    // A new object must have been made. The comparison with the old one works because that one
    // still exists, so its address cannot have been used again.
    QVERIFY(self && self != before);
    QCOMPARE(static_cast<ZemvoUser *>(ZemvoUserList::instance().getItem(hash)), self);
    for (ZemvoUser *user : seen)
        QCOMPARE(user, self);
    // Removed from the list above, the old object is no longer cleared with it and has to be
    // released here, or cleanup() would find its live objects.
    ZemvoDBObject::deferredDelete(before);
}


// Listed like stored users, each run its own; the store never sees them.
void tst_ZemvoUserRows::capacityTestUsersAreListedButNeverStored()
{
    // Users of earlier tests are listed and stored already, so both numbers are taken first and
    // compared as differences.
    const int listed = ZemvoUserList::instance().count();
    const QString rows = QStringLiteral("SELECT count(*) FROM %1").arg(ZemvoDBNames::Zemvo_User);
    QSqlQuery before = ZemvoDBAdapter::execQuery(rows);
    QVERIFY(before.next());
    const int stored = before.value(0).toInt();
    // Runs of 3, 2 and 0 make 5 new users, so the second run adds to the first and does not
    // replace it.
    QCOMPARE(generateTestUsers(3), 3);
    QCOMPARE(generateTestUsers(2), 2);
    QCOMPARE(generateTestUsers(0), 0);
    QCOMPARE(ZemvoUserList::instance().count(), listed + 5);
    int temporary = 0;
    for (ZemvoDBObject *item : ZemvoUserList::instance().lockAndGetItems(true)) {
        auto *user = dynamic_cast<ZemvoUser *>(item);
        // The list also holds the ordinary users. Both the flag and the prefix must fit, so that
        // none of those is counted or saved here.
        if (user && user->isTemporary && user->getUserID().startsWith(QLatin1String("capacity-"))) {
            ++temporary;
            user->Save(); // writes nothing
            // The id stays -1 after Save(), so no row was made for this user; the count of rows at
            // the end confirms it for the table.
            QCOMPARE(user->id(), -1);
        }
    }
    QCOMPARE(temporary, 5);
    QSqlQuery after = ZemvoDBAdapter::execQuery(rows);
    QVERIFY(after.next());
    QCOMPARE(after.value(0).toInt(), stored);
}

// Written out because the program has two roles. The argument is looked at before qExec() gets it,
// since Qt Test would take it for the name of a test function. The application object comes first,
// as the parent asks it for the path of the program to start as a child.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "childReadsRow")
        return childReadsRow();
    tst_ZemvoUserRows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zemvouserrows.moc"
