// The push channel against the real test server over WSS on loopback: the
// logon and its headers, the login-time sync, server events, disconnections
// and recovery, and uploads confirmed by their client numbers, with the
// numbers kept in a real SQLCipher account row; and, behind it, the real
// commit worker storing what the channel delivers.
#include "SwitchboardFixture.h"

#include "MessageTestSupport.h"
#include "ReceiveTestSupport.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoCommitHandOff.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoMessageCommitThread.h"
#include "TestMessageEnvironment.h"
#include "ZemvoMessageService.h"
#include "ZemvoNetworkInfoGetContext.h"
#include "ZemvoRequestContext.h"
#include "ZemvoServerAPI.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QSqlError>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>

using namespace sbtest;

class tst_ZemvoSwitchboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void socketUrlsAreAlwaysEncrypted_data();
    void socketUrlsAreAlwaysEncrypted();
    void plainServerUrlStillLogsInOverTls();
    void untrustedServersNeverSeeTheToken_data();
    void untrustedServersNeverSeeTheToken();
    void logonCarriesCredentialsAndSyncsWithoutDuplicates();
    void uncommittedMessagesComeAgainAfterReconnect();
    void backlogBehindAnOpenedAnswerIsNotLost();
    void postsAndUploadsShareOneMailbox();
    void serverEventsReachTheirSignals_data();
    void serverEventsReachTheirSignals();
    void networkUpdateAsksForTheNetworkInfo_data();
    void networkUpdateAsksForTheNetworkInfo();
    void networkUpdateWithoutTaskServiceIsReported();
    void firstDeviceSyncIsDeferredLaterOnesApplied();
    void heartbeatLossReconnectsAtOnce();
    void policyCloseIsServerRestart();
    void refusedLoginIsNotRetried();
    void lostServerIsRetriedWithBackoff();
    void logoutStopsRecovery();
    void reconnectionWithoutSessionKeepsRetrying();
    void senderThatCannotBeCreatedIsKept();
    void syncLimitPausesAndResumes();
    void confirmationsCompleteUploadsByClientNumber();
    void uploadsOutsideLoginFailAtOnce();
    void restartFailsUnconfirmedUploadsOnce();
    void unstoredDownloadIsAskedForAgainAfterARestart_data();
    void unstoredDownloadIsAskedForAgainAfterARestart();
    void storedDownloadLetsThePositionPassTheConfirmation_data();
    void storedDownloadLetsThePositionPassTheConfirmation();
    void redeliveredDownloadIsStoredAndAnnouncedOnce_data();
    void redeliveredDownloadIsStoredAndAnnouncedOnce();
    void backlogBeyondTheWindowWaitsWhileTheCommitWorkerIsBusy();

private:
    QJsonObject store(const QString &messageId, int copies = 1)
    {
        return f.server->switchboard(QJsonObject{{"op", "store"},
                                                 {"app", f.session->appId()},
                                                 {"messageId", messageId},
                                                 {"fromUser", QStringLiteral("peer-user-hash")},
                                                 {"fromApp", QStringLiteral("peer-app")},
                                                 {"vgroupId", QStringLiteral("Cvgroup")},
                                                 {"body", QString::fromLatin1(QByteArray("sealed packet").toBase64())},
                                                 {"copies", copies}});
    }
    // A text (the plain test payload "1000") waiting for this device; its
    // server number.
    qint64 storeText(const QString &messageId, const QString &fromUser = QStringLiteral("peer-user-hash"),
                     const QString &fromApp = QString())
    {
        return qint64(f.server
                          ->switchboard(QJsonObject{{"op", "store"},
                                                    {"app", f.session->appId()},
                                                    {"messageId", messageId},
                                                    {"fromUser", fromUser},
                                                    {"fromApp", fromApp.isEmpty() ? fromUser + QStringLiteral("-app") : fromApp},
                                                    {"vgroupId", QStringLiteral("Cvgroup")},
                                                    {"body", QString::fromLatin1(QByteArray("1000").toBase64())}})
                          .value("serverMsn")
                          .toDouble());
    }
    // Posts a packet for this device over HTTPS, as the message post of
    // another client of the account would; the server's message id.
    QString post(const QByteArray &packet)
    {
        ZemvoServerAPI api;
        QJsonObject upload = api.activeSessionIdentityJson();
        upload.insert("msgType", "1000");
        upload.insert("ttl", 60);
        upload.insert("recipients", QJsonArray());
        upload.insert("outbox", QJsonArray{f.session->appId()});
        upload.insert("hash", QString::fromLatin1(QCryptographicHash::hash(packet, QCryptographicHash::Sha256).toHex()));
        upload.insert("vgroupid", "Cvgroup");
        QNetworkRequest request(QUrl(ZemvoAppContext::postMessageURL()));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({f.server->caCertificate()});
        request.setSslConfiguration(tls);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zemvo Desktop"));
        request.setRawHeader("Authorization", "Basic " + nettest::basicCredential.toBase64());
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        const QByteArray secure =
            api.encryptServerSessionString(QString::fromUtf8(QJsonDocument(upload).toJson(QJsonDocument::Compact))).toLatin1();
        for (const auto &[name, value] : {std::pair{QByteArray("json_secure"), secure},
                                          std::pair{QByteArray("json_id"), f.session->appId().toLatin1()},
                                          std::pair{QByteArray("blob"), packet}}) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
            part.setBody(value);
            form->append(part);
        }
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(nam.post(request, form));
        form->setParent(reply.get());
        QEventLoop loop;
        connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer =
            QJsonDocument::fromJson(api.decryptServerSessionString(QByteArray::fromBase64(reply->readAll())).toUtf8()).object();
        return answer.value("status").toInt(-1) == 0 ? answer.value("msgID").toString() : QString();
    }
    QJsonArray waiting(const QString &app) { return f.server->mailbox(app).value("messages").toArray(); }
    QJsonArray received(const QString &kind)
    {
        QJsonArray out;
        for (const QJsonValue &v : f.serverState().value("received").toArray()) {
            if (v.toObject().value("kind").toString() == kind)
                out.append(v);
        }
        return out;
    }

    // ---- the real commit worker behind the channel ----
    // What keeps the first download from being stored.
    enum class Hold { Validation, Refusal, Sender };
    // The first text, "M-1": from a second account's device when its
    // sender's validation holds it (the server answers the validation
    // through the task worker), else from an unknown peer.
    bool storeFirst(Hold hold, qint64 *serverMsn);
    void startStoring();
    void stopStoring();
    void drainCommits();
    void holdFirstDownload(Hold hold);
    void releaseHold(Hold hold);
    qint64 uploadConfirmed();
    int announced(const QString &msgID)
    {
        QMutexLocker locker(&f.mutex);
        return int(m_announced.count(msgID));
    }
    static QString lastLogonNumber(const QJsonObject &state)
    {
        return state.value("connections").toArray().last().toObject().value("zemvo-last-msg-id").toString();
    }

    static inline const QString kUserInfo = QStringLiteral("/getUserInfo.php");
    SwitchboardFixture f;
    std::unique_ptr<ZemvoMessageService> m_messages;
    std::unique_ptr<MessageTest::Convo> m_convo;
    QList<ZemvoDBObject *> m_stored;
    QStringList m_announced; // the ids of the messages the commit announced
};

// The message service's commit worker takes what the channel delivers and
// stores it in the fixture's store, in one conversation row; the bodies are
// the plain test payloads ("1000": a text).
void tst_ZemvoSwitchboard::startStoring()
{
    TestMessageEnvironment::shared().accountRow = [this]() { return f.account.get(); };
    if (!m_convo) {
        // A room whose state has not arrived yet: the commit step keeps a
        // text from any sender there, whichever user the channel made.
        m_convo = std::make_unique<MessageTest::Convo>(1, QStringLiteral("Cvgroup"), 1);
        // Stored rows belong to their conversation's cache in the program;
        // here the test releases them.
        connect(&m_convo->messages, &ZemvoNotifyList::addedItem, &m_convo->messages,
                [this](ZemvoDBObject *item) {
                    QMutexLocker locker(&f.mutex);
                    m_stored.append(item);
                    if (auto *message = dynamic_cast<ZemvoCore::ZemvoMessage *>(item))
                        m_announced.append(message->getMsgID());
                }, Qt::DirectConnection);
    }
    m_messages = std::make_unique<ZemvoMessageService>();
    m_messages->commitWorker()->setBodyDecoder(&ReceiveTest::plainDecode);
    m_messages->login();
    QVERIFY(waitUntil([&]() { return m_messages->isLoggedIn(); }));
    f.service.reset();
    f.startService({}, false);
    // Each received message gets the test's conversation before the
    // channel's hand-over to the commit worker (connected after this, so
    // called after it) takes it.
    QObject::connect(f.service->worker(), &ZemvoSwitchboardThread::signalCommitMessage, f.service->worker(),
                     [this](int, ZemvoCore::ZemvoInbox *inbox, ZemvoRequestContext *) {
                         if (!inbox)
                             return;
                         inbox->convo = m_convo.get();
                     },
                     Qt::DirectConnection);
    f.service->connectMessageService(m_messages.get());
}

// The process stops: the channel goes, the message service logs out (what
// its commit worker still holds is discarded) and ends.
void tst_ZemvoSwitchboard::stopStoring()
{
    f.service.reset();
    m_messages->logout(1);
    drainCommits();
    m_messages.reset();
    TestMessageEnvironment::shared().accountRow = nullptr;
    for (ZemvoDBObject *item : std::exchange(m_stored, {}))
        ZemvoDBObject::deferredDelete(item);
}

// Everything handed to the commit worker so far has been taken in.
void tst_ZemvoSwitchboard::drainCommits()
{
    QVERIFY(QMetaObject::invokeMethod(m_messages->commitWorker(), []() {}, Qt::BlockingQueuedConnection));
}

bool tst_ZemvoSwitchboard::storeFirst(Hold hold, qint64 *serverMsn)
{
    Peer bob;
    if (hold == Hold::Validation && !(f.registerPeer(&bob) && f.startTasks()))
        return false;
    *serverMsn = hold == Hold::Validation ? storeText("M-1", bob.serverHash, bob.appId) : storeText("M-1");
    return *serverMsn > 0;
}

void tst_ZemvoSwitchboard::holdFirstDownload(Hold hold)
{
    QMutexLocker locker(&f.mutex);
    switch (hold) {
    case Hold::Validation:
        // The server keeps its answer until the hold ends.
        QVERIFY(f.server->script(QJsonObject{{"path", kUserInfo}, {"pass", true}, {"hold", true}}));
        break;
    case Hold::Refusal:
        QCOMPARE(ZemvoDBAdapter::execQuery(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Zemvo_Message "
                                                          "WHEN NEW.msgID = 'M-1' BEGIN SELECT RAISE(ABORT, 'refused'); END"))
                     .lastError()
                     .type(),
                 QSqlError::NoError);
        break;
    case Hold::Sender:
        QVERIFY(f.refuseNewSenders(1000, QStringLiteral("peer-user-hash")));
        break;
    }
}

void tst_ZemvoSwitchboard::releaseHold(Hold hold)
{
    if (hold == Hold::Validation) {
        // The request may still be on its way to the server.
        QVERIFY(f.releaseOne(kUserInfo));
        return;
    }
    QMutexLocker locker(&f.mutex);
    switch (hold) {
    case Hold::Validation:
        break;
    case Hold::Refusal:
        QCOMPARE(ZemvoDBAdapter::execQuery(QStringLiteral("DROP TRIGGER refuse")).lastError().type(), QSqlError::NoError);
        break;
    case Hold::Sender:
        f.acceptNewSenders();
        break;
    }
}

// Sends one upload and waits for its confirmation; the server number of
// that confirmation (the test server gives every stored message and every
// confirmation the next number of one sequence, so a probe stored after it
// names it).
qint64 tst_ZemvoSwitchboard::uploadConfirmed()
{
    FakeSend upload("uploaded while a download waits");
    upload.upload().recipients.clear();
    if (!f.service->sendMessage(&upload) || !waitUntil([&]() { return upload.completions() == 1; }))
        return -1;
    const QJsonObject probe = f.server->switchboard(QJsonObject{{"op", "store"}, {"app", "probe-app"}, {"messageId", "probe"}});
    return upload.status() == 0 ? qint64(probe.value("serverMsn").toDouble()) - 1 : -1;
}

void tst_ZemvoSwitchboard::init()
{
    // The network information is read into the signed-in account.
    const bool withSessionObject = qstrcmp(QTest::currentTestFunction(), "networkUpdateAsksForTheNetworkInfo") == 0;
    QString why;
    QVERIFY2(f.start(&why, {}, withSessionObject), qPrintable(why));
}

void tst_ZemvoSwitchboard::cleanup()
{
    if (m_messages)
        stopStoring();
    m_announced.clear();
    f.stop();
    m_convo.reset();
}

void tst_ZemvoSwitchboard::socketUrlsAreAlwaysEncrypted_data()
{
    QTest::addColumn<QString>("serverUrl");
    QTest::addColumn<QString>("socketUrl");
    QTest::newRow("https in capitals") << "HTTPS://Chat.Example.org/switchboard" << "wss://Chat.Example.org/switchboard";
    QTest::newRow("http") << "http://chat.example.org/switchboard" << "wss://chat.example.org/switchboard";
    QTest::newRow("ws") << "ws://chat.example.org/switchboard" << "wss://chat.example.org/switchboard";
    QTest::newRow("wss kept") << "wss://chat.example.org/switchboard" << "wss://chat.example.org/switchboard";
    QTest::newRow("no scheme") << "chat.example.org/switchboard" << "wss://chat.example.org/switchboard";
}

void tst_ZemvoSwitchboard::socketUrlsAreAlwaysEncrypted()
{
    QFETCH(QString, serverUrl);
    QFETCH(QString, socketUrl);
    QCOMPARE(ZemvoSwitchboardThread::socketUrlFor(serverUrl), socketUrl);
}

void tst_ZemvoSwitchboard::plainServerUrlStillLogsInOverTls()
{
    ZemvoAppContext::setBaseURL(f.server->baseUrl().replace(QStringLiteral("https://"), QStringLiteral("http://")));
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states)); // the server speaks TLS only
}

void tst_ZemvoSwitchboard::untrustedServersNeverSeeTheToken_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("self-signed, pinned authority appended") << "forged";
    QTest::newRow("another authority") << "foreign";
}

// The upgrade request carries the token, so a server that fails the TLS
// check against the pins must never receive it; the channel keeps backing
// off instead of logging in.
void tst_ZemvoSwitchboard::untrustedServersNeverSeeTheToken()
{
    QFETCH(QString, kind);
    QTemporaryDir files;
    QStringList args;
    if (kind == QLatin1String("forged")) {
        const QString key = files.filePath("key.pem"), leaf = files.filePath("leaf.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                  "-keyout", key, "-out", leaf, "-days", "2", "-subj", "/O=Zemvo Test/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1"});
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        QFile leafFile(leaf), chain(files.filePath("chain.pem"));
        QVERIFY(leafFile.open(QIODevice::ReadOnly) && chain.open(QIODevice::WriteOnly));
        chain.write(leafFile.readAll() + f.server->caPem());
        chain.close();
        args = QStringList{"--cert", chain.fileName(), "--key", key, "--ca", leaf};
    }
    nettest::NetworkTestServer other(nettest::defaultAccounts(), args);
    QVERIFY2(other.isRunning(), qPrintable(other.error()));
    ZemvoAppContext::setBaseURL(other.baseUrl());
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    f.service->login(f.session->userIdHash(), f.session->appId(), f.session->authToken(), "net-1", false);
    QVERIFY(waitUntil([&]() {
        QMutexLocker locker(&f.mutex);
        return f.backoffAttempts.size() >= 2;
    }));
    QCOMPARE(f.countStatus(states, StatusLoggedIn), 0);
    QCOMPARE(other.switchboard(QJsonObject{{"op", "state"}}).value("connections").toArray().size(), 0);
}

void tst_ZemvoSwitchboard::logonCarriesCredentialsAndSyncsWithoutDuplicates()
{
    QVERIFY(!store("M-1").isEmpty());
    QVERIFY(!store("M-2", 2).isEmpty()); // delivered twice with one number
    QVERIFY(!store("M-3").isEmpty());
    int32_t status = 0;
    ZemvoContextRef context = activeSessionGetActiveContext(getActiveSession(), &status);
    CFStringRef correlation = CFStringCreateWithCString(nullptr, "corr-4711", kCFStringEncodingUTF8);
    zemvoContextSetCorrelationID(context, correlation);
    CFRelease(correlation);
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QueuedSignalSpy starts(f.service.get(), &ZemvoSwitchboardService::signalDownloadAtLoginStart);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    QVERIFY(f.service->isLoggedIn());
    QCOMPARE(states.first().at(0).toInt(), int(ZemvoServiceStates::LoggedIn));

    const QJsonObject headers = f.serverState().value("connections").toArray().first().toObject();
    QCOMPARE(headers.value("zemvo-user").toString(), f.session->userIdHash());
    QCOMPARE(headers.value("zemvo-appid").toString(), f.session->appId());
    QCOMPARE(headers.value("zemvo-auth-token").toString(), f.session->authToken());
    QCOMPARE(headers.value("zemvo-platform").toString(), QStringLiteral("Win"));
    QCOMPARE(headers.value("zemvo-network-id").toString(), QStringLiteral("net-1"));
    QCOMPARE(headers.value("zemvo-api-version").toString(), QStringLiteral("2"));
    QCOMPARE(headers.value("zemvo-last-msg-id").toString(), QStringLiteral("0"));
    QCOMPARE(headers.value("legacy-download").toString(), QStringLiteral("false"));
    QCOMPARE(headers.value("zemvo-correlation-id").toString(), QStringLiteral("corr-4711"));
    QCOMPARE(starts.count(), 1);
    QCOMPARE(starts.first().at(0).toInt(), 3);

    // Each stored message once, in order, as part of the login-time sync;
    // then the end of the sync; the duplicate is gone.
    const QList<Commit> commits = f.sink.commits();
    QCOMPARE(commits.size(), 4);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(commits[i].context, int(ZemvoSwitchboardThread::CommitLoginStarted));
        QCOMPARE(commits[i].msgID, QStringLiteral("M-%1").arg(i + 1));
        QCOMPARE(commits[i].serverMsn, qint64(i + 1));
        QCOMPARE(commits[i].body, QByteArray("sealed packet"));
    }
    QCOMPARE(commits[3].context, int(ZemvoSwitchboardThread::CommitLoginComplete));
    QVERIFY(commits[3].msgID.isEmpty());
    // The channel never moves the last message number for a download: that
    // is the commit worker's, once the message is stored.
    QCOMPARE(f.account->lastMsgId(), qint64(0));

    // Presence went out with the login; a live message is committed live.
    QTRY_COMPARE(received("presence").size(), 1);
    QCOMPARE(received("presence").first().toObject().value("status").toInt(), 1);
    QVERIFY(!store("M-4").isEmpty());
    QTRY_COMPARE(f.sink.messages().size(), 4);
    QCOMPARE(f.sink.messages().last().context, int(ZemvoSwitchboardThread::CommitLive));
}

void tst_ZemvoSwitchboard::uncommittedMessagesComeAgainAfterReconnect()
{
    store("M-1");
    store("M-2");
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    // Only the first was stored by the commit worker.
    QVERIFY(f.account->setLastMsgId(1, false));
    const int before = states.count();
    f.server->switchboard(QJsonObject{{"op", "close"}, {"app", f.session->appId()}, {"code", 1001}, {"reason", "going away"}});
    QVERIFY(f.waitForStatus(states, StatusDisconnected, before));
    QVERIFY(f.waitForStatus(states, StatusLoggedIn, before));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd, before));
    const QJsonArray connections = f.serverState().value("connections").toArray();
    QCOMPARE(connections.size(), 2);
    QCOMPARE(connections.last().toObject().value("zemvo-last-msg-id").toString(), QStringLiteral("1"));
    QCOMPARE(f.sink.messages().size(), 3);
    QCOMPARE(f.sink.messages().last().msgID, QStringLiteral("M-2"));
    QCOMPARE(f.sink.messages().last().context, int(ZemvoSwitchboardThread::CommitLoginStarted));
}

// At logon the server seals the whole waiting backlog onto the channel at
// once. An answer to a request sealed after it, opened while the channel is
// still at the first frame, must not make the frames behind it look like
// replays: each of them is handed on once, in order.
void tst_ZemvoSwitchboard::backlogBehindAnOpenedAnswerIsNotLost()
{
    const int backlog = 1500;
    QList<QJsonObject> commands;
    for (int i = 1; i <= backlog; ++i) {
        commands.append(QJsonObject{{"op", "store"},
                                    {"app", f.session->appId()},
                                    {"messageId", QStringLiteral("B-%1").arg(i)},
                                    {"fromUser", QStringLiteral("peer-user-hash")},
                                    {"fromApp", QStringLiteral("peer-app")},
                                    {"vgroupId", QStringLiteral("Cvgroup")},
                                    {"body", QString::fromLatin1(QByteArray("sealed packet").toBase64())}});
    }
    QCOMPARE(f.server->switchboardAll(commands), backlog);
    // The channel thread waits at its first download until the answer of
    // a request made meanwhile has been opened (never longer than the wait
    // of this test, so a failing run cannot hang).
    auto answerOpened = std::make_shared<QSemaphore>();
    auto atFirstDownload = std::make_shared<std::atomic<bool>>(false);
    connect(f.service->worker(), &ZemvoSwitchboardThread::signalCommitMessage, f.service->worker(),
            [answerOpened, atFirstDownload](int, ZemvoCore::ZemvoInbox *inbox, ZemvoRequestContext *) {
                if (inbox && !atFirstDownload->exchange(true))
                    answerOpened->tryAcquire(1, 10000);
            },
            Qt::DirectConnection);
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(waitUntil([&]() { return atFirstDownload->load(); }));
    const QString posted = post("posted while the backlog waits");
    answerOpened->release();
    QVERIFY2(!posted.isEmpty(), "the answer to the post was not opened");
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));

    // The bulk store numbers the messages in its own order: each number
    // once, in order, and every stored message among them.
    const QList<Commit> messages = f.sink.messages();
    QVERIFY(messages.size() >= backlog);
    QSet<QString> ids;
    for (int i = 0; i < backlog; ++i) {
        QCOMPARE(messages[i].serverMsn, qint64(i + 1));
        ids.insert(messages[i].msgID);
    }
    for (int i = 1; i <= backlog; ++i)
        QVERIFY2(ids.contains(QStringLiteral("B-%1").arg(i)), qPrintable(QStringLiteral("B-%1 lost").arg(i)));
}

// One store behind both roads: what the message post stored waits for the
// logon, a post made while the device is on the channel arrives live, a
// logon whose last number covers a message takes it out of the mailbox, and
// an upload on the channel waits in the mailboxes of its recipients and of
// the sender's other devices as a post would.
void tst_ZemvoSwitchboard::postsAndUploadsShareOneMailbox()
{
    const QString before = post("posted before the logon");
    QVERIFY(!before.isEmpty());
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    QTRY_COMPARE(f.sink.messages().size(), 1);
    QCOMPARE(f.sink.messages().first().msgID, before);
    QCOMPARE(f.sink.messages().first().context, int(ZemvoSwitchboardThread::CommitLoginStarted));
    QCOMPARE(f.sink.messages().first().body, QByteArray("posted before the logon"));

    const QString live = post("posted live");
    QVERIFY(!live.isEmpty());
    QTRY_COMPARE(f.sink.messages().size(), 2);
    QCOMPARE(f.sink.messages().last().msgID, live);
    QCOMPARE(f.sink.messages().last().context, int(ZemvoSwitchboardThread::CommitLive));
    QCOMPARE(f.sink.messages().last().body, QByteArray("posted live"));
    const QJsonArray stored = waiting(f.session->appId());
    QCOMPARE(stored.size(), 2);
    QCOMPARE(f.sink.messages().first().serverMsn, qint64(stored.first().toObject().value("serverMsn").toDouble()));
    QCOMPARE(f.sink.messages().last().serverMsn, qint64(stored.last().toObject().value("serverMsn").toDouble()));

    // Only the first was stored by the commit worker.
    QVERIFY(f.account->setLastMsgId(f.sink.messages().first().serverMsn, false));
    const int reconnect = states.count();
    f.server->switchboard(QJsonObject{{"op", "close"}, {"app", f.session->appId()}, {"code", 1001}, {"reason", "going away"}});
    QVERIFY(f.waitForStatus(states, StatusDisconnected, reconnect));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd, reconnect));
    QCOMPARE(f.sink.messages().size(), 3);
    QCOMPARE(f.sink.messages().last().msgID, live);
    QCOMPARE(f.sink.messages().last().context, int(ZemvoSwitchboardThread::CommitLoginStarted));
    QCOMPARE(waiting(f.session->appId()).size(), 1);
    QCOMPARE(waiting(f.session->appId()).first().toObject().value("msgID").toString(), live);

    // The uploading device is among its own devices; it gets no copy back.
    FakeSend upload("uploaded on the channel");
    upload.upload().ownDevices = {{f.session->appId(), QStringLiteral("example.org")},
                                  {QStringLiteral("own-other-app"), QStringLiteral("example.org")}};
    QVERIFY(f.service->sendMessage(&upload));
    QVERIFY(waitUntil([&]() { return upload.completions() == 1; }));
    QCOMPARE(upload.status(), 0);
    const QJsonArray peer = waiting(QStringLiteral("peer-app"));
    QCOMPARE(peer.size(), 1);
    const QJsonObject message = peer.first().toObject();
    QCOMPARE(message.value("msgID").toString(), upload.messageId());
    QCOMPARE(QByteArray::fromBase64(message.value("packet").toString().toLatin1()), QByteArray("uploaded on the channel"));
    QCOMPARE(message.value("sender").toString(), f.session->userIdHash());
    QCOMPARE(message.value("senderAppId").toString(), f.session->appId());
    QCOMPARE(message.value("vgroupid").toString(), QStringLiteral("Cvgroup"));
    QCOMPARE(waiting(QStringLiteral("own-other-app")).size(), 1);
    QCOMPARE(waiting(f.session->appId()).size(), 1);
    QVERIFY(f.barrier());
    QCOMPARE(f.sink.messages().size(), 3);
}

void tst_ZemvoSwitchboard::serverEventsReachTheirSignals_data()
{
    QTest::addColumn<QJsonObject>("command");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantList>("arguments"); // empty: the signal must not come

    const QByteArray kick = SIGNAL(signalAdminUserSuspend(SBSessionError, QString));
    QTest::newRow("kick, token mismatch") << QJsonObject{{"kind", "kick"}, {"code", 5}} << kick
                                          << QVariantList{5, QStringLiteral("SSO Reauthentication Required.")};
    QTest::newRow("kick, password") << QJsonObject{{"kind", "kick"}, {"code", 1}} << kick
                                    << QVariantList{1, QStringLiteral("Password Changed.")};
    QTest::newRow("kick, code unknown to the schema")
        << QJsonObject{{"kind", "kick"}, {"code", 9}} << kick << QVariantList{0, QStringLiteral("Unknown reason or error.")};
    const QByteArray settings = SIGNAL(signalAdminSettingsUpdate(uint));
    QTest::newRow("new settings")
        << QJsonObject{{"kind", "settings"}, {"settings", QJsonObject{{"guardEnabled", true}, {"permmod", 1700000123}}}}
                                  << settings << QVariantList{42u};
    QTest::newRow("settings that are not JSON")
        << QJsonObject{{"kind", "settings"}, {"raw", QString::fromLatin1(QByteArray("{broken").toBase64())}} << settings
        << QVariantList{};
    QTest::newRow("settings that are not Base64")
        << QJsonObject{{"kind", "settings"}, {"raw", "*** not base64 ***"}} << settings << QVariantList{};
    const QByteArray verification = SIGNAL(signalAtoDeviceAdd(bool, QString, QString));
    QTest::newRow("device verification shown")
        << QJsonObject{{"kind", "deviceVerification"}, {"code", "4711"}, {"hide", false}, {"newDeviceType", 1}}
        << verification << QVariantList{true, QStringLiteral("4711"), QStringLiteral("Andoid")};
    QTest::newRow("device verification, no hide flag")
        << QJsonObject{{"kind", "deviceVerification"}, {"newDeviceType", 9}} << verification
        << QVariantList{false, QString(), QString()};
    QTest::newRow("device add") << QJsonObject{{"kind", "deviceAdd"}, {"acceptBackup", true}, {"hide", false}}
                                << QByteArray(SIGNAL(signalDeviceAddRequest(bool, bool))) << QVariantList{true, false};
    QTest::newRow("device reset") << QJsonObject{{"kind", "deleteUser"}}
                                  << QByteArray(SIGNAL(signalAdminDeviceSuspend())) << QVariantList{QVariant()};
}

void tst_ZemvoSwitchboard::serverEventsReachTheirSignals()
{
    QFETCH(QJsonObject, command);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantList, arguments);
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QueuedSignalSpy spy(f.service.get(), signal.constData());
    QVERIFY(f.event(command));
    QVERIFY(f.barrier());
    // Settings that open reach the environment, others never.
    if (command.value("kind") == QLatin1String("settings"))
        QCOMPARE(f.environment->lastSettingsStamp(), arguments.isEmpty() ? 0u : 1700000123u);
    if (arguments.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    if (arguments.first().isValid()) {
        for (int i = 0; i < arguments.size(); ++i) {
            const QVariant actual = spy.first().at(i);
            const QString text = actual.userType() == qMetaTypeId<SBSessionError>()
                                     ? QString::number(int(actual.value<SBSessionError>()))
                                     : actual.toString();
            QCOMPARE(text, arguments.at(i).toString());
        }
    }
}

void tst_ZemvoSwitchboard::networkUpdateAsksForTheNetworkInfo_data()
{
    QTest::addColumn<QJsonObject>("answer"); // the server's, scripted
    QTest::addColumn<bool>("announced");
    const QJsonObject info{{"status", 0}, {"name", "Example Org"}, {"version", 4}, {"admins", QJsonArray{"a@example.org"}}};
    QTest::newRow("answered") << QJsonObject{{"sealed", info}, {"sealedBase64", true}} << true;
    QTest::newRow("refused") << QJsonObject{{"sealed", QJsonObject{{"status", 5}}}, {"sealedBase64", true}} << false;
    QTest::newRow("bare status") << QJsonObject{{"apiStatus", 16}} << false;
    QTest::newRow("server error") << QJsonObject{{"httpStatus", 500}} << false;
    QTest::newRow("connection dropped") << QJsonObject{{"drop", true}} << false;
}

// A changed network: the frame makes the task worker ask the server for the
// network's information, which the signed-in account takes in; only a
// success is announced, a failure is logged, and the request is released
// either way.
void tst_ZemvoSwitchboard::networkUpdateAsksForTheNetworkInfo()
{
    QFETCH(QJsonObject, answer);
    QFETCH(bool, announced);
    answer.insert("path", "/getNetworkInfo.php");
    QVERIFY(f.server->script(answer));
    QVERIFY(f.startTasks());
    QObject watcher;
    std::atomic<int> asked{0};
    std::atomic<int> released{0};
    QMutex seenMutex;
    QSet<ZemvoRequestContext *> seen; // a re-queue is not a new request
    connect(f.tasks.get(), &ZemvoTaskService::signalMakeRequest, &watcher, [&](ZemvoRequestContext *context) {
        QMutexLocker locker(&seenMutex);
        if (!qobject_cast<ZemvoNetworkInfoGetContext *>(context) || seen.contains(context))
            return;
        seen.insert(context);
        ++asked;
        connect(context, &QObject::destroyed, &watcher, [&]() { ++released; }, Qt::DirectConnection);
    }, Qt::DirectConnection);
    const QString nameBefore = ZemvoCore::ZemvoAccount(1).networkName;
    QueuedSignalSpy updates(f.service.get(), &ZemvoSwitchboardService::signalNetworkInfoUpdate);
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    if (!announced)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Get network info failed: .+")));

    SwitchboardMessage frame;
    frame.mutable_network_update();
    const QByteArray bytes = QByteArray::fromStdString(frame.SerializeAsString());
    QVERIFY(f.event(QJsonObject{{"kind", "raw"}, {"frame", QString::fromLatin1(bytes.toBase64())}}));
    QVERIFY(waitUntil([&]() { return released.load() == 1; }));
    // The announcement was posted before the release.
    QCoreApplication::processEvents();
    QCOMPARE(asked.load(), 1);
    int requests = 0;
    for (const QJsonValue &entry : f.server->requests())
        requests += entry.toObject().value("target").toString().endsWith(QLatin1String("/getNetworkInfo.php")) ? 1 : 0;
    QCOMPARE(requests, 1);
    QCOMPARE(updates.count(), announced ? 1 : 0);
    QCOMPARE(ZemvoCore::ZemvoAccount(1).networkName, announced ? QStringLiteral("Example Org") : nameBefore);
}

namespace {

// The warnings of the services' log, as they happen (on any thread); the
// test framework's own handler still sees every message.
QtMessageHandler g_previousHandler = nullptr;
QMutex g_warningsMutex;
QStringList g_warnings;

void recordWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "zemvo.services") == 0) {
        QMutexLocker locker(&g_warningsMutex);
        g_warnings << text;
    }
    g_previousHandler(type, context, text);
}

} // namespace

// No task worker runs when the frame arrives: the request is not lost
// silently, it completes at once with the reason, which is logged, and
// nothing reaches the server.
void tst_ZemvoSwitchboard::networkUpdateWithoutTaskServiceIsReported()
{
    QVERIFY(!ZemvoTaskService::instance());
    QueuedSignalSpy updates(f.service.get(), &ZemvoSwitchboardService::signalNetworkInfoUpdate);
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    const QString expected = QStringLiteral("Get network info failed: Task Service Not Running.");
    QTest::ignoreMessage(QtWarningMsg, qPrintable(expected));
    {
        QMutexLocker locker(&g_warningsMutex);
        g_warnings.clear();
    }
    g_previousHandler = qInstallMessageHandler(recordWarning);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });

    SwitchboardMessage frame;
    frame.mutable_network_update();
    const QByteArray bytes = QByteArray::fromStdString(frame.SerializeAsString());
    QVERIFY(f.event(QJsonObject{{"kind", "raw"}, {"frame", QString::fromLatin1(bytes.toBase64())}}));
    QVERIFY(waitUntil([&]() {
        QMutexLocker locker(&g_warningsMutex);
        return g_warnings.contains(expected);
    }));
    QCOMPARE(updates.count(), 0);
    for (const QJsonValue &entry : f.server->requests())
        QVERIFY(!entry.toObject().value("target").toString().endsWith(QLatin1String("/getNetworkInfo.php")));
}

namespace {

// A listed conversation with a read state, as the store holds it.
ZemvoCore::ZemvoConvo *listedConvo(const QString &vGroupID, qint64 viewTime, qint64 readTime)
{
    auto *convo = new ZemvoCore::ZemvoConvo;
    convo->setPersist(false);
    convo->vGroupID = vGroupID;
    convo->lastViewTimestamp = viewTime;
    convo->lastReadTimestamp = readTime;
    ZemvoConvoList::instance().insertItem(vGroupID, convo);
    return convo;
}

void unlist(ZemvoCore::ZemvoConvo *convo)
{
    ZemvoConvoList::instance().removeItem(convo->vGroupID);
    ZemvoDBObject::deferredDelete(convo);
}

}

// The login-time read states wait for the commit worker; every later one
// applies to the stored conversations at once, and a conversation whose own
// state is newer answers with it.
void tst_ZemvoSwitchboard::firstDeviceSyncIsDeferredLaterOnesApplied()
{
    ZemvoCore::ZemvoConvo *newer = listedConvo("C1", 77, 1234567890123456);
    ZemvoCore::ZemvoConvo *older = listedConvo("C2", 1, 1000000);
    // The correction carries the listed conversations' unread total.
    newer->unreadMessages = 1;
    older->unreadMessages = 2;
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    const QJsonObject sync{{"kind", "deviceSync"},
                           {"vgroups", QJsonArray{QJsonObject{{"vgroupId", "C1"}, {"readTime", 5}, {"secs", 10}, {"microSecs", 7}},
                                                  QJsonObject{{"vgroupId", "C2"}, {"readTime", 9}, {"secs", 20}, {"microSecs", 3}},
                                                  QJsonObject{{"vgroupId", "unknown"}, {"readTime", 1}}}}};
    QVERIFY(f.event(sync));
    QVERIFY(f.barrier());
    QCOMPARE(f.sink.deferred().size(), 3);
    QCOMPARE(f.sink.deferred().first().vgroupID, QStringLiteral("C1"));
    QCOMPARE(f.sink.deferred().first().microSecs, 7);
    QCOMPARE(older->lastReadTimestamp, qint64(1000000));

    QVERIFY(f.event(sync));
    QVERIFY(f.barrier());
    QCOMPARE(f.sink.deferred().size(), 3);
    QCOMPARE(older->lastViewTimestamp, qint64(9));
    QCOMPARE(older->lastReadTimestamp, qint64(20000003));
    QCOMPARE(newer->lastReadTimestamp, qint64(1234567890123456));
    // One correction, for C1 only, carrying the local state.
    QTRY_COMPARE(received("device_sync").size(), 1);
    const QJsonObject correction = received("device_sync").first().toObject();
    const QJsonObject group = correction.value("vgroups").toArray().first().toObject();
    QCOMPARE(group.value("vgroupId").toString(), QStringLiteral("C1"));
    QCOMPARE(group.value("readTime").toDouble(), 77.0);
    QCOMPARE(group.value("secs").toDouble(), 1234567890.0);
    QCOMPARE(group.value("microSecs").toDouble(), 123456.0);
    QCOMPARE(correction.value("unread").toInt(), 3);
    unlist(newer);
    unlist(older);
}

void tst_ZemvoSwitchboard::heartbeatLossReconnectsAtOnce()
{
    f.service.reset();
    f.startService([](ZemvoSwitchboardLinks &l) { l.heartbeatMs = 100; });
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    // A quiet but answering server is only pinged.
    QTest::qWait(450);
    QCOMPARE(f.countStatus(states, StatusDisconnected), 0);
    const int before = states.count();
    QVERIFY(!f.server->switchboard(QJsonObject{{"op", "silence"}, {"app", f.session->appId()}, {"dropAfterMs", 3000}})
                 .isEmpty());
    QVERIFY(f.waitForStatus(states, StatusDisconnected, before));
    QCOMPARE(f.findStatus(states, StatusDisconnected, before).at(2).toString(), QStringLiteral("Inactivity Timeout"));
    QVERIFY(f.waitForStatus(states, StatusLoggedIn, before));
    QCOMPARE(f.service->worker()->recovery.lastDelaySeconds(), 0);
    QVERIFY(f.backoffAttempts.isEmpty());
}

void tst_ZemvoSwitchboard::policyCloseIsServerRestart()
{
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    const int before = states.count();
    f.server->switchboard(QJsonObject{{"op", "close"}, {"app", f.session->appId()}, {"code", 1008}, {"reason", "restart"}});
    QVERIFY(f.waitForStatus(states, StatusConnectionLost, before));
    const QList<QVariant> lost = f.findStatus(states, StatusConnectionLost, before);
    QCOMPARE(lost.at(0).toInt(), int(ZemvoServiceStates::LoggedOut));
    QCOMPARE(lost.at(2).toString(), QStringLiteral("Switchboard server restart detected, you are being logged out."));
    QVERIFY(f.waitForStatus(states, StatusLoggedIn, before));
}

void tst_ZemvoSwitchboard::refusedLoginIsNotRetried()
{
    f.server->switchboard(QJsonObject{{"op", "logon"}, {"response", false}, {"pendingMessagesCount", 5}, {"times", -1}});
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QueuedSignalSpy starts(f.service.get(), &ZemvoSwitchboardService::signalDownloadAtLoginStart);
    f.service->login(f.session->userIdHash(), f.session->appId(), f.session->authToken(), "net-1", false);
    QVERIFY(f.waitForStatus(states, StatusLoginFailed));
    QCOMPARE(starts.count(), 1);
    QCOMPARE(starts.first().at(0).toInt(), 5);
    QCOMPARE(f.workerState(), int(ZemvoSwitchboardThread::DisconnectedState));
    QTest::qWait(100); // any recovery would have started by now (1 ms per back-off second)
    QCOMPARE(f.serverState().value("connections").toArray().size(), 1);
    QCOMPARE(f.countStatus(states, StatusLoggedIn), 0);
}

void tst_ZemvoSwitchboard::lostServerIsRetriedWithBackoff()
{
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    f.server.reset(); // the server goes away for good
    QVERIFY(f.waitForStatus(states, StatusDisconnected));
    // The first attempt is immediate; each later one backs off, at most
    // three steps deep; the count is not reset by failed attempts.
    QVERIFY(waitUntil([&]() {
        QMutexLocker locker(&f.mutex);
        return f.backoffAttempts.size() >= 5;
    }));
    QMutexLocker locker(&f.mutex);
    QCOMPARE(f.backoffAttempts.mid(0, 5), (QList<int>{1, 2, 3, 3, 3}));
    QCOMPARE(f.countStatus(states, StatusLoggedIn), 1);
}

void tst_ZemvoSwitchboard::logoutStopsRecovery()
{
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    const int before = states.count();
    f.service->logout(false);
    QVERIFY(f.waitForStatus(states, StatusUserLogout, before));
    QCOMPARE(states.count(), before + 1);
    QVERIFY(!f.service->isLoggedIn());
    // A recovery after the logout finds no credentials.
    QMetaObject::invokeMethod(f.service->worker(), "slotLoginRecover", Qt::BlockingQueuedConnection);
    QCOMPARE(f.workerState(), int(ZemvoSwitchboardThread::DisconnectedState));
    QCOMPARE(f.serverState().value("connections").toArray().size(), 1);

    // A silent logout reports nothing at all.
    const int relogin = states.count();
    f.service->login(f.session->userIdHash(), f.session->appId(), f.session->authToken(), "net-1", true);
    QVERIFY(f.waitForStatus(states, StatusLoggedIn, relogin));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd, relogin));
    const int again = states.count();
    f.service->logout(true);
    QVERIFY(waitUntil([&]() { return f.workerState() == ZemvoSwitchboardThread::DisconnectedState; }));
    QVERIFY(f.barrier() == false); // nobody is connected any more
    QCOMPARE(states.count(), again);
}

void tst_ZemvoSwitchboard::reconnectionWithoutSessionKeepsRetrying()
{
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    const int before = states.count();
    f.endCoreSession();
    f.server->switchboard(QJsonObject{{"op", "close"}, {"app", f.server->switchboard(QJsonObject{{"op", "state"}})
                                                                   .value("connected").toArray().first().toString()},
                                      {"code", 1001}});
    QVERIFY(f.waitForStatus(states, StatusDisconnected, before));
    // Without a session the reconnection cannot seal a frame: it must not
    // sit in LOGGING IN but keep backing off.
    QVERIFY(waitUntil([&]() {
        QMutexLocker locker(&f.mutex);
        return f.backoffAttempts.size() >= 3;
    }));
    QCOMPARE(f.workerState(), int(ZemvoSwitchboardThread::DisconnectedState));
    QCOMPARE(f.serverState().value("connections").toArray().size(), 1);
}

void tst_ZemvoSwitchboard::senderThatCannotBeCreatedIsKept()
{
    QVERIFY(f.refuseNewSenders(1));
    store("M-1");
    store("M-2");
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    // M-1 waited for its sender and went with the next download.
    QStringList ids;
    for (const Commit &c : f.sink.messages())
        ids.append(c.msgID);
    QCOMPARE(ids, (QStringList{"M-1", "M-2"}));
    QCOMPARE(f.account->lastMsgId(), qint64(0));
}

void tst_ZemvoSwitchboard::syncLimitPausesAndResumes()
{
    for (int i = 1; i <= 5; ++i)
        store(QStringLiteral("M-%1").arg(i));
    emit f.service->signalSyncDownloadLimit(2);
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    f.service->login(f.session->userIdHash(), f.session->appId(), f.session->authToken(), "net-1", false);
    QVERIFY(f.waitForStatus(states, StatusSyncWait));
    // The third download passed the limit: committed, then the pause.
    QCOMPARE(f.sink.messages().size(), 3);
    QCOMPARE(f.workerState(), int(ZemvoSwitchboardThread::SyncWait));
    f.account->setLastMsgId(3, false);
    emit f.service->signalSyncDownloadLimit(0);
    emit f.service->signalSyncDownloadResume();
    QVERIFY(f.waitForStatus(states, StatusSyncResume));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    QCOMPARE(f.serverState().value("connections").toArray().last().toObject().value("zemvo-last-msg-id").toString(),
             QStringLiteral("3"));
    QCOMPARE(f.sink.messages().size(), 5);
    QCOMPARE(f.sink.messages().last().msgID, QStringLiteral("M-5"));
}

void tst_ZemvoSwitchboard::confirmationsCompleteUploadsByClientNumber()
{
    // A stored row under the first number: the waiting send, not the row,
    // takes that number's confirmation.
    QVERIFY(f.storeOutbox(1));
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    // The server skips the first upload, accepts the second, rate-limits
    // the third and answers the fourth with a code it has no name for.
    f.server->switchboard(QJsonObject{{"op", "confirm"},
                                      {"scripts", QJsonArray{QJsonObject{{"skip", true}}, QJsonObject{},
                                                             QJsonObject{{"errorCode", 7}}, QJsonObject{{"errorCode", 12}}}}});
    FakeSend a("packet a"), b("packet b"), c("packet c"), d("packet d");
    for (FakeSend *send : {&a, &b, &c, &d})
        QVERIFY(f.service->sendMessage(send));
    QVERIFY(waitUntil([&]() { return d.completions() == 1; }));
    QCOMPARE(a.clientMsn(), quint64(1));
    QCOMPARE(d.clientMsn(), quint64(4));
    QCOMPARE(a.status(), 2002); // the gap before b's confirmation
    QCOMPARE(b.status(), 0);
    QVERIFY(b.messageId().startsWith(QLatin1Char('M')));
    QCOMPARE(c.status(), 18);
    QCOMPARE(d.status(), -2);
    for (FakeSend *send : {&a, &b, &c, &d})
        QCOMPARE(send->completions(), 1);
    // The frames as the server read them, and the numbers in the row.
    const QJsonArray uploads = received("send_message");
    QCOMPARE(uploads.size(), 4);
    QCOMPARE(uploads.at(1).toObject().value("clientMsn").toInt(), 2);
    QVERIFY(uploads.at(1).toObject().value("hashMatches").toBool());
    QCOMPARE(uploads.at(1).toObject().value("recipients").toArray(), QJsonArray{"peer-app"});
    QCOMPARE(uploads.at(1).toObject().value("senderApp").toString(), f.session->appId());
    QVERIFY(!uploads.at(1).toObject().contains("notifyMessageType"));
    f.reloadAccount();
    QCOMPARE(f.account->nextClientMsn(), qint64(5));
    QCOMPARE(f.account->nextExpectedClientMsn(), qint64(5));
    QVERIFY(f.account->lastMsgId() > 0); // confirmations store the server's number at once
    QCOMPARE(f.storedOutbox(1)->state, int(ZemvoCore::MsgState_Waiting));
}

void tst_ZemvoSwitchboard::uploadsOutsideLoginFailAtOnce()
{
    FakeSend send("packet");
    QVERIFY(f.service->sendMessage(&send));
    QVERIFY(waitUntil([&]() { return send.completions() == 1; }));
    QCOMPARE(send.status(), 2002);
    QCOMPARE(send.clientMsn(), quint64(0));
    QCOMPARE(f.account->nextClientMsn(), qint64(1));
}

void tst_ZemvoSwitchboard::restartFailsUnconfirmedUploadsOnce()
{
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    f.server->switchboard(QJsonObject{{"op", "confirm"}, {"scripts", QJsonArray{QJsonObject{{"skip", true}}}}});
    FakeSend lost("never confirmed");
    QVERIFY(f.service->sendMessage(&lost));
    QTRY_COMPARE(received("send_message").size(), 1);
    QCOMPARE(lost.completions(), 0);
    // The send's row, stored; the store counts what is written to it.
    QVERIFY(f.storeOutbox(1));
    QCOMPARE(ZemvoDBAdapter::execQuery(QStringLiteral("CREATE TABLE test_writes(n INTEGER)")).lastError().type(),
             QSqlError::NoError);
    QCOMPARE(ZemvoDBAdapter::execQuery(QStringLiteral("CREATE TRIGGER test_count_writes AFTER UPDATE ON Zemvo_Message "
                                                      "WHEN NEW.clientMSN = 1 BEGIN INSERT INTO test_writes VALUES(1); END"))
                 .lastError()
                 .type(),
             QSqlError::NoError);
    auto writesOfOutbox = []() { return MessageTest::scalar(QStringLiteral("SELECT COUNT(*) FROM test_writes")).toInt(); };
    int firstWrites = -1;

    // Two restarts; the server says both times that it never got number 1.
    for (int restart = 0; restart < 2; ++restart) {
        f.service.reset();
        f.reloadAccount();
        QCOMPARE(f.account->nextClientMsn(), qint64(2));
        f.server->switchboard(QJsonObject{{"op", "logon"}, {"lastReceivedClientMsn", 0}});
        f.startService();
        QueuedSignalSpy again(f.service.get(), &ZemvoSwitchboardService::signalState);
        QVERIFY(f.login(again));
        QVERIFY(f.waitForStatus(again, StatusSyncEnd));
        // The first restart fails the row; the second leaves it alone.
        if (restart == 0)
            firstWrites = writesOfOutbox();
    }
    QVERIFY(firstWrites > 0);
    QCOMPARE(writesOfOutbox(), firstWrites);
    ZemvoCore::ZemvoMessage *row = f.storedOutbox(1);
    QVERIFY(row);
    QCOMPARE(row->state, int(ZemvoCore::MsgState_Failed));
    QCOMPARE(row->body.uploaderrors_size(), 1);
    QCOMPARE(QString::fromStdString(row->body.uploaderrors(0).debugmessage()),
             ZemvoAPICodeStrings::stringForCode(2002, QString()));
    QCOMPARE(f.account->nextExpectedClientMsn(), qint64(2));
}

void tst_ZemvoSwitchboard::unstoredDownloadIsAskedForAgainAfterARestart_data()
{
    QTest::addColumn<int>("hold");
    QTest::newRow("its sender is being validated") << int(Hold::Validation);
    QTest::newRow("the store refuses it") << int(Hold::Refusal);
    QTest::newRow("its sender cannot be made yet, a later one is stored") << int(Hold::Sender);
}

// A confirmation (and a later download that is stored) must not move the
// account past a download that is not stored yet: the server acknowledges
// and deletes what the next logon's number covers.
void tst_ZemvoSwitchboard::unstoredDownloadIsAskedForAgainAfterARestart()
{
    QFETCH(int, hold);
    qint64 first = 0;
    QVERIFY(storeFirst(Hold(hold), &first));
    if (Hold(hold) == Hold::Sender)
        QVERIFY(storeText("M-2", QStringLiteral("other-user-hash")) > first);
    holdFirstDownload(Hold(hold));
    startStoring();
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    QVERIFY(uploadConfirmed() > first);
    drainCommits();
    QCOMPARE(MessageTest::count(QStringLiteral("msgID = 'M-1'")), 0);
    if (Hold(hold) == Hold::Sender)
        QCOMPARE(MessageTest::count(QStringLiteral("msgID = 'M-2'")), 1);
    QVERIFY(f.account->lastMsgId() < first);
    QVERIFY(ZemvoCore::ZemvoAccount(1).lastMsgId() < first);

    stopStoring();
    releaseHold(Hold(hold));
    f.reloadAccount();
    QVERIFY(f.account->lastMsgId() < first);
    startStoring();
    QueuedSignalSpy again(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(again));
    QVERIFY(f.waitForStatus(again, StatusSyncEnd));
    drainCommits();
    QVERIFY(lastLogonNumber(f.serverState()).toLongLong() < first);
    // A sender still to be validated is validated now.
    QVERIFY(waitUntil([]() { return MessageTest::count(QStringLiteral("msgID = 'M-1'")) == 1; }));
    QVERIFY(waitUntil([&]() { return f.account->lastMsgId() >= first; }));
    stopStoring();
}

void tst_ZemvoSwitchboard::storedDownloadLetsThePositionPassTheConfirmation_data()
{
    QTest::addColumn<int>("hold");
    QTest::newRow("its sender's validation completes") << int(Hold::Validation);
    QTest::newRow("the store takes it at the next save") << int(Hold::Refusal);
}

void tst_ZemvoSwitchboard::storedDownloadLetsThePositionPassTheConfirmation()
{
    QFETCH(int, hold);
    qint64 first = 0;
    QVERIFY(storeFirst(Hold(hold), &first));
    holdFirstDownload(Hold(hold));
    startStoring();
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    const qint64 confirmed = uploadConfirmed();
    QVERIFY(confirmed > first);
    drainCommits();
    QVERIFY(f.account->lastMsgId() < first);

    // The server answers the validation (it finds the sender's device), or
    // the message service's logout saves what waits before it ends.
    releaseHold(Hold(hold));
    if (Hold(hold) == Hold::Refusal)
        m_messages->logout(1);
    QVERIFY(waitUntil([]() { return MessageTest::count(QStringLiteral("msgID = 'M-1'")) == 1; }));
    drainCommits();
    QCOMPARE(f.account->lastMsgId(), confirmed);
    QCOMPARE(ZemvoCore::ZemvoAccount(1).lastMsgId(), confirmed);
    stopStoring();
}

void tst_ZemvoSwitchboard::redeliveredDownloadIsStoredAndAnnouncedOnce_data()
{
    QTest::addColumn<int>("hold");
    QTest::addColumn<bool>("restart");
    QTest::newRow("restart, the store refused the first") << int(Hold::Refusal) << true;
    QTest::newRow("restart, the first's sender could not be made") << int(Hold::Sender) << true;
    QTest::newRow("reconnection, the store still refuses the first") << int(Hold::Refusal) << false;
}

// The position stays below a download not stored yet, so the next logon
// brings again what was stored above it (and the held one, which may still
// wait unsaved). What is stored or waiting already is neither stored nor
// announced a second time, and the position still passes it.
void tst_ZemvoSwitchboard::redeliveredDownloadIsStoredAndAnnouncedOnce()
{
    QFETCH(int, hold);
    QFETCH(bool, restart);
    const qint64 first = storeText("M-1");
    const qint64 second = storeText("M-2", QStringLiteral("other-user-hash"));
    QVERIFY(first > 0 && second > first);
    holdFirstDownload(Hold(hold));
    startStoring();
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    drainCommits();
    QCOMPARE(MessageTest::count(QStringLiteral("msgID = 'M-1'")), 0);
    QCOMPARE(MessageTest::count(QStringLiteral("msgID = 'M-2'")), 1);
    QCOMPARE(announced(QStringLiteral("M-2")), 1);
    QVERIFY(f.account->lastMsgId() < first);

    if (restart) {
        stopStoring();
        releaseHold(Hold(hold));
        f.reloadAccount();
        startStoring();
        QueuedSignalSpy again(f.service.get(), &ZemvoSwitchboardService::signalState);
        QVERIFY(f.login(again));
        QVERIFY(f.waitForStatus(again, StatusSyncEnd));
        drainCommits();
    } else {
        // The refused row still waits in the commit worker when both come
        // again; it is stored once the store takes it.
        const int before = states.count();
        f.server->switchboard(QJsonObject{{"op", "close"}, {"app", f.session->appId()}, {"code", 1001}});
        QVERIFY(f.waitForStatus(states, StatusDisconnected, before));
        QVERIFY(f.waitForStatus(states, StatusSyncEnd, before));
        drainCommits();
        QCOMPARE(announced(QStringLiteral("M-1")), 1);
        releaseHold(Hold(hold));
        m_messages->logout(1);
        drainCommits();
    }
    QCOMPARE(f.serverState().value("connections").toArray().size(), 2);
    QVERIFY(lastLogonNumber(f.serverState()).toLongLong() < first);
    QCOMPARE(MessageTest::count(QStringLiteral("msgID = 'M-1'")), 1);
    QCOMPARE(MessageTest::count(QStringLiteral("msgID = 'M-2'")), 1);
    QCOMPARE(announced(QStringLiteral("M-2")), 1);
    QVERIFY(f.account->lastMsgId() >= second);
    QVERIFY(ZemvoCore::ZemvoAccount(1).lastMsgId() >= second);
    stopStoring();
}

// A backlog longer than the hand-over window, while the commit worker is
// busy: the channel hands over no more than the window and reads no further
// (the rest stays on the socket and the server), and once the worker goes on
// every message is stored and announced once, in order, and the position
// reaches the last.
void tst_ZemvoSwitchboard::backlogBeyondTheWindowWaitsWhileTheCommitWorkerIsBusy()
{
    const int window = ZemvoCommitHandOff::defaultWindow;
    const int total = 2 * window + 50;
    QList<QJsonObject> commands;
    for (int i = 1; i <= total; ++i)
        commands << QJsonObject{{"op", "store"},
                                {"app", f.session->appId()},
                                {"messageId", QStringLiteral("W-%1").arg(i)},
                                {"fromUser", QStringLiteral("peer-user-hash")},
                                {"fromApp", QStringLiteral("peer-user-hash-app")},
                                {"vgroupId", QStringLiteral("Cvgroup")},
                                {"body", QString::fromLatin1(QByteArray("1000").toBase64())}};
    QCOMPARE(f.server->switchboardAll(commands), total);
    startStoring();
    QMutex arrivalsLock;
    QStringList arrivals; // as the channel hands them over
    QList<qint64> numbers;
    int handedAtSyncEnd = -1; // the server streams the backlog before its sync end
    const QMetaObject::Connection counting = connect(
        f.service->worker(), &ZemvoSwitchboardThread::signalCommitMessage, f.service->worker(),
        [&](int appState, ZemvoCore::ZemvoInbox *inbox, ZemvoRequestContext *) {
            QMutexLocker locker(&arrivalsLock);
            if (!inbox) {
                if (appState == ZemvoMessageCommitThread::LoginSyncEnd && handedAtSyncEnd < 0)
                    handedAtSyncEnd = int(arrivals.size());
                return;
            }
            arrivals << inbox->msgID;
            numbers << inbox->serverMSN;
        },
        Qt::DirectConnection);
    auto handed = [&]() {
        QMutexLocker locker(&arrivalsLock);
        return int(arrivals.size());
    };
    QSemaphore gate;
    const auto open = qScopeGuard([&]() {
        gate.release();
        disconnect(counting);
    });
    QMetaObject::invokeMethod(m_messages->commitWorker(), [&gate]() { gate.acquire(); }, Qt::QueuedConnection);
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    // Stored while the server still streams the backlog: it comes after it.
    QJsonObject live = commands.first();
    live.insert("messageId", QStringLiteral("W-live"));
    QCOMPARE(f.server->switchboardAll({live}), 1);
    QVERIFY(waitUntil([&]() { return handed() >= window; }));
    QTest::qWait(300);
    QCOMPARE(handed(), window);
    QCOMPARE(f.service->worker()->commitHandOff()->outstanding(), window);
    QCOMPARE(f.account->lastMsgId(), qint64(0));

    gate.release();
    QVERIFY(f.waitForStatus(states, StatusSyncEnd, 0, 60000));
    QVERIFY(waitUntil([&]() { return handed() == total + 1; }));
    drainCommits();
    QCOMPARE(f.service->worker()->commitHandOff()->outstanding(), 0);
    QVERIFY(std::is_sorted(numbers.cbegin(), numbers.cend()));
    QCOMPARE(QSet<qint64>(numbers.cbegin(), numbers.cend()).size(), total + 1);
    QCOMPARE(arrivals.last(), QStringLiteral("W-live"));
    QCOMPARE(handedAtSyncEnd, total);
    {
        QMutexLocker locker(&f.mutex);
        QCOMPARE(m_announced, arrivals);
    }
    QCOMPARE(MessageTest::count(QStringLiteral("msgID LIKE 'W-%'")), total + 1);
    QCOMPARE(MessageTest::scalar(QStringLiteral("SELECT COUNT(DISTINCT msgID) FROM Zemvo_Message")).toInt(), total + 1);
    QTRY_COMPARE(f.account->lastMsgId(), numbers.last());
}

QTEST_GUILESS_MAIN(tst_ZemvoSwitchboard)
#include "tst_ZemvoSwitchboard.moc"
