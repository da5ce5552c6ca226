// The user status request against the test server, over a real store and a
// real core session: which users are asked for, and what the answer does to
// their rows.
#include "NetworkTestServer.h"
#include "RowTestSession.h"
#include "StoreTestSupport.h"
#include "TaskServiceFixture.h"
#include "UserStatusTestSupport.h"

#include "EnvironmentMgr.h"
#include "ZemvoAppContext.h"
#include "ZemvoConvo.h"
#include "ZemvoGetUserStatusContext.h"
#include "TestMessageEnvironment.h"
#include "ZemvoProcessValues.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserEnvironment.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace nettest;
using ZemvoCore::ZemvoUser;

namespace {

}

// The tests share one store, session and server, and run in the order declared, so a refresh time
// set on the signed-in user in one is still there in the next. The later two therefore set the
// times they depend on before they build a context.
class TestZemvoUserStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answerUpdatesRequestedUsers();
    void conversationAsksForItsDueMembers();
    void noUserDueBuildsNothing();

private:
    QTemporaryDir m_dir;
    // Installed by address, so it must stay alive until cleanupTestCase withdraws it.
    NetworkEnvironment m_userEnvironment;
    TaskServiceFixture m_fixture;
};

void TestZemvoUserStatus::initTestCase()
{
    StoreTest::useDataDirectory(m_dir.path());
    QVERIFY(RowTest::createStore(RowTest::generateAccount(userId)));
    QVERIFY(RowTest::signIn());
    ZemvoCore::ZemvoUserEnvironment::install(&m_userEnvironment);
    QJsonObject accounts = defaultAccounts();
    QJsonArray list = accounts.value("accounts").toArray();
    // Bob's values come back in the first test. With the clock at 10000, his last activity at 4000
    // makes him idle for 6000 seconds, and 7 is the security level expected because it comes first
    // in the list.
    list.append(QJsonObject{{"userId", "bob@example.org"}, {"networkId", "net-1"}, {"isBot", true},
                            {"signingKey", QString::fromLatin1(QByteArray("bob's key").toBase64())},
                            {"lastActivityTime", 4000}, {"securityLevelIds", QJsonArray{7, 2}}});
    accounts.insert("accounts", list);
    QString why;
    QVERIFY2(m_fixture.start(&why, accounts, true), qPrintable(why));
    // A fixed clock makes the refresh and idle times exact: a time of 9500 is 500 seconds old for
    // the whole run.
    TestMessageEnvironment::shared().clock = [] { return qint64(10000); };
}

void TestZemvoUserStatus::cleanupTestCase()
{
    TestMessageEnvironment::shared().clock = nullptr;
    m_fixture.stop();
    ZemvoCore::ZemvoUserEnvironment::install(nullptr);
    RowTest::signOut();
}

void TestZemvoUserStatus::answerUpdatesRequestedUsers()
{
    ZemvoUser *bob = userFor(QStringLiteral("bob@example.org"));
    ZemvoUser *carol = userFor(QStringLiteral("carol@example.org")); // unknown to the server
    QVERIFY(bob && carol);
    ZemvoGetUserStatusContext context({bob, carol}, true, 1, false);
    // The signed-in user, never refreshed, rides along.
    QCOMPARE(context.users, (QList<ZemvoUser *>{bob, carol, ZemvoCore::getSelfUser()}));
    QSignalSpy spy(&context, &ZemvoGetUserStatusContext::signalRequestCompleted);
    m_fixture.service->makeRequest(&context, false, -1);
    QVERIFY(waitForCount(spy, 1));
    QCOMPARE(context.apiStatus, 0);
    const ZemvoUserStatusResponse *response = nullptr;
    // The signed-in user was asked for as well, so Bob's response is looked up by its user and not
    // by its position.
    for (const ZemvoUserStatusResponse *r : qAsConst(context.responses))
        response = r->user == bob ? r : response;
    QVERIFY(response);
    QCOMPARE(response->user, bob);
    QVERIFY(response->fromServer);
    QVERIFY(response->isActive);
    QVERIFY(!response->isSuspended);
    QCOMPARE(response->networkId, QStringLiteral("net-1"));
    QCOMPARE(response->signingKey, QByteArray("bob's key"));
    QCOMPARE(response->securityLevelId, 7);
    QVERIFY(response->isIdle);
    QVERIFY(response->hasProfileChanged); // own network, no profile yet
    QCOMPARE(bob->isBot, true);
    QCOMPARE(bob->networkId, QStringLiteral("net-1"));
    QCOMPARE(bob->networkFlag, 1);
    QCOMPARE(bob->idleTime, qint64(6000));
    // An answered user is stamped with the clock's time, which is what later checks measure the
    // refresh interval from.
    QCOMPARE(bob->profileRefreshTime, qint64(10000));
    QCOMPARE(carol->profileRefreshTime, qint64(0)); // not answered, not touched
    QCOMPARE(spy.count(), 1);
}

void TestZemvoUserStatus::conversationAsksForItsDueMembers()
{
    ZemvoUser *self = ZemvoCore::getSelfUser();
    ZemvoUser *dan = userFor(QStringLiteral("dan@example.org"));
    ZemvoUser *erin = userFor(QStringLiteral("erin@example.org"));
    QVERIFY(self && dan && erin);
    // Only 500 seconds old, so the first context must leave the signed-in user out, although the
    // group lists this user as a member.
    self->profileRefreshTime = 9500;
    erin->profileRefreshTime = 9500; // refreshed 500 s ago
    dan->profileRefreshTime = 8000;  // 2000 s ago: due
    // Listed once stored; the store's closing releases it.
    auto *group = new ZemvoCore::ZemvoConvo(QStringLiteral("G-status"), QString(), {self, dan, erin}, 3600,
                                            ZemvoCore::ZemvoConvo::Group, false, 0, false);
    ZemvoGetUserStatusContext notDue(group, 3);
    QCOMPARE(notDue.convo, group);
    QCOMPARE(notDue.users, (QList<ZemvoUser *>{dan}));
    // Now 9000 seconds old, so due. The group lists the signed-in user first, but the context puts
    // this user after the other due members. Dan is due again because the first context was never
    // sent and his time is still 8000.
    self->profileRefreshTime = 1000;
    ZemvoGetUserStatusContext selfDue(group, 4);
    QCOMPARE(selfDue.users, (QList<ZemvoUser *>{dan, self}));
}

void TestZemvoUserStatus::noUserDueBuildsNothing()
{
    ZemvoUser *bob = userFor(QStringLiteral("bob@example.org"));
    QVERIFY(bob);
    // The test before left this at 1000, which would make the signed-in user due and put an entry
    // in the list that must stay empty.
    ZemvoCore::getSelfUser()->profileRefreshTime = 9000;
    bob->profileRefreshTime = 9000; // refreshed 1000 s ago, interval 1800 s
    ZemvoGetUserStatusContext context({bob}, false, 2, false);
    QVERIFY(context.users.isEmpty());
    QSignalSpy spy(&context, &ZemvoGetUserStatusContext::signalRequestCompleted);
    // With nobody to ask for, the request must still complete through the same signal, with status
    // -100 and its text, so that a caller waiting for it is not left hanging.
    m_fixture.service->makeRequest(&context, false, -1);
    QVERIFY(waitForCount(spy, 1));
    QCOMPARE(context.apiStatus, -100);
    QCOMPARE(context.resultText, QStringLiteral("Failure to create http request."));
}

QTEST_GUILESS_MAIN(TestZemvoUserStatus)
#include "tst_ZemvoUserStatus.moc"
