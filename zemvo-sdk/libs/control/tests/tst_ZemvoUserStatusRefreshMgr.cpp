// The user status refresh manager against the test server over TLS, with a
// real SQLCipher store and a real core session: what a status answer does
// to the user rows, the rooms' member keys and the pending user actions,
// and that a request that failed changes nothing.
#include "NetworkTestServer.h"
#include "RowTestSession.h"
#include "StoreTestSupport.h"
#include "TaskServiceFixture.h"
#include "UserStatusTestSupport.h"

#include "EnvironmentMgr.h"
#include "ZemvoAppContext.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoConvoRecords.h"
#include "ZemvoGetUserStatusContext.h"
#include "TestMessageEnvironment.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRoomMembership.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "ZemvoUserStatusResponse.h"
#include "ZemvoUserValidateUpdate.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace nettest;
using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

namespace {

constexpr qint64 kNow = 10000;

// A pointer argument of a spied signal (the types are registered by name).
template <typename T>
T *pointerArgument(const QVariant &value)
{
    return *static_cast<T *const *>(value.constData());
}

QStringList askedUserIds(const QJsonArray &asked)
{
    QStringList ids;
    for (const QJsonValue &entry : asked)
        ids.append(entry.toObject().value("userId").toString());
    return ids;
}

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The member changes asked of the room manager, one line each.
class Rooms : public ZemvoCore::ZemvoRoomMembership
{
public:
    void reAddVerifiedMember(const QString &vGroupID, const QString &serverIDHash, const QStringList &) override
    {
        calls << "add " + vGroupID + " " + serverIDHash;
    }
    void removeModeratedMember(const QString &vGroupID, const QString &serverIDHash) override
    {
        calls << "remove " + vGroupID + " " + serverIDHash;
    }
    QStringList calls;
};

// An account whose status answers report a key change to `key`.
QJsonObject keyChangeAccount(const QString &userId, const QByteArray &key, bool active = true)
{
    return QJsonObject{{"userId", userId}, {"networkId", "net-1"}, {"isActive", active},
                       {"hasKeyChanged", true}, {"signingKey", base64(key)}};
}

}

class TestZemvoUserStatusRefreshMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void keyChangeInAnAnswer_data();
    void keyChangeInAnAnswer();
    void inactiveMemberOfAModeratedRoomIsPending();
    void failedRequestChangesNothing_data();
    void failedRequestChangesNothing();
    void forcedSingleUserRequestAsksForTheKey();
    void conversationCheckWaitsForTheInterval();
    void removalLeavesOnlyModeratedRooms();
    void memberWithoutVerifiedDevicesFails_data();
    void memberWithoutVerifiedDevicesFails();

private:
    // Runs a status request to its end; the manager applies the answer
    // before the request reports completion.
    bool run(ZemvoGetUserStatusContext &context);
    ZemvoConvo *makeConvo(const QString &vGroupID, int type, const QList<ZemvoUser *> &others, bool moderated);

    QTemporaryDir m_dir;
    NetworkEnvironment m_userEnvironment;
    TaskServiceFixture m_fixture;
    std::unique_ptr<ZemvoUserStatusRefreshMgr> m_manager;
};

void TestZemvoUserStatusRefreshMgr::initTestCase()
{
    StoreTest::useDataDirectory(m_dir.path());
    QVERIFY(RowTest::createStore(RowTest::generateAccount(userId)));
    QVERIFY(RowTest::signIn());
    ZemvoCore::ZemvoUserEnvironment::install(&m_userEnvironment);
    QJsonObject accounts = defaultAccounts();
    QJsonArray list = accounts.value("accounts").toArray();
    list.append(keyChangeAccount("kim@example.org", "kim new key"));
    list.append(keyChangeAccount("lee@example.org", "lee first key"));
    list.append(keyChangeAccount("oli@example.org", "oli new key"));
    list.append(keyChangeAccount("max@example.org", QByteArray()));
    list.append(keyChangeAccount("una@example.org", "una new key"));
    list.append(keyChangeAccount("pat@example.org", "pat new key", false));
    list.append(QJsonObject{{"userId", "ned@example.org"}, {"networkId", "net-1"}, {"isActive", false}});
    list.append(QJsonObject{{"userId", "ray@example.org"}, {"networkId", "net-1"}});
    list.append(QJsonObject{{"userId", "val@example.org"}, {"networkId", "net-1"}});
    list.append(QJsonObject{{"userId", "vic@example.org"}, {"networkId", "net-1"}});
    list.append(QJsonObject{{"userId", "rob@example.org"}, {"networkId", "net-1"}});
    accounts.insert("accounts", list);
    QString why;
    QVERIFY2(m_fixture.start(&why, accounts, true), qPrintable(why));
    TestMessageEnvironment::shared().clock = [] { return kNow; };
    m_manager = std::make_unique<ZemvoUserStatusRefreshMgr>();
    m_manager->setSecureRoomManagerPresent(true);
    QObject::connect(m_fixture.service.get(), &ZemvoTaskService::signalUserStatusAnswered, m_manager.get(),
                     &ZemvoUserStatusRefreshMgr::processUserStatusResponse, Qt::DirectConnection);
}

void TestZemvoUserStatusRefreshMgr::cleanupTestCase()
{
    TestMessageEnvironment::shared().clock = nullptr;
    m_manager.reset();
    m_fixture.stop();
    ZemvoCore::ZemvoUserEnvironment::install(nullptr);
    RowTest::signOut();
}

void TestZemvoUserStatusRefreshMgr::init()
{
    m_manager->clearResponses();
    m_manager->setSecureRoomManagerPresent(true);
    QVERIFY(m_fixture.server->reset());
    // The signed-in user's own check is fresh unless a test says otherwise.
    ZemvoCore::getSelfUser()->profileRefreshTime = kNow;
    TestMessageEnvironment::shared().clock = [] { return kNow; };
}

bool TestZemvoUserStatusRefreshMgr::run(ZemvoGetUserStatusContext &context)
{
    QSignalSpy done(&context, &ZemvoGetUserStatusContext::signalRequestCompleted);
    m_fixture.service->makeRequest(&context, false, -1);
    return waitForCount(done, 1);
}

// Rows are listed once stored; closing the store releases them.
ZemvoConvo *TestZemvoUserStatusRefreshMgr::makeConvo(const QString &vGroupID, int type,
                                                     const QList<ZemvoUser *> &others, bool moderated)
{
    ZemvoUser *self = ZemvoCore::getSelfUser();
    auto *convo = new ZemvoConvo(vGroupID, vGroupID, QList<ZemvoUser *>{self} + others, 3600, type, true, 0, false);
    if (moderated)
        convo->setModerators({self});
    return convo;
}

// The user had `before` as key; the server now reports its key changed.
void TestZemvoUserStatusRefreshMgr::keyChangeInAnAnswer_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("moderated");
    QTest::addColumn<bool>("roomManager");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("verified");
    QTest::addColumn<bool>("unverifiedAction");
    QTest::addColumn<bool>("signalled");
    const int failed = ZemvoUser::StateKeyChanged;
    const int unchanged = ZemvoUser::StateVerified;
    QTest::newRow("had a key, in a moderated room")
        << "kim@example.org" << QByteArray("kim old key") << true << true << QByteArray("kim new key") << failed << true
        << true;
    QTest::newRow("first key: stored, no action")
        << "lee@example.org" << QByteArray() << true << true << QByteArray("lee first key") << unchanged << false << true;
    QTest::newRow("had a key, no moderated room: no action")
        << "oli@example.org" << QByteArray("oli old key") << false << true << QByteArray("oli new key") << failed
        << false << true;
    QTest::newRow("had a key, no secure room manager: no action")
        << "una@example.org" << QByteArray("una old key") << true << false << QByteArray("una new key") << failed
        << false << true;
    QTest::newRow("empty key in the answer is ignored")
        << "max@example.org" << QByteArray("max old key") << true << true << QByteArray("max old key") << unchanged
        << false << false;
}

void TestZemvoUserStatusRefreshMgr::keyChangeInAnAnswer()
{
    QFETCH(QString, userId);
    QFETCH(QByteArray, before);
    QFETCH(bool, moderated);
    QFETCH(bool, roomManager);
    QFETCH(QByteArray, after);
    QFETCH(int, verified);
    QFETCH(bool, unverifiedAction);
    QFETCH(bool, signalled);
    ZemvoUser *user = userFor(userId);
    QVERIFY(user);
    if (!before.isEmpty())
        user->setSigningKey(before, true);
    user->setVerified(false);
    // A room holding the old key for the user, and a group that already
    // holds the new one.
    ZemvoConvo *room = makeConvo("R-" + userId, ZemvoConvo::Room, {user}, moderated);
    QCOMPARE(room->masterOfRoom, moderated);
    room->updateMemberSigningKey(user, "stale key");
    ZemvoConvo *group = makeConvo("G-" + userId, ZemvoConvo::Group, {user}, false);
    group->updateMemberSigningKey(user, after);

    m_manager->setSecureRoomManagerPresent(roomManager);
    QSignalSpy keyChanged(m_manager.get(), &ZemvoUserStatusRefreshMgr::signalUserKeyChanged);
    ZemvoGetUserStatusContext context({user}, true, 1, true);
    QVERIFY(run(context));
    QCOMPARE(context.apiStatus, 0);

    QCOMPARE(user->signingKey(), after);
    QCOMPARE(user->Verified, verified);
    QCOMPARE(m_manager->hasUnverifiedAction(user), unverifiedAction);
    QCOMPARE(m_manager->hasPendingActionForUser(user), unverifiedAction);
    QCOMPARE(m_manager->hasPendingUserActions(room), unverifiedAction);
    QCOMPARE(m_manager->responsesInConvo(nullptr, ZemvoUserStatusRefreshMgr::UserUnverified).size(),
             unverifiedAction ? 1 : 0);
    QCOMPARE(keyChanged.count(), signalled ? 1 : 0);
    if (signalled)
        QCOMPARE(pointerArgument<ZemvoUser>(keyChanged.first().first()), user);
    // The room's stale entry is emptied for a refresh, the group's right one kept.
    const QByteArray roomKey = signalled ? QByteArray() : QByteArray("stale key");
    QCOMPARE(room->getMemberSigningKeyEntry(user)->signingKey, roomKey);
    QCOMPARE(group->getMemberSigningKeyEntry(user)->signingKey, after);
    // What was stored reads back from the store.
    ZemvoUser stored(user->id());
    QCOMPARE(stored.signingKey(), after);
    QCOMPARE(stored.Verified, verified);
}

// A conversation's check asks for its due members; an inactive member of a
// moderated room then waits for the moderator, and a check within the
// interval asks nothing and only tells of that action. A room the self user
// does not moderate shows nothing.
void TestZemvoUserStatusRefreshMgr::inactiveMemberOfAModeratedRoomIsPending()
{
    ZemvoUser *ned = userFor(QStringLiteral("ned@example.org"));
    QVERIFY(ned);
    ZemvoConvo *room = makeConvo("R-ned", ZemvoConvo::Room, {ned}, true);
    ZemvoConvo *other = makeConvo("R-ned-other", ZemvoConvo::Room, {ned}, false);
    QSignalSpy pending(m_manager.get(), &ZemvoUserStatusRefreshMgr::signalUsersActionsPending);
    ned->profileRefreshTime = 0;
    room->statusRefreshTime = 0;
    m_manager->checkConvoUsers(room->vGroupID);
    QVERIFY(waitForCount(pending, 1));
    QCOMPARE(pointerArgument<ZemvoConvo>(pending.first().first()), room);
    QCOMPARE(m_fixture.server->userStatusRequests().size(), 1);
    QCOMPARE(askedUserIds(m_fixture.server->userStatusRequests().first().toArray()), QStringList{"ned@example.org"});
    QVERIFY(ned->isInactive());
    QCOMPARE(room->statusRefreshTime, kNow);
    QVERIFY(m_manager->hasPendingUserActions(room));
    QVERIFY(!m_manager->hasPendingUserActions(other));
    QVERIFY(m_manager->hasPendingUserActions(nullptr));
    const auto inactive = m_manager->responsesInConvo(room, ZemvoUserStatusRefreshMgr::UserInactive);
    QCOMPARE(inactive.size(), 1);
    QCOMPARE(inactive.first()->user, ned);
    QVERIFY(m_manager->responsesInConvo(room, ZemvoUserStatusRefreshMgr::UserUnverified).isEmpty());
    QVERIFY(m_manager->responsesInConvo(room, 2).isEmpty());

    // Checked again at once: nothing is asked, the action is told of (not
    // for the room the self user does not moderate).
    ned->profileRefreshTime = 0;
    other->statusRefreshTime = kNow;
    pending.clear();
    m_manager->checkConvoUsers(room->vGroupID);
    QCOMPARE(pending.count(), 1);
    m_manager->checkConvoUsers(other->vGroupID);
    QCOMPARE(pending.count(), 1);
    m_manager->checkConvoUsers(QStringLiteral("no such conversation"));
    QCOMPARE(pending.count(), 1);

    // The moderator's removal takes the entry out; the caller owns it.
    std::unique_ptr<ZemvoUserStatusResponse> removed(m_manager->removeUserResponse(ned));
    QVERIFY(removed);
    QVERIFY(!m_manager->hasPendingActionForUser(ned));
    QVERIFY(!m_manager->hasPendingUserActions(nullptr));
    QVERIFY(!m_manager->removeUserResponse(ned));
    QCOMPARE(m_fixture.server->userStatusRequests().size(), 1);
}

// A failed request leaves the rows and the conversation's check time alone;
// an answer that reached the manager still tells of the conversation's
// pending actions, a bare status never reaches it.
void TestZemvoUserStatusRefreshMgr::failedRequestChangesNothing_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<bool>("signalled");
    QTest::newRow("unreadable answer")
        << QJsonObject{{"path", "/getUserStatus.php"}, {"body", "this is not a sealed answer"}} << true;
    QTest::newRow("bare status") << QJsonObject{{"path", "/getUserStatus.php"}, {"apiStatus", 2}} << false;
}

void TestZemvoUserStatusRefreshMgr::failedRequestChangesNothing()
{
    QFETCH(QJsonObject, script);
    QFETCH(bool, signalled);
    ZemvoUser *pat = userFor(QStringLiteral("pat@example.org"));
    ZemvoUser *ned = userFor(QStringLiteral("ned@example.org"));
    QVERIFY(pat && ned);
    pat->setSigningKey("pat old key", true);
    pat->setVerified(false);
    pat->setInactive(false, true);
    const QString vGroupID = QStringLiteral("R-failed-") + QString::fromLatin1(QTest::currentDataTag()).left(3);
    ZemvoConvo *room = makeConvo(vGroupID, ZemvoConvo::Room, {pat, ned}, true);
    // ned's inactive action waits in this room.
    ZemvoGetUserStatusContext seed({ned}, true, 3, false);
    QVERIFY(run(seed));
    QVERIFY(m_manager->hasPendingActionForUser(ned));
    room->statusRefreshTime = 0;
    pat->profileRefreshTime = 0;
    ned->profileRefreshTime = 0;

    QVERIFY(m_fixture.server->script(script));
    QSignalSpy keyChanged(m_manager.get(), &ZemvoUserStatusRefreshMgr::signalUserKeyChanged);
    QSignalSpy pending(m_manager.get(), &ZemvoUserStatusRefreshMgr::signalUsersActionsPending);
    ZemvoGetUserStatusContext context(room, 4);
    QCOMPARE(context.users, (QList<ZemvoUser *>{pat, ned}));
    QVERIFY(run(context));
    QVERIFY(context.apiStatus != 0);
    QCOMPARE(pat->signingKey(), QByteArray("pat old key"));
    QCOMPARE(pat->Verified, int(ZemvoUser::StateVerified));
    QVERIFY(!pat->isInactive());
    QCOMPARE(room->statusRefreshTime, qint64(0));
    QVERIFY(keyChanged.isEmpty());
    QCOMPARE(pending.count(), signalled ? 1 : 0);
    QVERIFY(m_manager->hasPendingActionForUser(ned));
}

// A forced single-user request asks the server for the user's key whatever
// its last refresh, and takes the signed-in user along when its check is due.
void TestZemvoUserStatusRefreshMgr::forcedSingleUserRequestAsksForTheKey()
{
    ZemvoUser *ray = userFor(QStringLiteral("ray@example.org"));
    QVERIFY(ray);
    ray->setSigningKey("ray key", true);
    ray->profileRefreshTime = kNow;
    ZemvoCore::getSelfUser()->profileRefreshTime = 0;
    QTest::ignoreMessage(QtWarningMsg, "USER STATUS REQUEST: ray@example.org, forcing key update");
    m_manager->slotSingleUserStatusRefreshRequest(ray, true);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.server->userStatusRequests().size(), 1, 10000);
    const QJsonArray asked = m_fixture.server->userStatusRequests().first().toArray();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(0).toObject().value("userId").toString(), QStringLiteral("ray@example.org"));
    QCOMPARE(asked.at(0).toObject().value("lastRefreshTime").toInt(), -1);
    QCOMPARE(asked.at(1).toObject().value("userId").toString(), userId);
    // The answer is applied: the refresh time is the clock's.
    QTRY_COMPARE_WITH_TIMEOUT(ZemvoCore::getSelfUser()->profileRefreshTime, kNow, 10000);
    // An unknown user ID asks nothing.
    m_manager->slotSingleUserIdStatusRefreshRequest(QStringLiteral("nobody@example.org"));
    m_manager->slotSingleUserIdStatusRefreshRequest(QStringLiteral("ray@example.org"));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.server->userStatusRequests().size(), 2, 10000);
    const QJsonArray again = m_fixture.server->userStatusRequests().at(1).toArray();
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.at(0).toObject().value("userId").toString(), QStringLiteral("ray@example.org"));
    QCOMPARE(again.at(0).toObject().value("lastRefreshTime").toInt(), int(kNow));
}

// A conversation is checked again only once the interval (1800 s on the
// application clock) has passed since its last check, however often it is
// asked for.
void TestZemvoUserStatusRefreshMgr::conversationCheckWaitsForTheInterval()
{
    static qint64 now;
    now = kNow;
    TestMessageEnvironment::shared().clock = [] { return now; };
    ZemvoUser *ray = userFor(QStringLiteral("ray@example.org"));
    QVERIFY(ray);
    ZemvoConvo *room = makeConvo("R-throttle", ZemvoConvo::Room, {ray}, true);
    ray->profileRefreshTime = 0;
    room->statusRefreshTime = 0;
    m_manager->checkConvoUsers(room->vGroupID);
    QTRY_COMPARE_WITH_TIMEOUT(room->statusRefreshTime, kNow, 10000);
    QCOMPARE(m_fixture.server->userStatusRequests().size(), 1);

    // ray is due again, the conversation is not: nothing is asked until
    // the full interval has passed. Requests are served in order, so a
    // second one would show before the third's answer is applied.
    ray->profileRefreshTime = 0;
    now = kNow + ZemvoConvo::statusRefreshInterval - 1;
    m_manager->checkConvoUsers(room->vGroupID);
    now = kNow + ZemvoConvo::statusRefreshInterval;
    m_manager->checkConvoUsers(room->vGroupID);
    QTRY_COMPARE_WITH_TIMEOUT(room->statusRefreshTime, now, 10000);
    const QJsonArray requests = m_fixture.server->userStatusRequests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(askedUserIds(requests.at(1).toArray()).contains(QStringLiteral("ray@example.org")));
}

// The moderator's remove action edits only the rooms moderated here that
// have the user; groups, other rooms and a missing room manager get nothing.
void TestZemvoUserStatusRefreshMgr::removalLeavesOnlyModeratedRooms()
{
    // rob is in no room of the other cases.
    ZemvoUser *rob = userFor(QStringLiteral("rob@example.org"));
    ZemvoUser *ned = userFor(QStringLiteral("ned@example.org"));
    QVERIFY(rob && ned);
    makeConvo("R-remove-moderated", ZemvoConvo::Room, {rob, ned}, true);
    makeConvo("R-remove-other", ZemvoConvo::Room, {rob}, false);
    makeConvo("G-remove-moderated", ZemvoConvo::Group, {rob}, true);
    makeConvo("R-remove-without", ZemvoConvo::Room, {ned}, true);
    m_manager->removeUserFromSecureRooms(rob);
    Rooms rooms;
    m_manager->setRoomMembership(&rooms);
    m_manager->removeUserFromSecureRooms(rob);
    m_manager->removeUserFromSecureRooms(nullptr);
    m_manager->setRoomMembership(nullptr);
    QCOMPARE(rooms.calls, QStringList{"remove R-remove-moderated " + rob->getServerIDHash()});
}

// A validation of a room's members tried as the room's send would take it:
// the server gives the member no device, so none verifies. In a room the
// signed-in user moderates and that holds the member's current key, the
// member has Failed, waits for the moderator and the room forgets the key;
// an unmoderated room changes nothing.
void TestZemvoUserStatusRefreshMgr::memberWithoutVerifiedDevicesFails_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("moderated");
    QTest::newRow("moderated room") << "val@example.org" << true;
    QTest::newRow("room moderated elsewhere") << "vic@example.org" << false;
}

void TestZemvoUserStatusRefreshMgr::memberWithoutVerifiedDevicesFails()
{
    QFETCH(QString, userId);
    QFETCH(bool, moderated);
    ZemvoUser *user = userFor(userId);
    QVERIFY(user);
    user->setSigningKey(userId.toLatin1() + " key", true);
    user->setVerified(false);
    ZemvoConvo *room = makeConvo("R-validated-" + userId, ZemvoConvo::Room, {user}, moderated);
    room->updateMemberSigningKey(user, user->signingKey());
    QSignalSpy pending(m_manager.get(), &ZemvoUserStatusRefreshMgr::signalUsersActionsPending);

    auto *validation = new ZemvoUserValidateUpdate({user}, false, false, 6);
    validation->setArgument(1, room->vGroupID);
    QSignalSpy done(validation, &ZemvoUserValidateUpdate::signalRequestCompleted);
    m_fixture.service->makeRequest(validation, false, -1);
    QVERIFY(waitForCount(done, 1));
    QCOMPARE(validation->apiStatus, 0);
    QPointer<ZemvoUserValidateUpdate> released(validation);
    m_manager->slotProcessValidationResponse(validation);
    QTRY_VERIFY_WITH_TIMEOUT(released.isNull(), 5000);

    QCOMPARE(user->Verified, moderated ? int(ZemvoUser::StateKeyChanged) : int(ZemvoUser::StateVerified));
    QCOMPARE(m_manager->hasUnverifiedAction(user), moderated);
    QCOMPARE(pending.count(), moderated ? 1 : 0);
    QCOMPARE(room->getMemberSigningKeyEntry(user)->signingKey, moderated ? QByteArray() : user->signingKey());
    QCOMPARE(user->signingKey(), userId.toLatin1() + " key");
}

QTEST_GUILESS_MAIN(TestZemvoUserStatusRefreshMgr)
#include "tst_ZemvoUserStatusRefreshMgr.moc"
