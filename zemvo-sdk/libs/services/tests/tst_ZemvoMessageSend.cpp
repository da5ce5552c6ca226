// Sending a message through the message service's send worker on its own
// thread, over real TLS with the server's authority pinned, from a real
// SQLCipher store: the recipients are validated by the task worker against
// the devices Bob registered with the server, the message reaches each of
// his devices' mailboxes, the outbox row ends as sent in the file, and every
// failure completes the send exactly once with its result, text and row
// state.
#include "CoreRegistrationClient.h"
#include "NetworkTestServer.h"
#include "QueuedSignalSpy.h"
#include "RowTestSession.h"
#include "SendCompletionThread.h"
#include "StoreTestSupport.h"

#include "EnvironmentMgr.h"
#include "WindowsPowerEventFilter.h"
#include "ZemvoApp.h"
#include "ZemvoAppContext.h"
#include "ZemvoComposeCtx.h"
#include "ZemvoConvo.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoError.h"
#include "ZemvoInbox.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageSendThread.h"
#include "ZemvoMessageService.h"
#include "ZemvoOutbox.h"
#include "ZemvoProcessValues.h"
#include "ZemvoSendContext.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace nettest;
using ZemvoCore::ZemvoApp;
using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;
using ZemvoCore::MsgState_Failed;
using ZemvoCore::MsgState_Sent;
using ZemvoCore::MsgState_Waiting;

namespace {

const QString kBob = QStringLiteral("bob@example.org");
const QString kCarol = QStringLiteral("carol@example.org"); // known to the server, no devices
const QString kPassword = QStringLiteral("a long pass phrase");

// Counts every emission the spy has seen since it was made, so one that came before the call
// satisfies it at once. Waiting through qWait keeps the event loop turning, which queued signals
// need to be delivered at all. The final comparison still accepts a signal that arrives in the
// last slice before the time-out.
bool waitFor(QSignalSpy &spy, int count = 1, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (spy.count() < count && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return spy.count() >= count;
}

// Status 1 is the one outcome taken as a usable user; with any other the caller gets null, which
// the setup checks before building a conversation.
ZemvoUser *userFor(const QString &userId)
{
    int status = 0;
    ZemvoUser *user = ZemvoCore::createUserWithUsername(userId, status);
    return status == 1 ? user : nullptr;
}

} // namespace

// The server, the session, both services and the three conversations are built once and shared by
// all tests, while init() resets the server between them. A test that changes process-wide state,
// such as the base URL, the network probe or the upload switch, has to put it back itself.
class TestZemvoMessageSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void sentToEveryRecipientDevice();
    void failures_data();
    void failures();
    void appendedPinIsRefused();
    void pushPathHandsOverTheEncodedMessage_data();
    void pushPathHandsOverTheEncodedMessage();
    void logoutClearsWaitingDownloads();

private:
    // The test that asks for a context disposes of it with deleteLater() once its checks on the
    // context and its outbox row are done.
    ZemvoSendContext *newMessage(ZemvoConvo *convo, const QString &body);
    // Hands the context over and waits for its one completion.
    bool sendOnce(ZemvoSendContext *context);
    QString rowStateInFile(const QString &msgId);
    QList<int> errorCodes(ZemvoCore::ZemvoOutbox *row);
    // Bob's devices as the server keeps them.
    QStringList bobsDevices() const;
    // Looks at the devices registered for Bob only, so it says nothing about mail for other users.
    bool mailboxesEmpty();

    // Declared first and so destroyed last: the directory holding the store outlives the other
    // members.
    QTemporaryDir m_dir;
    std::unique_ptr<NetworkTestServer> m_server;
    std::unique_ptr<EnvironmentMgr> m_environment;
    std::unique_ptr<ClientSession> m_session;
    std::unique_ptr<ZemvoTaskService> m_tasks;
    std::unique_ptr<ZemvoMessageService> m_service;
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_carol = nullptr;
    ZemvoConvo *m_withBob = nullptr;
    ZemvoConvo *m_withCarol = nullptr;
    ZemvoConvo *m_withDave = nullptr; // the server does not know Dave
    // Numbers the bodies in failures(), so that its rows do not send identical text.
    int m_messages = 0;
};

void TestZemvoMessageSend::initTestCase()
{
    // Has to come before createStore(), so that the store is made in the temporary directory.
    StoreTest::useDataDirectory(m_dir.path());
    QVERIFY(RowTest::createStore(RowTest::generateAccount(userId)));
    QVERIFY(RowTest::signIn());
    m_bob = userFor(kBob);
    m_carol = userFor(kCarol);
    QVERIFY(m_bob && m_carol);
    m_withBob = new ZemvoConvo(QStringLiteral("O-with-bob"), QStringLiteral("Bob"), {m_bob}, 0, ZemvoConvo::OneToOne,
                               true, 0, false);
    m_withCarol = new ZemvoConvo(QStringLiteral("O-with-carol"), QStringLiteral("Carol"), {m_carol}, 0,
                                 ZemvoConvo::OneToOne, true, 0, false);
    // Dave is a valid user on this side, so a send to him gets as far as validation and fails on
    // the server's answer rather than here.
    ZemvoUser *dave = userFor(QStringLiteral("dave@example.org"));
    QVERIFY(dave);
    m_withDave = new ZemvoConvo(QStringLiteral("O-with-dave"), QStringLiteral("Dave"), {dave}, 0,
                                ZemvoConvo::OneToOne, true, 0, false);

    ZemvoProcessValues::instance().requestCredential = basicCredential;
    QJsonObject accounts = defaultAccounts();
    // toArray() returns a copy, so the extended list must be inserted again below or Carol would
    // not reach the server.
    QJsonArray seeded = accounts.value("accounts").toArray();
    seeded.append(QJsonObject{{"userId", kCarol}, {"networkId", "net-1"}, {"isActive", true}});
    accounts.insert("accounts", seeded);
    m_server = std::make_unique<NetworkTestServer>(accounts);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    m_environment = std::make_unique<EnvironmentMgr>(ZemvoEditionEnterprise, false);
    m_environment->setCertPinning(true);
    m_environment->setEmailAsUserIdMode(true);
    // The pin is the test server's own authority, which lets its certificate pass while pinning
    // stays on for the whole run. appendedPinIsRefused() relies on the same pin to turn another
    // server away.
    m_environment->loadPinnedCertificates({QString::fromLatin1(m_server->caPem())}, QStringLiteral("(test)"));
    // The base URL is static, shared by everything that makes requests; appendedPinIsRefused()
    // redirects it for a moment and restores it.
    ZemvoAppContext::setBaseURL(m_server->baseUrl());
    m_session = std::make_unique<ClientSession>(*m_server, true);
    QVERIFY(m_session->isOpen());
    // Bob's two installations register on their own.
    QCOMPARE(registerCoreDevice(*m_server, kBob, QStringLiteral("bob-laptop"), true, kPassword), 0);
    QCOMPARE(registerCoreDevice(*m_server, kBob, QStringLiteral("bob-desktop"), false, kPassword), 0);
    // Read back from the server's own state. The later tests take their expected recipients from
    // this list, so it must hold both devices before they run.
    QCOMPARE(bobsDevices().size(), 2);

    m_tasks = std::make_unique<ZemvoTaskService>();
    // The spy is in place before the login is emitted, so a fast state change cannot be missed.
    // The task service comes up before the message service because sends depend on it to validate
    // recipients.
    QSignalSpy tasksState(m_tasks.get(), &ZemvoTaskService::signalState);
    emit m_tasks->signalLogin();
    QVERIFY(waitFor(tasksState));
    m_service = std::make_unique<ZemvoMessageService>();
    QueuedSignalSpy state(m_service.get(), &ZemvoMessageService::signalState);
    QVERIFY(m_service->login());
    QVERIFY(waitFor(state));
    QCOMPARE(state.first().at(0).toInt(), int(ZemvoServiceStates::LoggedIn));
    QVERIFY(m_service->isLoggedIn());
}

void TestZemvoMessageSend::cleanupTestCase()
{
    // Taken down in the reverse order of setup: the message service before the task service it
    // relies on, and the clients before the server they talk to.
    m_service.reset();
    m_tasks.reset();
    // Clears the probe here too, since a failures() row that stops at an early check does not
    // reach its own reset.
    ZemvoTaskScheduling::setNetworkProbe(nullptr);
    m_session.reset();
    m_environment.reset();
    m_server.reset();
    RowTest::signOut();
}

QStringList TestZemvoMessageSend::bobsDevices() const
{
    QFile file(m_server->stateDirectory() + "/registered-accounts.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    // The file maps a user's server ID hash to an object whose "apps" keys are the device IDs. A
    // missing entry at either level turns into an empty object, so the result is then an empty
    // list, as it is when the file cannot be opened.
    return all.value(m_bob->getServerIDHash()).toObject().value("apps").toObject().keys();
}

bool TestZemvoMessageSend::mailboxesEmpty()
{
    for (const QString &device : bobsDevices()) {
        if (!m_server->mailbox(device).value("messages").toArray().isEmpty())
            return false;
    }
    return true;
}

void TestZemvoMessageSend::init()
{
    // QTest calls this before each test function and again before each data row, so every row of
    // failures() and of the push test begins with a freshly reset server.
    QVERIFY(m_server->reset());
}

ZemvoSendContext *TestZemvoMessageSend::newMessage(ZemvoConvo *convo, const QString &body)
{
    // An empty body skips the encoder and passes empty bytes on. The "no body" row uses this to
    // get a context that has no outbox row.
    const QByteArray bytes = body.isEmpty() ? QByteArray()
                                            : ZemvoCore::buildTextMessageBody(body, convo, ZemvoMessageMetadata());
    return new ZemvoSendContext(1000, convo, bytes, QString(), nullptr, {}, false);
}

bool TestZemvoMessageSend::sendOnce(ZemvoSendContext *context)
{
    // The spy must exist before the context is handed over, or a quick completion would go
    // uncounted. False covers three cases: the service did not take the context, no completion
    // came in time, or more than one came.
    QSignalSpy done(context, &ZemvoSendContext::signalRequestCompleted);
    if (!m_service->sendContext(context, false) || !waitFor(done))
        return false;
    QTest::qWait(100); // a second completion would arrive within this
    return done.count() == 1;
}

// What Debian's sqlcipher reads from the store file for the message.
QString TestZemvoMessageSend::rowStateInFile(const QString &msgId)
{
    // A separate process opens the file with the derived key, so the answer is what was written to
    // disk and not what the row object holds in memory.
    const QString key = StoreTest::text(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0));
    const StoreTest::CliResult read =
        StoreTest::runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
                          QStringLiteral("SELECT state FROM Zemvo_Message WHERE msgID = '%1';").arg(msgId), key);
    // The tool ends its output with a line break, which is trimmed so that the text can be
    // compared with the state's number. No matching row gives an empty string.
    return read.out.trimmed();
}

QList<int> TestZemvoMessageSend::errorCodes(ZemvoCore::ZemvoOutbox *row)
{
    QList<int> codes;
    const QList<ZemvoCore::ZemvoError *> stored = row->fetchErrors(); // the caller's copies
    for (ZemvoCore::ZemvoError *error : stored)
        codes.append(error->code());
    // The codes were copied out as plain numbers, so the list returned does not depend on the
    // error objects freed here.
    qDeleteAll(stored);
    return codes;
}

// Bob's laptop and desktop each get the packet in their mailbox; the row
// is sent in the SQLCipher file and the send result is one.
void TestZemvoMessageSend::sentToEveryRecipientDevice()
{
    ZemvoSendContext *context = newMessage(m_withBob, QStringLiteral("hello Bob"));
    ZemvoCore::ZemvoOutbox *row = context->outbox();
    QVERIFY(row);
    // Composing the context already creates the row, which is waiting before the service has seen
    // it.
    QCOMPARE(row->state, int(MsgState_Waiting));
    // Must be set up before the send, as it notes the thread in which the completion is emitted.
    // The comparison below expects that to be the context's own thread and not the send worker's.
    const SendCompletionThread completed(context);
    QVERIFY(sendOnce(context));
    QCOMPARE(completed.thread(), context->thread());
    QCOMPARE(context->apiStatus, 0);
    QCOMPARE(context->result, 1);
    // A sent message ends in state 4. The failing tests end in 5, and the "reset" row waits for 3,
    // which is reached while the post is still unanswered.
    QCOMPARE(context->sendState, 4);
    QVERIFY(!ZemvoSendContext::isPendingSendRequest(context));
    // The row gets its message ID through the successful send; failures() checks that it stays
    // empty otherwise.
    QVERIFY(row->msgID.startsWith('M'));
    QCOMPARE(rowStateInFile(row->msgID), QString::number(MsgState_Sent));
    const QStringList devices = bobsDevices();
    // Without this count the loop below would pass on an empty list without checking a mailbox.
    QCOMPARE(devices.size(), 2);
    for (const QString &device : devices) {
        const QJsonArray waiting = m_server->mailbox(device).value("messages").toArray();
        QCOMPARE(waiting.size(), 1);
        const QJsonObject stored = waiting.first().toObject();
        QCOMPARE(stored.value("msgID").toString(), row->msgID);
        QVERIFY(!stored.value("packet").toString().isEmpty());
        m_server->mailbox(device, QJsonArray{row->msgID});
    }
    // The validation made Bob's devices rows of the store.
    QCOMPARE(m_bob->apps.size(), 2);
    context->deleteLater();
}

// apiStatus and errorCode are separate columns because they can differ: for Carol the context
// reports 0 while the outbox row holds error -34. Suspended is an int so that -1 can mean no
// signal, with 0 and 1 standing for the signal's false and true.
void TestZemvoMessageSend::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("apiStatus");   // the send result on the context
    QTest::addColumn<QString>("statusText"); // its status text (empty: not checked)
    QTest::addColumn<int>("errorCode");   // the error row left on the outbox
    QTest::addColumn<int>("suspended");   // signalSuspendedAccount's argument (-1: not emitted)

    // Being offline, host sleep and a reply time-out share the code 2001, so only the status text
    // tells these rows apart.
    QTest::newRow("no network") << "offline" << 2001
                                << "Could not complete request. No Network Connectivity." << 2001 << -1;
    QTest::newRow("host asleep") << "sleep" << 2001 << "Preemption of message send because of host sleep." << 2001
                                 << -1;
    QTest::newRow("account suspended") << "status 3" << 3 << "" << 3 << 0;
    QTest::newRow("device suspended") << "status 4" << 4 << "" << 4 << 1;
    QTest::newRow("peer without devices") << "carol" << 0 << "\nNo verified apps found for carol@example.org" << -34
                                          << -1;
    QTest::newRow("peer unknown to the server") << "dave" << 0 << "" << 2 << -1;
    QTest::newRow("reply time-out") << "slow" << 2001 << "Failure, network timeout error." << 2001 << -1;
    QTest::newRow("network reset") << "reset" << 2002 << "Message delivery failure, check your network connection."
                                   << 2002 << -1;
    // No outbox row exists in this case, so the errorCode column is not compared; the -100 is
    // checked on the context.
    QTest::newRow("body cannot be set") << "no body" << -100 << "" << -100 << -1;
    QTest::newRow("server refuses the upload")
        << "refused" << 2003 << "Server upload failure, general server processing error." << 2003 << -1;
}

// Each failure completes the send once, leaves its error row and marks the
// row failed; nothing is stored for Bob.
void TestZemvoMessageSend::failures()
{
    QFETCH(QString, fault);
    QFETCH(int, apiStatus);
    QFETCH(QString, statusText);
    QFETCH(int, errorCode);
    QFETCH(int, suspended);
    // No bus connection is registered under this name, so no real power events come in and the
    // filter acts only on the direct handleSuspend() and handleResume() calls below.
    WindowsPowerEventFilter power(QDBusConnection(QStringLiteral("none")));
    if (fault == "offline")
        ZemvoTaskScheduling::setNetworkProbe([] { return false; });
    if (fault == "sleep")
        power.handleSuspend();
    // The prefix "status " is seven characters long, so mid(7) leaves the number: "status 4"
    // scripts an apiStatus of 4 into the user info reply, and the row then expects 4 on the
    // context and a suspended signal carrying true.
    if (fault.startsWith("status "))
        QVERIFY(m_server->script(QJsonObject{{"path", "/getUserInfo.php"}, {"apiStatus", fault.mid(7).toInt()}}));
    // One delay serves two faults. For "slow" the 3000 ms reply comes long after the 300 ms limit
    // set below; for "reset" it keeps the post open long enough for resetNetwork() to interrupt
    // it.
    if (fault == "slow" || fault == "reset")
        QVERIFY(m_server->script(QJsonObject{{"path", "/postMessage.php"}, {"delayMs", 3000}}));
    if (fault == "refused")
        QVERIFY(m_server->script(QJsonObject{{"path", "/postMessage.php"},
                                             {"sealed", QJsonObject{{"status", 2003}}},
                                             {"sealedBase64", true}}));

    ZemvoConvo *convo = fault == "carol" ? m_withCarol : fault == "dave" ? m_withDave : m_withBob;
    // The counter moves only when a body is built. In a full run the "no body" row leaves it at 8,
    // and the "refused" row after it sends "message 9".
    ZemvoSendContext *context = newMessage(convo,
                                           fault == "no body" ? QString() : QStringLiteral("message %1").arg(++m_messages));
    if (fault == "slow")
        context->timeoutMs = 300;
    QueuedSignalSpy suspendedSpy(m_service.get(), &ZemvoMessageService::signalSuspendedAccount);
    QSignalSpy done(context, &ZemvoSendContext::signalRequestCompleted);
    const SendCompletionThread completed(context);
    QVERIFY(m_service->sendContext(context, false));
    // The reset has to hit a post that is under way, so the test polls for state 3 first. If that
    // state is not reached within ten seconds, the loop just ends and the checks that follow
    // decide.
    if (fault == "reset") {
        QElapsedTimer timer;
        timer.start();
        while (context->sendState != 3 && timer.elapsed() < 10000)
            QTest::qWait(5);
        QVERIFY(ZemvoSendContext::isPendingSendRequest(context));
        m_service->resetNetwork();
    }
    QVERIFY(waitFor(done));
    // The server holds its reply for 3000 ms, so waiting 3500 ms outlasts it and a late second
    // completion would show up in the count below.
    QTest::qWait(fault == "reset" ? 3500 : 100); // the dropped reply must not complete it again
    // The probe and the sleep state are undone before the comparisons, because a failed QCOMPARE
    // returns from the function at once and would carry them into the next row.
    ZemvoTaskScheduling::setNetworkProbe(nullptr);
    power.handleResume();
    QCOMPARE(done.count(), 1);
    QCOMPARE(completed.thread(), context->thread());
    QCOMPARE(context->apiStatus, apiStatus);
    // Carol and Dave need the second half: their apiStatus is 0, so only a result other than 1
    // shows that nothing was sent.
    QVERIFY(context->apiStatus != 0 || context->result != 1); // never reads as sent
    if (!statusText.isEmpty())
        QCOMPARE(context->resultText, statusText);
    QCOMPARE(suspendedSpy.count(), suspended < 0 ? 0 : 1);
    if (suspended >= 0)
        QCOMPARE(suspendedSpy.first().first().toBool(), suspended == 1);
    QCOMPARE(context->sendState, 5);
    QVERIFY(!ZemvoSendContext::isPendingSendRequest(context));
    ZemvoCore::ZemvoOutbox *row = context->outbox();
    // The service accepts a context without a body and reports the failure through the normal
    // completion, so the checks above apply here as well.
    if (fault == "no body") {
        QVERIFY(!row); // nothing was composed, and the failure stays
        QVERIFY(context->bodyFailed());
    } else {
        QVERIFY(row);
        QCOMPARE(row->state, int(MsgState_Failed));
        QVERIFY(row->msgID.isEmpty());
        // Looks for the code among the stored errors instead of demanding it be the only one. For
        // "reset" the error rows are not compared, only the context's 2002 and its text.
        if (fault != "reset")
            QVERIFY2(errorCodes(row).contains(errorCode), qPrintable(QString::number(errorCode)));
    }
    QVERIFY(mailboxesEmpty());
    context->deleteLater();
}

// A server whose self-signed certificate comes with the pinned authority
// appended to its chain is refused before anything is posted.
void TestZemvoMessageSend::appendedPinIsRefused()
{
    QTemporaryDir files;
    const QString key = files.filePath("forged-key.pem"), leaf = files.filePath("forged.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                              "-keyout", key, "-out", leaf, "-days", "2", "-subj", "/O=Zemvo Test/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1"});
    QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    QFile leafFile(leaf), chain(files.filePath("forged-chain.pem"));
    QVERIFY(leafFile.open(QIODevice::ReadOnly) && chain.open(QIODevice::WriteOnly));
    // The leaf comes first, as a TLS chain requires. The pinned authority follows it but did not
    // sign it, so a check that merely looked for the pin somewhere in the chain would let this
    // server through.
    chain.write(leafFile.readAll() + m_server->caPem());
    // Closing flushes the chain to disk before the server is started with that file.
    chain.close();
    NetworkTestServer forger(defaultAccounts(), {"--cert", chain.fileName(), "--key", key, "--ca", leaf});
    QVERIFY2(forger.isRunning(), qPrintable(forger.error()));
    ZemvoSendContext *context = newMessage(m_withBob, QStringLiteral("for the real server only"));
    // The recipients are validated by the real server; the post, made right
    // after, meets the forger. Connected first, so it runs before the send
    // worker hears of the validation.
    connect(context, &ZemvoUserValidateUpdate::signalRequestCompleted, this,
            [&forger] { ZemvoAppContext::setBaseURL(forger.baseUrl()); }, Qt::DirectConnection);
    QueuedSignalSpy network(m_service.get(), &ZemvoMessageService::signalNetworkStatus);
    const bool once = sendOnce(context);
    // The outcome is kept in a variable and checked only after the real address is back, so a
    // failure here does not leave later tests talking to the forger.
    ZemvoAppContext::setBaseURL(m_server->baseUrl());
    QVERIFY(once);
    QCOMPARE(context->sendState, 5);
    QCOMPARE(context->apiStatus, 2001);
    QCOMPARE(context->outbox()->state, int(MsgState_Failed));
    // The refused handshake is also reported as a loss of network: the last status emitted has to
    // be false.
    QVERIFY(!network.isEmpty() && !network.last().at(0).toBool());
    for (const QJsonValue &request : forger.requests())
        QVERIFY(request.toObject().value("target").toString().indexOf("postMessage") < 0);
    context->deleteLater();
}

void TestZemvoMessageSend::pushPathHandsOverTheEncodedMessage_data()
{
    QTest::addColumn<int>("confirmationError");
    QTest::newRow("confirmed") << 0;
    QTest::newRow("refused as a duplicate") << 2004;
    QTest::newRow("not delivered") << 2002;
}

// With uploads on the push channel, the worker hands over the encoded
// message instead of posting it; the confirmation then finishes the send.
void TestZemvoMessageSend::pushPathHandsOverTheEncodedMessage()
{
    QFETCH(int, confirmationError);
    // Turned on for this one send and off again as soon as the wait ends, before the result is
    // checked, so that a failure cannot switch the path for other tests.
    m_environment->setMsgUploadV2Enabled(true);
    QueuedSignalSpy handed(m_service.get(), &ZemvoMessageService::signalMessageSendSwitchboard);
    ZemvoSendContext *context = newMessage(m_withBob, QStringLiteral("over the push channel"));
    QSignalSpy done(context, &ZemvoSendContext::signalRequestCompleted);
    QVERIFY(m_service->sendContext(context, false));
    const bool arrived = waitFor(handed);
    m_environment->setMsgUploadV2Enabled(false);
    QVERIFY(arrived);
    QCOMPARE(handed.first().at(0).value<ZemvoSendContext *>(), context);
    // Handing the message over does not complete the send; that is left to the confirmation.
    QVERIFY(done.isEmpty());
    QVERIFY(!ZemvoSendContext::isPendingSendRequest(context)); // a network reset no longer completes it
    QCOMPARE(context->sendPath, 1);
    for (const QJsonValue &request : m_server->requests()) // validated, but nothing was posted
        QVERIFY(!request.toObject().value("target").toString().contains("postMessage"));
    // These are the parts handed over for the push channel: the encoded packet and the devices it
    // is meant for.
    const ZemvoCore::ZemvoComposeCtx &compose = *context->compose;
    QStringList devices;
    for (const auto &device : compose.recipientDevices())
        devices.append(device.first);
    // Both lists are sorted because only the set of devices matters, not the order in which they
    // were composed.
    devices.sort();
    QStringList expected = bobsDevices();
    expected.sort();
    QCOMPARE(devices, expected);
    QVERIFY(!compose.packet().isEmpty());
    // The same number, 41, comes back with the confirmation below, tying the answer to this
    // message.
    context->setClientMsn(41);
    QCOMPARE(context->clientMsn(), quint64(41));
    // A time in microseconds whose part below one second is known: 1800000000 s, for example,
    // would give 1800000000000250, and the sent row must keep the 250 as its usec.
    const quint64 micros = quint64(QDateTime::currentSecsSinceEpoch()) * 1000000 + 250;
    context->handleSwitchboardSendConfirmation(QStringLiteral("M-push-%1").arg(confirmationError), micros,
                                               confirmationError, QStringLiteral("server says no"), 41);
    // Runs the completion directly, so the count is checked on the next line without waiting for
    // the event loop.
    context->processResponse();
    QCOMPARE(done.count(), 1);
    ZemvoCore::ZemvoOutbox *row = context->outbox();
    QCOMPARE(context->apiStatus, confirmationError);
    if (confirmationError == 0) {
        QCOMPARE(row->state, int(MsgState_Sent));
        QCOMPARE(row->msgID, QStringLiteral("M-push-0"));
        QCOMPARE(row->usec, 250);
    } else {
        QCOMPARE(row->state, int(MsgState_Failed));
        // A failed confirmation is recorded twice, in the upload errors of the message body and as
        // an error row in the store.
        QVERIFY(row->getBody().uploaderrors_size() > 0);
        QVERIFY(errorCodes(row).contains(confirmationError));
    }
    context->deleteLater();
}

// A download waiting when the send worker logs out first goes with the
// session, as when the download or commit worker does.
void TestZemvoMessageSend::logoutClearsWaitingDownloads()
{
    ZemvoMessageService service; // never logged in: its own download worker takes nothing
    // Declared after the service it points to, and so destroyed before it. Its slots are called
    // directly, which means each has finished its work when the call returns.
    ZemvoMessageSendThread sender(&service);
    sender.slotLogin();
    auto *waiting = new ZemvoCore::ZemvoInbox(ZemvoCore::MsgState_NotSet, true, QStringLiteral("M-waiting"),
                                              QStringLiteral("O-with-bob"), 1000, 0, 1800000000, 0,
                                              QStringLiteral("app-hash"), m_bob->userIDHash, 7, m_bob);
    // The result 1 is the single message queued. Together with the pending check it proves there
    // is something to clear, without which the check after the logout would mean nothing.
    QCOMPARE(service.requestMessageDownload(QList<ZemvoCore::ZemvoMessage *>{waiting}, 0), 1);
    QVERIFY(service.hasPendingDownloads());
    sender.slotLogout(1);
    QVERIFY(!service.hasPendingDownloads());
}

// Gives the tests an application object and event loop without a GUI. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestZemvoMessageSend)
#include "tst_ZemvoMessageSend.moc"
