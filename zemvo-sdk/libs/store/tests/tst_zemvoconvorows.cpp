// Conversation rows over a real SQLCipher store and a real core session:
// rooms, groups and one-to-one conversations written, read back by another
// process, repaired while loading, deleted with every row they own;
// members, moderators and member keys; the sealed name; the vault and the
// calls.
#include "ConvoTestSupport.h"

#include "ZemvoCallContent.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUserList.h"

#include "FileVault.pb.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace ZemvoCore;
using ConvoTest::scalar;

namespace {

// QCOMPARE is a macro, and the preprocessor would split a bare braced list at its commas. The
// parentheses of this call keep the list together as one argument. The pointers are copied; the
// users stay owned elsewhere.
QList<ZemvoUser *> users(std::initializer_list<ZemvoUser *> list)
{
    return QList<ZemvoUser *>(list);
}

// Table and column names are pasted into the statement because SQL can bind values but not
// identifiers, so pass fixed names here. The value itself is bound.
int rowsOf(const QString &table, const QString &column, int value)
{
    return int(scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {value}));
}

// A serialised call-start body as the call manager writes it.
QByteArray callStartBody(const QString &vGroupID, const QString &eventID, const QString &invite = QString())
{
    // With the default empty invite the body stands for a real call start.
    // lastActiveCallWithinADay passes an invite ID to build a body that must not be taken for one.
    MessageBody body;
    ZemvoCallInfo info;
    info.eventID = eventID;
    info.vGroupID = vGroupID;
    info.domain = QStringLiteral("calls.example.net");
    info.inviteMsgId = invite;
    ZemvoCallContent::write(body, QStringLiteral("ann"), {QStringLiteral("bob")}, info);
    std::string bytes;
    body.SerializeToString(&bytes);
    return QByteArray::fromStdString(bytes);
}

// Builds vault contents with one file entry per guid and nothing but the guid set. An empty list
// sets no field, which protobuf serialises to zero bytes.
QByteArray vaultData(const QStringList &guids)
{
    FileVault vault;
    for (const QString &guid : guids)
        vault.add_files()->mutable_filemetadata()->set_guid(guid.toStdString());
    std::string bytes;
    vault.SerializeToString(&bytes);
    return QByteArray::fromStdString(bytes);
}

} // namespace

// QtTest runs the slots in declaration order on one object, with init before each test and each
// data row. The tests share one store, one signed-in session and the global conversation list, so
// rows from earlier tests are still present in later ones. Give each new conversation its own
// vGroupID, because a second one under a stored ID is refused. Tests that call reload end the life
// of the conversation and user objects made before it.
class tst_ZemvoConvoRows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void conversationsSurviveAProcessRestart();
    void createdDestructTime_data();
    void createdDestructTime();
    void nonPersistentConversationIsStoredOnce();
    void saveInsertsOnceThenUpdates();
    void pendingNotifications_data();
    void pendingNotifications();
    void loadRepairsStoredRows();
    void lookUpLeavesNoReadOpen();
    void membersAndModerators();
    void moderatorsMatchByServerHash();
    void memberKeysRetryAndReport();
    void memberKeysReadWhileAnotherThreadChangesThem();
    void nameThatCannotBeDecryptedIsKept();
    void nameMovedToAnotherConversationDoesNotOpen();
    void setNameSavesOnlyOnChange();
    void deletionLeavesNoRowOfItsOwn_data();
    void deletionLeavesNoRowOfItsOwn();
    void vaultKeepsItsDomainAndStaysDirtyOnFailure();
    void lastActiveCallWithinADay_data();
    void lastActiveCallWithinADay();
    void callRecords();
    void namesMentionsAndRoomState();

private:
    ZemvoConvo *room(const QString &vGroupID, const QString &name, const QList<ZemvoUser *> &members);
    void reload();

    // Holds the store for the whole run and is removed with the test object. The child process
    // opens the same directory by its path.
    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    // Borrowed from the signed-in session. A sign-out destroys these objects, so reload fetches
    // the three pointers again; a copy kept across reload would dangle.
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_cat = nullptr;
    ZemvoUser *m_dan = nullptr;
    // Guids whose local copies were reported as removed, in order of arrival. The removedCopies
    // hook appends to it and init empties it, so a test sees the removals of its own data row.
    QStringList m_removedFiles;
};

void tst_ZemvoConvoRows::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The directory has to be set before createStore and signIn, which work on the store kept
    // there.
    StoreTest::useDataDirectory(m_dir.path());
    // No session is opened when the child variable is set. cleanupTestCase tests the same
    // variable, since it would otherwise sign out of a session that was not started.
    if (qEnvironmentVariableIsSet("ZEMVO_CONVO_CHILD"))
        return;
    m_environment = new EnvironmentMgr(ZemvoEditionEnterprise, true);
    // 604800 is seven days in seconds (7 * 86400). createdDestructTime expects exactly this number
    // for a time below the minimum, so change both together.
    m_environment->setMaxMessageTTL(604800);
    m_environment->setMaxMessageBOR(0);
    ConvoTest::installHooks(m_environment);
    // The lambda holds this test object, while ConvoTest::environment() is shared state.
    // cleanupTestCase therefore sets the hook back to nullptr before the object goes.
    ConvoTest::environment().removedCopies = [this](const QString &guid) { m_removedFiles << guid; };
    QVERIFY(RowTest::createStore(RowTest::generateAccount(QStringLiteral("ann"))));
    QVERIFY(RowTest::signIn());
    QVERIFY(getSelfUser());
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_cat = ConvoTest::user(QStringLiteral("cat"));
    m_dan = ConvoTest::user(QStringLiteral("dan"));
    QVERIFY(m_bob && m_cat && m_dan);
}

void tst_ZemvoConvoRows::init()
{
    // QSKIP in init skips the test function that would follow, so with the child variable set no
    // test body touches the users left null by initTestCase.
    if (qEnvironmentVariableIsSet("ZEMVO_CONVO_CHILD"))
        QSKIP("child run");
    m_removedFiles.clear();
}

void tst_ZemvoConvoRows::cleanup()
{
}

void tst_ZemvoConvoRows::cleanupTestCase()
{
    if (qEnvironmentVariableIsSet("ZEMVO_CONVO_CHILD"))
        return;
    // Signing out comes first, while the hooks and the environment still exist. The empty list
    // afterwards shows that the conversations left by the tests were released with the session.
    // The environment is deleted last, because the hooks were installed with its address.
    RowTest::signOut();
    QCOMPARE(ZemvoConvoList::instance().count(), 0);
    ConvoTest::removeHooks();
    ConvoTest::environment().removedCopies = nullptr;
    delete m_environment;
}

// Makes a stored room that the signed-in user moderates, which also sets masterOfRoom. Callers do
// not delete the result: it belongs to the session and goes at sign-out.
ZemvoConvo *tst_ZemvoConvoRows::room(const QString &vGroupID, const QString &name, const QList<ZemvoUser *> &members)
{
    // The arguments after the members are destructTime, convoType, persistence and bor. The
    // restart test shows this for S-restart, which comes back as ttl=3600, type=1 and bor=0.
    auto *convo = new ZemvoConvo(vGroupID, name, members, 3600, ZemvoConvo::Room, true, 0, true);
    convo->addModerator(getSelfUser(), false);
    convo->Save();
    return convo;
}

// Closes the store (every row object goes) and signs in again, as the next
// start of the program does.
void tst_ZemvoConvoRows::reload()
{
    // The order matters. Signing out empties the list, and loadAllConvos loads nothing while
    // conversations are listed. Users are loaded before conversations so that member and moderator
    // rows can be matched to user objects. The member pointers are renewed in between, because the
    // old objects went with the sign-out.
    RowTest::signOut();
    QVERIFY(RowTest::signIn());
    loadAllUsers(false);
    m_bob = getUserWithUserID(QStringLiteral("bob"));
    m_cat = getUserWithUserID(QStringLiteral("cat"));
    m_dan = getUserWithUserID(QStringLiteral("dan"));
    QVERIFY(m_bob && m_cat && m_dan);
    ZemvoConvo::loadAllConvos(true, false);
}

// One conversation of each type gets settings that differ from the others, then a second process
// reads the same store while this one is still signed in. Nothing held in memory here can reach
// that process, so its output shows what was really written.
void tst_ZemvoConvoRows::conversationsSurviveAProcessRestart()
{
    ZemvoConvo *r = room(QStringLiteral("S-restart"), QStringLiteral("Planning"), users({m_bob, m_cat}));
    r->roomPurpose = QStringLiteral("quarterly plans");
    r->addModerator(m_bob, false);
    r->setPinned(true);
    r->setVGroupTag(QStringLiteral("Planning"));
    // Only bob's key is set, yet the child must report keys=2: loading makes a key entry for each
    // stored member row, and cat has one too. The moderator count is also 2, the signed-in user
    // from room() plus bob.
    r->updateMemberSigningKey(m_bob, "bob key");
    r->setFileVault(ZemvoVaultRef{QStringLiteral("vault-guid"), QStringLiteral("files.example.net"), "k",
                                  QStringLiteral("h"), vaultData({}), 5, true});
    auto *group = new ZemvoConvo(QStringLiteral("G-restart"), QString(), users({m_cat, m_dan}), 600,
                                 ZemvoConvo::Group, true, 30, false);
    group->setNotifyMe(true);
    auto *direct = new ZemvoConvo(QStringLiteral("restart-1to1"), QString(), users({m_dan}), 120,
                                  ZemvoConvo::OneToOne, true, 0, false);
    // An ID above zero means the constructor inserted the row. A refused insert leaves -1, as
    // saveInsertsOnceThenUpdates shows.
    QVERIFY(r->id() > 0 && group->id() > 0 && direct->id() > 0);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The command-line argument selects the child branch in main, and ZEMVO_CONVO_DIR tells it
    // which store to open.
    env.insert(QStringLiteral("ZEMVO_CONVO_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZEMVO_CONVO_DIR"), m_dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childLoadsConvos")});
    // Waiting for the end, for up to a minute, makes the output complete before it is read. A
    // child that hangs fails here instead of blocking the run.
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("S-restart type=1 name=Planning members=bob,cat moderators=2 master=1 "
                                         "ttl=3600 bor=0 flags=2 purpose=quarterly plans keys=2 vault=vault-guid@files.example.net")),
             qPrintable(out));
    // The match stops at "moderators=" and leaves the number open, since loading can change a
    // group's moderators, as loadRepairsStoredRows shows. The rest of the group's line is matched
    // separately below by values that no other conversation in this test has.
    QVERIFY2(out.contains(QStringLiteral("G-restart type=2 name= members=cat,dan moderators=")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ttl=600 bor=30 flags=1")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("restart-1to1 type=0 name= members=dan moderators=0 master=0 ttl=120")),
             qPrintable(out));
}

// The minimum is 60. A value of 59 is replaced by the network maximum 604800 and logged, not
// raised to 60. The last row compares as unsigned 4294967295, which is above the minimum, so it
// passes without a warning and becomes -1 in the signed field.
void tst_ZemvoConvoRows::createdDestructTime_data()
{
    QTest::addColumn<quint32>("given");
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<bool>("warned");
    QTest::newRow("below the minimum takes the network maximum") << quint32(59) << qint32(604800) << true;
    QTest::newRow("the minimum") << quint32(60) << qint32(60) << false;
    QTest::newRow("-1 passes as unsigned") << quint32(0xffffffff) << qint32(-1) << false;
}

void tst_ZemvoConvoRows::createdDestructTime()
{
    QFETCH(quint32, given);
    QFETCH(qint32, stored);
    QFETCH(bool, warned);
    StoreTest::LogCapture::instance().install();
    StoreTest::LogCapture::instance().clear();
    // The time is part of the ID, so the data rows do not collide on one stored vGroupID.
    const QString id = QStringLiteral("ttl-%1").arg(given);
    auto *convo = new ZemvoConvo(id, QString(), users({m_bob}), given, ZemvoConvo::OneToOne, true, 0, false);
    // Qt's default message handler is put back as soon as the constructor has run, so later
    // messages are printed normally. The captured lines stay available for the count at the end.
    qInstallMessageHandler(nullptr);
    QCOMPARE(convo->destructTime, stored);
    QCOMPARE(scalar(QStringLiteral("SELECT destructTime FROM Zemvo_Convo WHERE vGroupID = ?"), {id}), qint64(stored));
    QCOMPARE(StoreTest::LogCapture::instance().count(QStringLiteral("CONVO CREATE WARNING")) > 0, warned);
}

// Without persistence the constructor still inserts the row, because messages and members need an
// ID to refer to, but it sends no list signal. Later changes succeed in memory and leave the row
// alone: destructTime is set to 900 and the column still reads 300.
void tst_ZemvoConvoRows::nonPersistentConversationIsStoredOnce()
{
    ZemvoConvoList &list = ZemvoConvoList::instance();
    QSignalSpy added(&list, &ZemvoNotifyList::addedItem);
    QSignalSpy changed(&list, &ZemvoNotifyList::changedItem);
    auto *convo = new ZemvoConvo(QStringLiteral("G-transient"), QStringLiteral("Temp"), users({m_bob, m_cat}), 300,
                                 ZemvoConvo::Group, false, 0, false);
    QVERIFY(convo->id() > 0);
    QCOMPARE(added.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT destructTime FROM Zemvo_Convo WHERE _id = ?"), {convo->id()}), 300);
    QVERIFY(convo->setDestructTime(900));
    QVERIFY(convo->addModerator(m_dan, false));
    QCOMPARE(scalar(QStringLiteral("SELECT destructTime FROM Zemvo_Convo WHERE _id = ?"), {convo->id()}), 300);
    // dan is now a moderator in memory, while no moderator row exists for this conversation.
    QCOMPARE(rowsOf(QStringLiteral("Zemvo_RoomMaster"), QStringLiteral("room"), convo->id()), 0);
    // Without persistence a member row counts as written.
    QVERIFY(convo->saveConvoUser(m_dan->id(), "k"));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_ConvoUser WHERE convo = ? AND user = ?"),
                    {convo->id(), m_dan->id()}),
             0);
}

void tst_ZemvoConvoRows::saveInsertsOnceThenUpdates()
{
    ZemvoConvoList &list = ZemvoConvoList::instance();
    QSignalSpy added(&list, &ZemvoNotifyList::addedItem);
    auto *convo = new ZemvoConvo(QStringLiteral("save-1to1"), QString(), users({m_cat}), 3600,
                                 ZemvoConvo::OneToOne, true, 0, false);
    QCOMPARE(list.getItem(QStringLiteral("save-1to1")), convo);
    QCOMPARE(added.count(), 1);
    convo->isConvoStarred = true;
    convo->setModified(true);
    // Save returns false for an update even when it writes. The column read next proves that the
    // star was stored, so do not take false for a failure.
    QVERIFY(!convo->Save());
    QCOMPARE(scalar(QStringLiteral("SELECT isConvoStarred FROM Zemvo_Convo WHERE _id = ?"), {convo->id()}), 1);
    QVERIFY(!convo->Save()); // not modified: nothing to write
    // A second conversation under a stored vGroupID is refused and unlisted.
    auto *twin = new ZemvoConvo(QStringLiteral("save-1to1"), QString(), users({m_cat}), 3600,
                                ZemvoConvo::OneToOne, true, 0, false);
    // The refused twin keeps the ID -1 and its modified mark, and the list still leads to the
    // first conversation. The twin is not listed under its vGroupID, so the test has to hand it to
    // deferredDelete itself.
    QCOMPARE(twin->id(), -1);
    QVERIFY(twin->isModified());
    QCOMPARE(list.getItem(QStringLiteral("save-1to1")), convo);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Convo WHERE vGroupID = ?"), {QStringLiteral("save-1to1")}),
             1);
    ZemvoDBObject::deferredDelete(twin);
}

// Expected effect of each owed kind. NotifyAdded signals, asks for a backup and writes;
// NotifyChanged signals and writes but asks for no backup; NotifyBackupOnly raises the backup flag
// without writing the row.
void tst_ZemvoConvoRows::pendingNotifications_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("changed");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("written");
    QTest::newRow("added") << int(ZemvoConvo::NotifyAdded) << 1 << 0 << true << true;
    QTest::newRow("changed") << int(ZemvoConvo::NotifyChanged) << 0 << 1 << false << true;
    QTest::newRow("backup only") << int(ZemvoConvo::NotifyBackupOnly) << 0 << 0 << true << false;
    QTest::newRow("none") << int(ZemvoConvo::NotifyNone) << 0 << 0 << false << false;
}

// The commit worker's owed notification, applied once its batch is stored.
void tst_ZemvoConvoRows::pendingNotifications()
{
    QFETCH(int, kind);
    QFETCH(int, added);
    QFETCH(int, changed);
    QFETCH(bool, backup);
    QFETCH(bool, written);
    // Without persistence the constructor emits nothing, and the star set below stays in memory.
    // The stored column is therefore 0 until the flush, and turns to 1 for the kinds that write.
    auto *convo = new ZemvoConvo(QStringLiteral("pending-%1").arg(kind), QString(), users({m_cat}), 3600,
                                 ZemvoConvo::OneToOne, false, 0, false);
    convo->isConvoStarred = true;
    convo->setModified(true);
    convo->pendingNotifyKind = kind;
    // The flag is shared by all conversations and may still be set from earlier work. It is
    // cleared, and the spies are attached, after the constructor, so what they show comes from the
    // flush.
    ZemvoConvo::convoBackupNeeded = false;
    QSignalSpy addedSpy(&ZemvoConvoList::instance(), &ZemvoNotifyList::addedItem);
    QSignalSpy changedSpy(&ZemvoConvoList::instance(), &ZemvoNotifyList::changedItem);
    ZemvoConvo::flushPendingNotifications();
    QCOMPARE(addedSpy.count(), added);
    QCOMPARE(changedSpy.count(), changed);
    QCOMPARE(ZemvoConvo::convoBackupNeeded.load(), backup);
    // The kind is reset once it has been handled; otherwise the next flush would announce the same
    // conversation again.
    QCOMPARE(convo->pendingNotifyKind, int(ZemvoConvo::NotifyNone));
    QCOMPARE(scalar(QStringLiteral("SELECT isConvoStarred FROM Zemvo_Convo WHERE _id = ?"), {convo->id()}),
             qint64(written ? 1 : 0));
    // A null conversation has to be accepted and ignored.
    ZemvoConvo::saveAndNotify(nullptr);
}

void tst_ZemvoConvoRows::loadRepairsStoredRows()
{
    using ConvoTest::exec;
    // Rows as older versions and broken sign-ins left them.
    QVERIFY(exec(QStringLiteral("INSERT INTO Zemvo_Convo (vGroupID, convoType, bor, lastTimestamp, isSticky, account, "
                                "destructTime) VALUES ('legacy-1to1', 0, -1, 1600000000000, 1, 1, 3600)")));
    QVERIFY(exec(QStringLiteral("INSERT INTO Zemvo_Convo (vGroupID, convoType, bor, account) VALUES (NULL, 1, 0, 1)")));
    // The broken row can be found only by its missing vGroupID. Its ID is kept so that the test
    // can check after the load that both the row and bob's member row under it are gone.
    const qint64 orphanId = scalar(QStringLiteral("SELECT _id FROM Zemvo_Convo WHERE vGroupID IS NULL"));
    QVERIFY(exec(QStringLiteral("INSERT INTO Zemvo_ConvoUser (user, convo) VALUES (?, ?)"), {m_bob->id(), orphanId}));
    auto *g = new ZemvoConvo(QStringLiteral("G-patch"), QString(), users({m_bob, m_cat, m_dan}), 3600,
                             ZemvoConvo::Group, true, 0, false);
    g->updateMemberSigningKey(m_bob, "kb");
    g->updateMemberSigningKey(m_cat, "kc");
    // dan is stored as a moderator but will have no key after the load, while bob and cat have
    // keys but are no moderators. The load has to turn this round.
    g->addModerator(m_dan, false);
    // dan's stored member row has no key entry until the load reads it;
    // drop it so the group has exactly two keyed members.
    QVERIFY(exec(QStringLiteral("DELETE FROM Zemvo_ConvoUser WHERE user = ? AND convo = ?"), {m_dan->id(), g->id()}));
    // From here on g points to a destroyed object, so the group is looked up again by its
    // vGroupID.
    reload();

    ZemvoConvo *legacy = getConvoWithVGroupID(QStringLiteral("legacy-1to1"));
    QVERIFY(legacy);
    QCOMPARE(legacy->bor, 0);
    // The stored 1600000000000 is in milliseconds and comes back multiplied by 1000, in
    // microseconds. The bor of -1 becomes 0, and the queries below check that bor and isSticky
    // were repaired in the row as well as in the object.
    QCOMPARE(legacy->lastTimestamp, Q_INT64_C(1600000000000000));
    QCOMPARE(scalar(QStringLiteral("SELECT bor FROM Zemvo_Convo WHERE _id = ?"), {legacy->id()}), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT isSticky FROM Zemvo_Convo WHERE _id = ?"), {legacy->id()}), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Convo WHERE _id = ?"), {orphanId}), 0);
    QCOMPARE(rowsOf(QStringLiteral("Zemvo_ConvoUser"), QStringLiteral("convo"), int(orphanId)), 0);

    ZemvoConvo *patched = getConvoWithVGroupID(QStringLiteral("G-patch"));
    QVERIFY(patched);
    QSet<ZemvoUser *> moderators;
    for (ZemvoUser *u : patched->membership().moderatorSnapshot())
        moderators << u;
    // A loaded group takes its moderators from the signed-in user plus the members with key
    // entries. dan, the stored moderator without an entry, drops out. The three moderator rows
    // checked below show that the result is written back.
    QCOMPARE(moderators, (QSet<ZemvoUser *>{getSelfUser(), m_bob, m_cat}));
    QVERIFY(patched->masterOfRoom);
    QCOMPARE(rowsOf(QStringLiteral("Zemvo_RoomMaster"), QStringLiteral("room"), patched->id()), 3);
    // A second load while conversations are listed loads nothing.
    const int listed = ZemvoConvoList::instance().count();
    ZemvoConvo::loadAllConvos(true, false);
    QCOMPARE(ZemvoConvoList::instance().count(), listed);
    QCOMPARE(getConvoWithVGroupID(QStringLiteral("G-patch")), patched);
}

// The look-up of a stored conversation keeps its statement between calls;
// it must not keep this thread's read open with it, or what other threads
// store afterwards stays unseen here.
void tst_ZemvoConvoRows::lookUpLeavesNoReadOpen()
{
    using ConvoTest::exec;
    // The row is inserted by plain SQL and so is not in the list; the look-up has to go to the
    // store for it, which prepares and keeps the statement this test is about.
    QVERIFY(exec(QStringLiteral("INSERT INTO Zemvo_Convo (vGroupID, convoType, bor, account) VALUES ('S-stored', 0, 0, 1)")));
    QVERIFY(getConvoWithVGroupID(QStringLiteral("S-stored")));
    bool stored = false;
    std::thread other([&stored] {
        stored = exec(QStringLiteral("INSERT INTO Zemvo_Convo (vGroupID, convoType, bor, account) VALUES ('S-later', 0, 0, 1)"));
        // Database connections belong to threads, so this thread closes its own before it ends;
        // afterwards nobody else could.
        ZemvoDBAdapter::closeThreadDatabase();
    });
    // The join makes the other thread's result safe to read and its insert complete before this
    // thread looks for the row.
    other.join();
    QVERIFY(stored);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Convo WHERE vGroupID = 'S-later'")), 1);
    QVERIFY(getConvoWithVGroupID(QStringLiteral("S-later")));
}

void tst_ZemvoConvoRows::membersAndModerators()
{
    ZemvoConvo *r = room(QStringLiteral("S-members"), QStringLiteral("Members"), users({m_bob}));
    QVERIFY(r->masterOfRoom);
    QVERIFY(r->addMember(m_cat));
    // The return value tells whether the membership changed, so adding cat twice or removing bob
    // twice gives false and leaves the row count as it was.
    QVERIFY(!r->addMember(m_cat));
    QCOMPARE(rowsOf(QStringLiteral("Zemvo_ConvoUser"), QStringLiteral("convo"), r->id()), 2);
    QVERIFY(r->removeUser(m_bob));
    QVERIFY(!r->removeUser(m_bob));
    QCOMPARE(rowsOf(QStringLiteral("Zemvo_ConvoUser"), QStringLiteral("convo"), r->id()), 1);
    QVERIFY(r->isModerator(getSelfUser()->getUserID()));
    QVERIFY(!r->isModerator(QStringLiteral("cat")));
    // An empty list removes every moderator, the signed-in user included. That clears masterOfRoom
    // and the stored moderator rows along with the list.
    r->setModerators({});
    QVERIFY(r->membership().moderatorSnapshot().isEmpty());
    QVERIFY(!r->masterOfRoom);
    QCOMPARE(rowsOf(QStringLiteral("Zemvo_RoomMaster"), QStringLiteral("room"), r->id()), 0);
    // Without moderators a named room is not valid; a group always is.
    QVERIFY(!r->isValid());
    auto *g = new ZemvoConvo(QStringLiteral("G-members"), QString(), users({m_bob}), 3600, ZemvoConvo::Group, true,
                             0, false);
    QVERIFY(g->isValid());
    // A group does not look at its moderator list here: any ID counts, even one that belongs to no
    // user. The key check likewise says yes for dan, who is not a member. In a room both answers
    // depend on the actual entries.
    QVERIFY(g->isModerator(QStringLiteral("anyone at all")));
    QVERIFY(g->hasMemberSigningKey(m_dan));
    QVERIFY(!r->hasMemberSigningKey(m_cat));
    // Removing a user from every conversation leaves the lists alone.
    QVERIFY(ZemvoConvo::removeUserFromConvos(m_cat));
    // The rows of cat are gone from the store, yet the room in memory still lists cat. The two
    // differ until the next load.
    QCOMPARE(rowsOf(QStringLiteral("Zemvo_ConvoUser"), QStringLiteral("user"), m_cat->id()), 0);
    QVERIFY(r->hasMember(m_cat));
}

void tst_ZemvoConvoRows::moderatorsMatchByServerHash()
{
    ZemvoConvo *r = room(QStringLiteral("S-hash"), QStringLiteral("Hash"), users({m_bob, m_cat}));
    r->addModerator(m_bob, false);
    // Another object for bob's row: the same server ID hash keeps bob.
    ZemvoUser bobAgain(m_bob->id());
    // bobAgain is a different object for the same user, so comparing pointers would treat m_bob as
    // missing from the new list and remove him. The comparison by server ID hash keeps him, and
    // the moderator table holds one row for bob, not two.
    r->setModerators({getSelfUser(), &bobAgain});
    QVERIFY(r->membership().moderatorSnapshot().contains(m_bob));
    const QStringList hashes = r->getModeratorHashes();
    QVERIFY(hashes.contains(m_bob->getServerIDHash()));
    QCOMPARE(rowsOf(QStringLiteral("Zemvo_RoomMaster"), QStringLiteral("room"), r->id()), 2);
    {
        // The list may hold the address of the local bobAgain, which must not outlive this
        // function. The write lock guards the direct change to the list, and the inner scope gives
        // it back before setModerators is called again.
        ZemvoWriteLocker hold(r->moderatorsLock);
        r->moderators.removeOne(&bobAgain); // the object goes with this test
    }
    // A list without bob removes him.
    r->setModerators({getSelfUser(), nullptr});
    // The null entry in the new list is skipped and not stored, so exactly the signed-in user
    // remains.
    QCOMPARE(r->membership().moderatorSnapshot(), users({getSelfUser()}));
    QCOMPARE(rowsOf(QStringLiteral("Zemvo_RoomMaster"), QStringLiteral("room"), r->id()), 1);
    QVERIFY(r->masterOfRoom);
}

void tst_ZemvoConvoRows::memberKeysRetryAndReport()
{
    ZemvoConvo *r = room(QStringLiteral("S-keys"), QStringLiteral("Keys"), users({m_bob, m_dan}));
    QList<ZemvoUser *> refreshed;
    QMetaObject::Connection wanted = connect(&ZemvoConvoList::instance(), &ZemvoConvoList::signalMemberKeyWanted, this,
                                             [&refreshed](ZemvoUser *u) { refreshed << u; });
    // A new entry for a user whose own key is unknown asks for its status;
    // a changed key of a known entry does not.
    const QByteArray catKey = m_cat->signingKey();
    // Emptying cat's own key makes it unknown, which is the condition for the signal. The saved
    // key is put back right after the update, because m_cat is shared with the later tests.
    m_cat->holdSigningKey(m_cat->sealedSigningKey(), QByteArray());
    QVERIFY(r->updateMemberSigningKey(m_cat, "cat key"));
    m_cat->holdSigningKey(m_cat->sealedSigningKey(), catKey);
    QVERIFY(r->updateMemberSigningKey(m_dan, "dan key"));
    QCOMPARE(refreshed, users({m_cat}));
    // SQLite never treats text and a blob as equal, so the literal is cast before it is compared
    // with the stored key bytes.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_ConvoUser WHERE convo = ? AND user = ? AND "
                                   "userSigningKey = CAST('dan key' AS BLOB)"),
                    {r->id(), m_dan->id()}),
             1);
    // A member row that cannot be written is reported and stays pending.
    ZemvoUser ghost;
    // This user has hashes but no row in the store, so an entry can be held in memory for it while
    // its member row cannot be written.
    ghost.userIDHash = QStringLiteral("ghost-hash");
    ghost.serverIDHash = QStringLiteral("ghost-server-hash");
    QVERIFY(!r->saveConvoUser(999999, "ghost key"));
    // The update reports success because the entry changed in memory. The failed write shows only
    // in pendingWrite, and in saveMemberSigningKeys returning false.
    QVERIFY(r->updateMemberSigningKey(&ghost, "ghost key"));
    QVERIFY(r->getMemberSigningKeyEntry(&ghost)->pendingWrite);
    QVERIFY(!r->saveMemberSigningKeys(false));
    // The stored key again: nothing new, the pending entry is tried again.
    QVERIFY(r->updateMemberSigningKey(m_dan, "dan key"));
    QVERIFY(r->getMemberSigningKeyEntry(&ghost)->pendingWrite);
    // Dropping the entry removes the one write that cannot succeed, so the next save returns true.
    // It also leaves no entry behind for the local ghost object.
    QVERIFY(r->removeMemberSigningKeyEntry(&ghost));
    QVERIFY(r->saveMemberSigningKeys(false));
    QVERIFY(r->resetMemberSigningKey(m_dan));
    QCOMPARE(scalar(QStringLiteral("SELECT length(userSigningKey) FROM Zemvo_ConvoUser WHERE convo = ? AND user = ?"),
                    {r->id(), m_dan->id()}),
             0);
    // The lambda writes to the local list refreshed by reference. Left connected, a signal in a
    // later test would write to a variable that no longer exists.
    disconnect(wanted);
}

// The commit, send, channel and decoding threads read a room's member keys
// while another thread changes, clears and drops them (a member who leaves):
// a reader sees a whole entry or none, never one being freed (ASan).
void tst_ZemvoConvoRows::memberKeysReadWhileAnotherThreadChangesThem()
{
    ZemvoConvo *r = room(QStringLiteral("S-racing"), QStringLiteral("Racing"), users({m_bob, m_dan}));
    r->setPersist(false); // the list alone, no rows to write
    // Each key is one letter repeated 48 times, so a value mixed from both matches neither and is
    // counted as torn.
    const QByteArray first(48, 'a'), second(48, 'b');
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The keys swap on each round, with bob and dan holding opposite ones. The resets and
        // removals touch bob alone, so dan's entry exists throughout. The last round is i = 3999,
        // which is odd, so dan ends with second, the value checked at the end.
        for (int i = 0; i < 4000; ++i) {
            r->updateMemberSigningKey(m_bob, i % 2 ? first : second);
            r->updateMemberSigningKey(m_dan, i % 2 ? second : first);
            if (i % 3 == 0)
                r->resetMemberSigningKey(m_bob);
            if (i % 5 == 0)
                r->removeMemberSigningKeyEntry(m_bob);
        }
        done = true;
    });
    int whole = 0, torn = 0;
    while (!done) {
        for (ZemvoUser *user : {m_bob, m_dan}) {
            // The entry stays held by this local for the whole check, even if the writer drops it
            // meanwhile. A null result is normal here, since bob's entry is removed every fifth
            // round.
            if (const auto entry = r->getMemberSigningKeyEntry(user)) {
                // An empty key is a valid state left by resetMemberSigningKey, so it counts as
                // whole along with the two known keys.
                const bool known = entry->signingKey.isEmpty() || entry->signingKey == first
                                   || entry->signingKey == second;
                (known && entry->serverIDHash == user->getServerIDHash() ? whole : torn)++;
            }
        }
        // Walks the entire entry list while the writer changes it. The result is not needed; the
        // call itself is what is exercised.
        r->getKeyedMembers();
    }
    writer.join();
    QCOMPARE(torn, 0);
    // Guards against an empty success: if the reader had not seen a single entry, a torn count of
    // zero would prove nothing.
    QVERIFY(whole > 0);
    QCOMPARE(r->getMemberSigningKeyEntry(m_dan)->signingKey, second);
}

void tst_ZemvoConvoRows::nameThatCannotBeDecryptedIsKept()
{
    ZemvoConvo *r = room(QStringLiteral("S-sealed"), QStringLiteral("Sealed"), users({m_bob}));
    const QByteArray damaged = QByteArray("not sealed by this session");
    QVERIFY(ConvoTest::exec(QStringLiteral("UPDATE Zemvo_Convo SET vGroupTagSec = ? WHERE _id = ?"), {damaged, r->id()}));
    // This object is built from the row by its ID, apart from the listed conversation, which still
    // has the good name in memory. The later name and vault tests read the stored state in the
    // same way.
    ZemvoConvo loaded(r->id());
    QVERIFY(loaded.getVGroupTag().isEmpty());
    QVERIFY(loaded.lastTagDecryptFailed());
    QCOMPARE(loaded.vGroupTagSec, damaged);
    // The stored length is still that of the damaged bytes: failing to open the name does not
    // clear or replace what is stored.
    QCOMPARE(ConvoTest::scalar(QStringLiteral("SELECT length(vGroupTagSec) FROM Zemvo_Convo WHERE _id = ?"), {r->id()}),
             qint64(damaged.size()));
}

// Another program copies one room's sealed name into another room of the
// real store: it does not open there (no name, the failure is known), the
// bytes stay stored, and both rooms keep working.
void tst_ZemvoConvoRows::nameMovedToAnotherConversationDoesNotOpen()
{
    ZemvoConvo *north = room(QStringLiteral("S-north"), QStringLiteral("North"), users({m_bob}));
    ZemvoConvo *south = room(QStringLiteral("S-south"), QStringLiteral("South"), users({m_cat}));
    north->setVGroupTag(QStringLiteral("North"));
    south->setVGroupTag(QStringLiteral("South"));
    QVERIFY(!north->vGroupTagSec.isEmpty() && !south->vGroupTagSec.isEmpty());
    // The command-line tool needs the raw key of the encrypted file, so it is derived from the
    // account password first. The copy then happens outside this process, without touching the
    // objects held here.
    const QString key = StoreTest::text(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0));
    const StoreTest::CliResult moved = StoreTest::runCli(
        QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
        QStringLiteral("UPDATE Zemvo_Convo SET vGroupTagSec = (SELECT vGroupTagSec FROM Zemvo_Convo WHERE _id = %1) "
                       "WHERE _id = %2;")
            .arg(north->id())
            .arg(south->id()),
        key);
    QVERIFY2(moved.exitCode == 0 && moved.err.isEmpty(), qPrintable(moved.err));

    // The listed south still holds its own bytes in memory, so a fresh object is needed to meet
    // the foreign ones.
    ZemvoConvo loaded(south->id());
    QCOMPARE(loaded.vGroupTagSec, north->vGroupTagSec);
    QVERIFY(loaded.getVGroupTag().isEmpty());
    QVERIFY(loaded.lastTagDecryptFailed());
    QCOMPARE(loaded.vGroupTagSec, north->vGroupTagSec);
    ZemvoConvo original(north->id());
    QCOMPARE(original.getVGroupTag(), QStringLiteral("North"));
    // Naming the room again replaces the foreign bytes with its own.
    south->setVGroupTag(QStringLiteral("South again"));
    // The renaming was written because the new name differs from "South", which the listed object
    // still had in memory. Setting that same name would have written nothing, as
    // setNameSavesOnlyOnChange shows.
    ZemvoConvo renamed(south->id());
    QCOMPARE(renamed.getVGroupTag(), QStringLiteral("South again"));
}

void tst_ZemvoConvoRows::setNameSavesOnlyOnChange()
{
    ZemvoConvo *r = room(QStringLiteral("S-name"), QStringLiteral("First"), users({m_bob}));
    QSignalSpy changed(&ZemvoConvoList::instance(), &ZemvoNotifyList::changedItem);
    r->setVGroupTag(QStringLiteral("First"));
    QCOMPARE(changed.count(), 0);
    r->setVGroupTag(QStringLiteral("  "));
    // A name of spaces is trimmed to nothing and counts as a change. Clearing empties the sealed
    // bytes too, in memory and in the row, instead of sealing an empty name.
    QCOMPARE(changed.count(), 1);
    QVERIFY(r->vGroupTag.isEmpty() && r->vGroupTagSec.isEmpty());
    QCOMPARE(ConvoTest::scalar(QStringLiteral("SELECT length(vGroupTagSec) FROM Zemvo_Convo WHERE _id = ?"), {r->id()}),
             0);
    r->setVGroupTag(QStringLiteral("Second"));
    ZemvoConvo loaded(r->id());
    QCOMPARE(loaded.getVGroupTag(), QStringLiteral("Second"));
}

void tst_ZemvoConvoRows::deletionLeavesNoRowOfItsOwn_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("locally");
    QTest::newRow("invalid") << int(ZemvoConvo::Room) << 1 << true;
    QTest::newRow("room deleted") << int(ZemvoConvo::Room) << 2 << false;
    QTest::newRow("removed from room") << int(ZemvoConvo::Room) << 3 << false;
    QTest::newRow("left group") << int(ZemvoConvo::Group) << 4 << true;
    QTest::newRow("one-to-one deleted") << int(ZemvoConvo::OneToOne) << 5 << true;
}

void tst_ZemvoConvoRows::deletionLeavesNoRowOfItsOwn()
{
    QFETCH(int, type);
    QFETCH(int, reason);
    QFETCH(bool, locally);
    const QString prefix = QString::fromLatin1(type == ZemvoConvo::Room ? "S" : type == ZemvoConvo::Group ? "G" : "d");
    // Gives a conversation rows in the tables it can own: messages, members, a moderator, a sync
    // event and a vault with two pinned files. It is called twice, so that a deletion that reaches
    // too far shows up as missing rows of the second conversation.
    auto make = [&](const QString &suffix) {
        auto *convo = new ZemvoConvo(prefix + QStringLiteral("-del-%1-%2").arg(reason).arg(suffix), QStringLiteral("Doomed"),
                                     users({m_bob, m_cat}), 3600, type, true, 0, false);
        convo->addModerator(m_bob, false);
        convo->setFileVault(ZemvoVaultRef{suffix + "-guid", "d", "key-" + suffix.toLatin1(), "h",
                                          vaultData({suffix + "-pinned-1", suffix + "-pinned-2"}), 1, true});
        ConvoTest::exec(QStringLiteral("INSERT INTO Zemvo_SyncMsgEvents (convoID, msgID) VALUES (?, ?)"),
                        {convo->id(), suffix + "-event"});
        QList<ConvoTest::Row> rows;
        for (int i = 0; i < 3; ++i)
            rows << ConvoTest::row(suffix + QString::number(i), convo->id(), convo->vGroupID, 1700000000 + i);
        ConvoTest::storeRows(rows);
        return convo;
    };
    ZemvoConvo *doomed = make(QStringLiteral("doomed"));
    ZemvoConvo *kept = make(QStringLiteral("kept"));
    // Taken before the deletion, because the row counts afterwards need it as their key.
    const int id = doomed->id();
    QSignalSpy deleted(&ZemvoConvoList::instance(), &ZemvoNotifyList::deletedItem);
    deleteConvoEverywhere(doomed, reason, locally);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(doomed->deleteReason, reason);
    QCOMPARE(doomed->deletedLocally, locally);
    QVERIFY(doomed->isReleased());
    QVERIFY(!getConvoWithVGroupID(doomed->vGroupID));
    const QList<QPair<QString, QString>> owned{{"Zemvo_Message", "convo"},      {"Zemvo_Convo", "_id"},
                                               {"Zemvo_ConvoUser", "convo"},    {"Zemvo_RoomMaster", "room"},
                                               {"Zemvo_SyncMsgEvents", "convoID"}, {"Zemvo_FileVault", "convo"}};
    for (const auto &table : owned) {
        QCOMPARE(rowsOf(table.first, table.second, id), 0);
        // The kept conversation must still have rows in the table; without that, a count of zero
        // for the deleted one could simply mean that nothing was ever stored. One-to-one
        // conversations are excused for moderators and vaults.
        const int left = rowsOf(table.first, table.second, kept->id());
        QVERIFY2(left > 0 || (type == ZemvoConvo::OneToOne && (table.first == "Zemvo_RoomMaster" || table.first == "Zemvo_FileVault")),
                 qPrintable(table.first));
    }
    // Rooms and groups take their pinned files' local copies with them.
    if (type != ZemvoConvo::OneToOne)
        QCOMPARE(m_removedFiles, (QStringList{"doomed-pinned-1", "doomed-pinned-2"}));
    // Nothing is written for a deleted conversation any more.
    doomed->setModified(true);
    QVERIFY(!doomed->Save());
    // The Save above must not insert the conversation anew, even though it was marked as modified.
    QCOMPARE(rowsOf(QStringLiteral("Zemvo_Convo"), QStringLiteral("_id"), id), 0);
}

void tst_ZemvoConvoRows::vaultKeepsItsDomainAndStaysDirtyOnFailure()
{
    ZemvoConvo *r = room(QStringLiteral("S-vault"), QStringLiteral("Vault"), users({m_bob}));
    const ZemvoVaultRef first{QStringLiteral("g1"), QStringLiteral("eu.files.example"), "key1", QStringLiteral("h1"),
                              vaultData({"p1"}), 77, false};
    r->setFileVault(first);
    QVERIFY(!r->vaultDirty);
    ZemvoConvo loaded(r->id());
    QCOMPARE(loaded.vault.domain, QStringLiteral("eu.files.example"));
    QCOMPARE(loaded.vault.guid, QStringLiteral("g1"));
    QCOMPARE(loaded.vault.key, QByteArray("key1"));
    // The contents, the timestamp 77 and the flag do not come back from the store. A loaded vault
    // starts with empty data, a timestamp of 0 and the flag set, although false was given.
    QVERIFY(loaded.vault.data.isEmpty());
    QCOMPARE(loaded.vault.timestamp, quint64(0));
    QVERIFY(loaded.vault.flag);
    // Same upload with other data: nothing is written.
    QSignalSpy changed(&ZemvoConvoList::instance(), &ZemvoNotifyList::changedItem);
    ZemvoVaultRef same = first;
    same.data = "other";
    r->setFileVault(same);
    QCOMPARE(changed.count(), 0);
    // A write that fails keeps the stored reference and the flag.
    QVERIFY(ConvoTest::exec(QStringLiteral("CREATE TRIGGER vault_refuses BEFORE INSERT ON Zemvo_FileVault "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // The trigger aborts the insert of g2. The row for g1 has to survive this, so an old reference
    // may not be lost unless the new one is stored. In memory vaultDirty stays set and marks the
    // write as still owed.
    r->setFileVault(ZemvoVaultRef{QStringLiteral("g2"), QStringLiteral("us.files.example"), "key2",
                                  QStringLiteral("h2"), QByteArray(), 78, true});
    QVERIFY(r->vaultDirty);
    QCOMPARE(ConvoTest::scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_FileVault WHERE convo = ? AND guid = 'g1' "
                                              "AND domain = 'eu.files.example'"),
                               {r->id()}),
             1);
    // A trigger is part of the stored schema and would go on refusing vault writes in the tests
    // that follow.
    QVERIFY(ConvoTest::exec(QStringLiteral("DROP TRIGGER vault_refuses")));
    // Save writes nothing for an unmodified conversation, so the mark is needed to make it try the
    // owed vault write again.
    r->setModified(true);
    r->Save();
    QVERIFY(!r->vaultDirty);
    QCOMPARE(ZemvoConvo(r->id()).vault.domain, QStringLiteral("us.files.example"));
}

void tst_ZemvoConvoRows::lastActiveCallWithinADay_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("active");
    QTest::newRow("a minute old") << qint64(60) << true;
    // A day is 24 * 60 * 60 = 86400 seconds and the limit itself still counts, so 86401 is the
    // first age that is too old.
    QTest::newRow("just within the day") << qint64(86400) << true;
    QTest::newRow("a second too old") << qint64(86401) << false;
}

void tst_ZemvoConvoRows::lastActiveCallWithinADay()
{
    QFETCH(qint64, age);
    QFETCH(bool, active);
    const QString groupID = QStringLiteral("call-%1").arg(age);
    auto *direct = new ZemvoConvo(groupID, QString(), users({m_bob}), 3600, ZemvoConvo::OneToOne, true, 0, false);
    // The start is counted back from ConvoTest::clockNow, so that the ages on both sides of the
    // limit can be hit to the second.
    const qint64 started = ConvoTest::clockNow - age;
    // A stored (read) call start, an invitation and another conversation's
    // call, newest last so the query's first row is the usable one only
    // when the others are older.
    QVERIFY(ConvoTest::storeRows({
        ConvoTest::callRow(groupID + "-invite", direct->id(), groupID, started - 30,
                           callStartBody(groupID, "ev-invite", "some-invite")),
        ConvoTest::callRow(groupID + "-start", direct->id(), groupID, started, callStartBody(groupID, "ev-1"),
                           QStringLiteral("bob-hash")),
    }));
    // Nothing in this test sets currentCall. After the reload it can only come from the stored
    // messages, which the load has to search.
    reload();
    ZemvoConvo *loaded = getConvoWithVGroupID(groupID);
    QVERIFY(loaded);
    QCOMPARE(loaded->currentCall.active, active);
    if (active) {
        QCOMPARE(loaded->currentCall.callId, QStringLiteral("ev-1"));
        QCOMPARE(loaded->currentCall.startMsgId, groupID + "-start");
        QCOMPARE(loaded->currentCall.startedBy, QStringLiteral("bob-hash"));
        QCOMPARE(loaded->currentCall.domain, QStringLiteral("calls.example.net"));
    }
    // Another conversation's call start is never taken by a one-to-one.
    auto *other = new ZemvoConvo(groupID + "-other", QString(), users({m_cat}), 3600, ZemvoConvo::OneToOne, true, 0,
                                 false);
    // The message is ten seconds old and stored under this conversation, so neither its age nor
    // its row rules it out. The vGroupID inside the body, "elsewhere", is what makes
    // loadLastActiveCall refuse it.
    QVERIFY(ConvoTest::storeRows({ConvoTest::callRow(groupID + "-foreign", other->id(), other->vGroupID,
                                                     ConvoTest::clockNow - 10,
                                                     callStartBody(QStringLiteral("elsewhere"), "ev-2"))}));
    QVERIFY(!other->loadLastActiveCall());
}

void tst_ZemvoConvoRows::callRecords()
{
    auto *g = new ZemvoConvo(QStringLiteral("G-calls"), QString(), users({m_bob}), 3600, ZemvoConvo::Group, true, 0,
                             false);
    auto *d = new ZemvoConvo(QStringLiteral("calls-1to1"), QString(), users({m_cat}), 3600, ZemvoConvo::OneToOne, true,
                             0, false);
    QSignalSpy changed(&ZemvoConvoList::instance(), &ZemvoNotifyList::changedItem);
    ZemvoCallRecord call;
    call.callId = QStringLiteral("c1");
    call.vGroupID = g->vGroupID;
    call.domain = QStringLiteral("hub-a");
    // The signal follows a change of state, not the call itself. Storing an inactive record over
    // an inactive one is silent, the switch to active signals once, and repeating the same record
    // adds nothing.
    g->setCallInfo(call, true);
    QCOMPARE(changed.count(), 0); // inactive as before
    call.active = true;
    g->setCallInfo(call, true);
    QCOMPARE(changed.count(), 1);
    g->setCallInfo(call, true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!g->getCallInfoForVGroupID(g->vGroupID)); // the current call is not in the map
    QVERIFY(g->hasCallInfo(QStringLiteral("c1")));
    ZemvoCallRecord side;
    side.callId = QStringLiteral("c2");
    side.vGroupID = QStringLiteral("G-elsewhere");
    side.domain = QStringLiteral("hub-b");
    side.active = true;
    d->setCallInfoForCallId(side);
    g->setCallInfoForCallId(side); // groups report only their current call
    // The result is keyed by the conversation that holds the record, not by the vGroupID inside
    // it. The record found under calls-1to1 therefore names G-elsewhere. The group holds c1 and c2
    // but contributes one value, its current call.
    const QMultiMap<QString, ZemvoCallRecord> active = ZemvoConvo::collectActiveCalls();
    QCOMPARE(active.values(g->vGroupID).size(), 1);
    QCOMPARE(active.value(g->vGroupID).domain, QStringLiteral("hub-a"));
    QCOMPARE(active.values(d->vGroupID).size(), 1);
    QCOMPARE(active.value(d->vGroupID).vGroupID, QStringLiteral("G-elsewhere"));
    QCOMPARE(active.value(d->vGroupID).domain, QStringLiteral("hub-b"));
    d->removeCallInfo(QStringLiteral("c2"));
    QVERIFY(!d->hasCallInfo(QStringLiteral("c2")));
}

void tst_ZemvoConvoRows::namesMentionsAndRoomState()
{
    // The display names sort the other way round from the user IDs, and the group below is given
    // cat first. Sorting by name or keeping the given order would both put Alice in front, so the
    // expected text proves the order by user ID.
    m_bob->firstName = QStringLiteral("Bob");
    m_bob->lastName = QStringLiteral("Brown");
    m_cat->firstName = QStringLiteral("Alice");
    m_cat->lastName = QStringLiteral("Able");
    // Listed by user ID (bob before cat), not by display name.
    auto *g = new ZemvoConvo(QStringLiteral("G-names"), QString(), users({m_cat, m_bob}), 3600, ZemvoConvo::Group,
                             true, 0, false);
    QCOMPARE(createConvoNameForGroup(g), QStringLiteral("Bob Brown, Alice Able"));
    QVERIFY(createConvoNameForGroup(nullptr).isEmpty());
    const QStringList mentions = g->getMentionList();
    QCOMPARE(mentions.first(), QStringLiteral("@all"));
    QVERIFY(mentions.contains(QLatin1Char('@') + getSelfUser()->getUserID()));

    ZemvoConvo *r = room(QStringLiteral("S-state"), QStringLiteral("  Quarterly Review"), users({m_bob}));
    // The hash covers the first five characters of the name, trimmed and in lower case: "
    // Quarterly Review" gives "quart". Trimming has to come before cutting, or the leading spaces
    // would use up two of the five.
    const QByteArray digest = QCryptographicHash::hash("quart", QCryptographicHash::Sha256).toHex();
    QCOMPARE(r->getVGroupTagHash(), QString::fromLatin1(digest));
    QVERIFY(r->computeIdStateKey().size() == 64);
    const QByteArray before = r->computeIdStateKey();
    // The room state ID goes into the key, so the key must change with it. The value "state-1" is
    // also the parent that the checks below compare against.
    r->setCurrentRoomStateId("state-1");
    QVERIFY(r->computeIdStateKey() != before);

    StoreTest::LogCapture &log = StoreTest::LogCapture::instance();
    log.install();
    log.clear();
    // An empty parent is accepted without a log line. A parent equal to the current "state-1" is
    // accepted and logged as confirmed, and "state-0" is refused and logged as a mismatch. The log
    // text shows 4004 as room settings and 4002 as room members, with true for a local edit.
    QVERIFY(r->verifyRoomStateParent(4004, true, QByteArray(), "new"));
    QCOMPARE(log.lines().size(), 0);
    QVERIFY(r->verifyRoomStateParent(4004, false, "state-1", "new"));
    QCOMPARE(log.count(QStringLiteral("ROOM STATE UPDATE CONFIRM (remote edit room settings)")), 1);
    QVERIFY(!r->verifyRoomStateParent(4002, true, "state-0", "new"));
    QCOMPARE(log.count(QStringLiteral("ROOM STATE UPDATE MISMATCH (local edit room members)")), 1);
    // The dump tells a keyed member whose stored key is a moderator's from
    // one whose key was never stored.
    r->addModerator(m_bob, false);
    r->addMember(m_cat);
    r->removeMemberSigningKeyEntry(m_cat);
    // Appending a byte gives dan a key that is stored but equals no moderator's. cat, whose entry
    // was just removed, is the one member reported as not set.
    r->updateMemberSigningKey(m_dan, m_bob->signingKey() + "x");
    r->addMember(m_dan);
    ZemvoConvo::dumpInfo(r, true);
    // Two moderators are dumped, the signed-in user from room() and bob.
    QCOMPARE(log.count(QStringLiteral("MODERATORS INFO: ")), 2);
    QCOMPARE(log.count(QStringLiteral("MemberValidity: NOT SET!")), 1);
    QCOMPARE(log.count(QStringLiteral("MemberValidity: NOT A CURRENT MODERATOR!")), 1);
    QCOMPARE(log.count(QStringLiteral("MESSAGE INFO DUMP")), 1);
    qInstallMessageHandler(nullptr);
}

// Run in a child process by conversationsSurviveAProcessRestart: a new
// process signs in and lists what it finds.
static int childLoadsConvos()
{
    // Has to come before signIn, which opens the store found in this directory. No store is
    // created here: the parent has already written it.
    StoreTest::useDataDirectory(qEnvironmentVariable("ZEMVO_CONVO_DIR"));
    // Lives until the function returns, so signing out and removing the hooks at the end still
    // find it alive.
    EnvironmentMgr environment(ZemvoEditionEnterprise, true);
    ConvoTest::installHooks(&environment);
    if (!RowTest::signIn())
        return 2;
    loadAllUsers(false);
    ZemvoConvo::loadAllConvos(true, false);
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (const QString &key : list.getKeys()) {
        auto *c = dynamic_cast<ZemvoConvo *>(list.getItem(key));
        QStringList names;
        for (ZemvoUser *u : c->membership().memberSnapshot())
            names << u->getUserID();
        // The order of the membership snapshot is not relied on. Sorting gives the fixed text
        // "bob,cat" that the parent looks for.
        names.sort();
        // The parent searches for parts of this line literally, so the names, order and spacing of
        // the fields must change in both places together. A failed sign-in prints no such line,
        // which the parent then reports.
        std::printf("%s type=%d name=%s members=%s moderators=%d master=%d ttl=%d bor=%d flags=%lld purpose=%s "
                    "keys=%d vault=%s@%s\n",
                    qPrintable(c->vGroupID), c->convoType, qPrintable(c->getVGroupTag()), qPrintable(names.join(',')),
                    int(c->membership().moderatorSnapshot().size()), c->masterOfRoom ? 1 : 0, c->destructTime, c->bor,
                    static_cast<long long>(c->convoFlags), qPrintable(c->roomPurpose), int(c->memberKeyEntries.size()),
                    qPrintable(c->vault.guid), qPrintable(c->vault.domain));
    }
    RowTest::signOut();
    ConvoTest::removeHooks();
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The comparison goes through QByteArray because comparing the two C strings directly would
    // compare addresses. This branch has to come before qExec, which would take the argument for
    // the name of a test function and fail to find it.
    if (argc > 1 && QByteArray(argv[1]) == "childLoadsConvos")
        return childLoadsConvos();
    tst_ZemvoConvoRows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zemvoconvorows.moc"
