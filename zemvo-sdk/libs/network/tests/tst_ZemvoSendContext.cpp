// The send context over a real store and core session: who a room message
// goes to (members without a signing key are logged and recorded as
// excluded), bot commands, a body that cannot be set staying failed, and the
// pending-send list completing every context at a network reset.
#include "RowTestSession.h"
#include "StoreTestSupport.h"

#include "ZemvoComposeCtx.h"
#include "ZemvoConvo.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QMutex>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

Q_DECLARE_METATYPE(QList<ZemvoCore::ZemvoUser *>)

namespace {

ZemvoUser *userFor(const QString &userId, bool bot = false)
{
    int status = 0;
    ZemvoUser *user = ZemvoCore::createUserWithUsername(userId, status);
    if (user)
        user->isBot = bot;
    return status == 1 ? user : nullptr;
}

QByteArray textBody(const QString &text, ZemvoConvo *convo)
{
    return ZemvoCore::buildTextMessageBody(text, convo, ZemvoMessageMetadata());
}

} // namespace

class TestZemvoSendContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { RowTest::signOut(); }
    void roomRecipients_data();
    void roomRecipients();
    void botCommands_data();
    void botCommands();
    void bodyThatCannotBeSetStaysFailed();
    void networkResetCompletesEveryPendingSend();

private:
    QTemporaryDir m_dir;
    ZemvoUser *m_bob = nullptr;   // signing key on the room's list
    ZemvoUser *m_carol = nullptr; // no entry on the list
    ZemvoUser *m_dave = nullptr;  // an entry with an empty key
    ZemvoUser *m_helper = nullptr; // a bot, not a moderator
    ZemvoUser *m_warden = nullptr; // a bot and moderator
    ZemvoConvo *m_room = nullptr;
};

void TestZemvoSendContext::initTestCase()
{
    StoreTest::useDataDirectory(m_dir.path());
    QVERIFY(RowTest::createStore(RowTest::generateAccount(QStringLiteral("alice@example.org"))));
    QVERIFY(RowTest::signIn());
    StoreTest::LogCapture::instance().install();
    m_bob = userFor(QStringLiteral("bob@example.org"));
    m_carol = userFor(QStringLiteral("carol@example.org"));
    m_dave = userFor(QStringLiteral("dave@example.org"));
    m_helper = userFor(QStringLiteral("helper"), true);
    m_warden = userFor(QStringLiteral("warden"), true);
    QVERIFY(m_bob && m_carol && m_dave && m_helper && m_warden);
    m_room = new ZemvoConvo(QStringLiteral("S-send-context"), QStringLiteral("Room"),
                            {m_bob, m_carol, m_dave, m_helper, m_warden}, 0, ZemvoConvo::Room, true, 0, false);
    m_room->addModerator(m_warden, false);
    QVERIFY(m_room->updateMemberSigningKey(m_bob, QByteArray("bob's root key")));
    QVERIFY(m_room->updateMemberSigningKey(m_dave, QByteArray()));
    m_room->removeMemberSigningKeyEntry(m_carol);
    QVERIFY(!m_room->getMemberSigningKeyEntry(m_carol));
}

void TestZemvoSendContext::roomRecipients_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("command"); // a bot command naming the helper, if any
    QTest::addColumn<QList<ZemvoUser *>>("expected");

    QTest::newRow("text") << 1000 << QString() << QList<ZemvoUser *>{m_bob, m_warden};
    QTest::newRow("command to the helper bot") << 1000 << QStringLiteral("/help@helper")
                                               << QList<ZemvoUser *>{m_bob, m_helper, m_warden};
}

// Carol (no entry) and Dave (empty key) are not sent to; each is logged and
// recorded on the row as excluded. Bob's key is known to the validation.
void TestZemvoSendContext::roomRecipients()
{
    QFETCH(int, type);
    QFETCH(QString, command);
    QFETCH(QList<ZemvoUser *>, expected);
    StoreTest::LogCapture::instance().clear();
    ZemvoSendContext context(type, m_room, textBody(QStringLiteral("to the room"), m_room), command,
                             command.isEmpty() ? nullptr : m_helper, {}, false);
    QList<ZemvoUser *> users = context.users;
    users.removeAll(ZemvoCore::getSelfUser());
    QCOMPARE(users, expected);
    QVERIFY(context.outbox());
    QCOMPARE(context.outbox()->uploadErrorUsers, (QList<ZemvoUser *>{m_carol, m_dave}));
    const QString lines = StoreTest::LogCapture::instance().lines().join('\n');
    QVERIFY2(lines.contains(QStringLiteral("user = carol@example.org, has NO transitive trust signing key entry")),
             qPrintable(lines));
    QVERIFY(lines.contains(QStringLiteral("user = dave@example.org, has EMPTY transitive trust signing key")));
    QCOMPARE(context.knownKeyEntries.size(), 1);
    QCOMPARE(context.knownKeyEntries.first().signingKey, QByteArray("bob's root key"));
    context.recordExcludedRecipients();
    QVERIFY(context.outbox()->getBody().uploaderrors_size() > 0);
}

void TestZemvoSendContext::botCommands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("command");

    QTest::newRow("command to a known bot") << "/help@helper please" << true << "/help@helper";
    QTest::newRow("several slashes") << "//help@helper" << true << "//help@helper";
    QTest::newRow("no slash") << "help@helper" << false << "";
    QTest::newRow("not at the start") << "say /help@helper" << false << "";
    QTest::newRow("unknown bot") << "/help@nobody" << false << "";
}

void TestZemvoSendContext::botCommands()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QString, command);
    QString parsed = QStringLiteral("stale");
    ZemvoUser *bot = m_bob;
    QCOMPARE(ZemvoSendContext::parseBotCommand(text, parsed, bot), found);
    QCOMPARE(parsed, command);
    QCOMPARE(bot, found ? m_helper : nullptr);
}

// A network error during the validation is retried for other sends; a send
// whose body could not be set is not, and its failure survives.
void TestZemvoSendContext::bodyThatCannotBeSetStaysFailed()
{
    QMutex lock;
    QList<ZemvoRequestContext *> requeued;
    ZemvoTaskScheduling::setScheduler([&](ZemvoRequestContext *context, int) {
        QMutexLocker locker(&lock);
        requeued.append(context);
    });
    ZemvoTaskService tasks; // where a retry is queued
    auto requeuedNow = [&] {
        QMutexLocker locker(&lock);
        return requeued;
    };

    ZemvoSendContext context(1000, m_room, QByteArray(), QString(), nullptr, {m_bob}, false);
    QVERIFY(context.bodyFailed());
    QVERIFY(!context.checkPreconditions());
    QVERIFY(context.resultText.endsWith(QStringLiteral(": Problem setting the body for the message")));
    const int status = context.result;
    QVERIFY(status != 1);
    QSignalSpy validated(&context, &ZemvoUserValidateUpdate::signalRequestCompleted);
    context.networkError = 99;
    context.apiStatus = -100;
    QVERIFY(context.processError());
    QCOMPARE(validated.count(), 1);
    QCOMPARE(context.result, status);
    QCOMPARE(context.apiStatus, -100);

    ZemvoSendContext retried(1000, m_room, textBody(QStringLiteral("fine"), m_room), QString(), nullptr, {m_bob},
                             false);
    retried.networkError = 99;
    retried.apiStatus = -100;
    QVERIFY(!retried.processError()); // taken back for another attempt
    QCOMPARE(retried.apiStatus, 0);
    QTRY_COMPARE(requeuedNow(), (QList<ZemvoRequestContext *>{&retried}));
    ZemvoTaskScheduling::setScheduler(nullptr);
}

// Every listed context completes once and never reads as sent; one with a
// row gets the delivery failure on it.
void TestZemvoSendContext::networkResetCompletesEveryPendingSend()
{
    ZemvoSendContext withRow(1000, m_room, textBody(QStringLiteral("pending"), m_room), QString(), nullptr, {m_bob},
                             false);
    ZemvoSendContext withoutRow(1000, m_room, QByteArray(), QString(), nullptr, {m_bob}, false);
    QVERIFY(withRow.outbox() && !withoutRow.outbox());
    QSignalSpy first(&withRow, &ZemvoSendContext::signalRequestCompleted);
    QSignalSpy second(&withoutRow, &ZemvoSendContext::signalRequestCompleted);
    ZemvoSendContext::addPendingSendRequest(&withRow);
    ZemvoSendContext::addPendingSendRequest(&withoutRow);
    ZemvoSendContext::clearPendingSendRequests();
    QCOMPARE(first.count(), 1);
    QCOMPARE(second.count(), 1);
    QVERIFY(!ZemvoSendContext::isPendingSendRequest(&withRow));
    for (ZemvoSendContext *context : {&withRow, &withoutRow}) {
        QCOMPARE(context->apiStatus, 2002);
        QVERIFY(context->result != 1);
    }
    QCOMPARE(withRow.outbox()->state, int(ZemvoCore::MsgState_Failed));
    QCOMPARE(withRow.outbox()->retryCount, 1);
    QVERIFY(withRow.outbox()->getBody().uploaderrors_size() > 0);
    ZemvoSendContext::clearPendingSendRequests(); // the list is empty now
    QCOMPARE(first.count(), 1);
}

QTEST_GUILESS_MAIN(TestZemvoSendContext)
#include "tst_ZemvoSendContext.moc"
