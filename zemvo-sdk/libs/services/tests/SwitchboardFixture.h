#pragma once

// A push channel talking to the real test server over WSS on loopback: the
// server's authority pinned, a server session for the process's active core
// session (the generated account's, signed in once per process: each
// function opens its own server session on it), a real account row in a SQLCipher store (where the channel makes
// the rows of the senders), and a commit sink that stands where the commit
// worker stands (it records what it is handed, releases the validations it
// takes and reports flushes back as the commit worker does). On demand: the
// real task worker, which sends the channel's sender validations, and a
// second account registered with the server as a real sender; a signed-in
// session object over a real account row, for the requests that read it.

#include "AccountFixture.h"
#include "CoreRegistrationClient.h"
#include "NetworkTestServer.h"
#include "QueuedSignalSpy.h"
#include "TestMessageEnvironment.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoChannelSend.h"
#include "ZemvoConvo.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoInbox.h"
#include "ZemvoOutbox.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRequestContext.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoSwitchboardThread.h"
#include "ZemvoSwitchboardValidations.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoTaskService.h"
#include "ZemvoUserValidateUpdate.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <zemvocore/ZemvoCore.h>

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace sbtest {

inline const QString storeKey = QStringLiteral("8c1f3b0a7d2e4f6091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f7a8");

inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return condition();
}

// What the commit worker would have been handed, in order.
struct Commit {
    int context = -1;
    QString msgID;
    qint64 serverMsn = 0;
    QString senderUserID;
    QByteArray body;
    bool awaitingValidation = false;
    qint64 timestamp = 0;
};

class CommitSink
{
public:
    void add(int context, ZemvoCore::ZemvoInbox *inbox, ZemvoRequestContext *validation = nullptr)
    {
        if (validation)
            validation->deleteLater();
        QMutexLocker locker(&m_mutex);
        Commit commit;
        commit.context = context;
        if (inbox) {
            commit.msgID = inbox->msgID;
            commit.serverMsn = inbox->serverMSN;
            commit.senderUserID = inbox->senderUserID;
            commit.body = inbox->encryptedPayload;
            commit.awaitingValidation = inbox->senderValidationPending;
            commit.timestamp = inbox->timestamp;
            delete inbox;
        }
        m_commits.append(commit);
    }
    void addSync(int context, const ZemvoDeviceSyncList &reports)
    {
        QMutexLocker locker(&m_mutex);
        m_syncContexts.append(context);
        for (ZemvoDeviceSyncReport *report : reports) {
            m_deferred.append(*report);
            delete report;
        }
    }
    QList<Commit> commits() const
    {
        QMutexLocker locker(&m_mutex);
        return m_commits;
    }
    QList<Commit> messages() const
    {
        QList<Commit> out;
        for (const Commit &c : commits()) {
            if (!c.msgID.isEmpty())
                out.append(c);
        }
        return out;
    }
    QList<ZemvoDeviceSyncReport> deferred() const
    {
        QMutexLocker locker(&m_mutex);
        return m_deferred;
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_commits.clear();
        m_deferred.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<Commit> m_commits;
    QList<int> m_syncContexts;
    QList<ZemvoDeviceSyncReport> m_deferred;
};

// A message send as the channel sees it.
class FakeSend : public ZemvoChannelSend
{
public:
    explicit FakeSend(const QByteArray &packet, const QString &vgroup = QStringLiteral("Cvgroup"))
    {
        m_upload.valid = true;
        m_upload.packet = packet;
        m_upload.vgroupID = vgroup;
        m_upload.messageType = 1000;
        m_upload.ttl = 60;
        m_upload.recipients = {{QStringLiteral("peer-app"), QStringLiteral("example.org")}};
    }
    Upload channelUpload() const override { return m_upload; }
    Upload &upload() { return m_upload; }
    quint64 clientMsn() const override { return m_clientMsn.load(); }
    void setClientMsn(quint64 msn) override { m_clientMsn = msn; }
    bool outboxIdAndTime(QString *id, qint64 *seconds) const override
    {
        *id = QStringLiteral("local-id");
        *seconds = 1700000000;
        return true;
    }
    void handleSwitchboardSendConfirmation(const QString &messageId, quint64, int status, const QString &detail,
                                           quint64) override
    {
        QMutexLocker locker(&m_mutex);
        m_messageId = messageId;
        m_status = status;
        m_detail = detail;
    }
    void completeChannelSend() override { ++m_completions; }
    void releaseChannelSend() override { ++m_releases; }

    int status() const
    {
        QMutexLocker locker(&m_mutex);
        return m_status;
    }
    QString messageId() const
    {
        QMutexLocker locker(&m_mutex);
        return m_messageId;
    }
    int completions() const { return m_completions.load(); }
    int releases() const { return m_releases.load(); }

    Upload m_upload;

private:
    mutable QMutex m_mutex;
    std::atomic<quint64> m_clientMsn{0};
    QString m_messageId;
    int m_status = 1;
    QString m_detail;
    std::atomic<int> m_completions{0};
    std::atomic<int> m_releases{0};
};

// The channel's back-off draws, recorded under the fixture's mutex and
// answered at once: a recovery waits 2 of the fixture's 1 ms seconds (42
// for the draw of a settings update), a validation retry 7 ms per retry.
class RecordingBackoff : public ZemvoBackoffPolicy
{
public:
    RecordingBackoff(QMutex *mutex, QList<int> *recoveries, QList<QPair<int, int>> *retries)
        : m_mutex(mutex), m_recoveries(recoveries), m_retries(retries)
    {
    }
    int recoverySeconds(int attempt) const override
    {
        QMutexLocker locker(m_mutex);
        m_recoveries->append(attempt);
        return attempt == 7 ? 42 : 2;
    }
    int retryMs(int attempt, int baseMs) const override
    {
        QMutexLocker locker(m_mutex);
        m_retries->append({attempt, baseMs});
        return attempt * 7;
    }

private:
    QMutex *m_mutex;
    QList<int> *m_recoveries;
    QList<QPair<int, int>> *m_retries;
};

// A second account with one device, registered with the server as another
// installation registers: what a sender's validation finds.
struct Peer {
    QString serverHash;
    QString appId;
};

// A sender validation the channel handed the task worker.
struct ValidationRequest {
    ZemvoCore::ZemvoUser *sender = nullptr;
    int retry = -1;
    int delayMs = -1;
    qint64 loginTimeMs = 0;
};

// The account of the signed-in session object: generated once per process
// (its key file is made under the password).
inline const AccountFixture::Account &signedInAccount()
{
    static const AccountFixture::Account account = AccountFixture::generate(
        nettest::userId, QStringLiteral("1000:switchboard-test"), QStringLiteral("switchboard pass"));
    return account;
}

struct SwitchboardFixture {
    std::unique_ptr<QTemporaryDir> dataDir;
    // Set by a start with a signed-in session object.
    ZemvoCore::ZemvoSession::Ptr signedIn;
    std::unique_ptr<nettest::NetworkTestServer> server;
    std::unique_ptr<EnvironmentMgr> environment;
    std::unique_ptr<nettest::ClientSession> session;
    std::unique_ptr<ZemvoCore::ZemvoAccount> account;
    std::unique_ptr<ZemvoSwitchboardService> service;
    std::unique_ptr<ZemvoTaskService> tasks;
    CommitSink sink;
    QMutex mutex;
    QList<int> backoffAttempts;
    // (retry, base delay) of each validation retry's back-off.
    QList<QPair<int, int>> validationBackoffs;
    // What the task worker was handed (startTasks), under the mutex.
    QList<ValidationRequest> validationsQueued;
    QSet<ZemvoUserValidateUpdate *> validationsInFlight;
    int validationsDone = 0;
    // The conversation of storedOutbox, in the conversation directory.
    ZemvoCore::ZemvoConvo *outboxConvo = nullptr;

    // With `withSessionObject` the store holds a real account row and a
    // session object is signed in with it (its core session is the active
    // one); otherwise the store holds a bare row and the generated
    // account's core session is the active one.
    bool start(QString *why, const QStringList &serverArgs = {}, bool withSessionObject = false)
    {
        ZemvoProcessValues::instance().requestCredential = nettest::basicCredential;
        server = std::make_unique<nettest::NetworkTestServer>(nettest::defaultAccounts(), serverArgs);
        if (!server->isRunning()) {
            *why = server->error();
            return false;
        }
        environment = std::make_unique<EnvironmentMgr>(ZemvoEditionEnterprise, false);
        environment->setCertPinning(true);
        environment->loadPinnedCertificates({QString::fromLatin1(server->caPem())}, QStringLiteral("(test)"));
        ZemvoAppContext::setBaseURL(server->baseUrl());
        dataDir = std::make_unique<QTemporaryDir>();
        setupDataDirectories(dataDir->path());
        if (!(withSessionObject ? signIn(why) : openBareStore(why)))
            return false;
        reloadAccount();
        // The channel reads the signed-in row where the message rows do.
        TestMessageEnvironment::shared().accountRow = [this]() { return account.get(); };
        clearCorrelationId();
        session = std::make_unique<nettest::ClientSession>(*server, true);
        if (!session->isOpen()) {
            *why = QStringLiteral("no server session");
            return false;
        }
        startService();
        return true;
    }

    bool openBareStore(QString *why)
    {
        if (!ZemvoDBAdapter::initializeDB(zemvo::SecretString(storeKey.toStdString().c_str()), nullptr)) {
            *why = QStringLiteral("no store");
            return false;
        }
        ZemvoCore::ZemvoAccount row("user", "app", "refresh", "roots", "node", 5, "root", "verify", -1);
        row.Save();
        if (!nettest::activateGeneratedSession()) {
            *why = QStringLiteral("no core session");
            return false;
        }
        return true;
    }

    // The signed-in account's store and its session object. Its core
    // session replaces the generated account's, which the next start
    // without a session object signs in again.
    bool signIn(QString *why)
    {
        const AccountFixture::Account &generated = signedInAccount();
        const QByteArray key = generated.databaseKey.toUtf8();
        if (!AccountFixture::writeKeyFiles(generated)
            || !AccountFixture::storeAccount(generated, zemvo::SecretString(key.constData(), std::size_t(key.size())))) {
            *why = QStringLiteral("no store");
            return false;
        }
        signedIn = ZemvoCore::ZemvoSession::login(new ZemvoCore::ZemvoAccount(1), QStringLiteral("switchboard pass"),
                                                  generated.deviceId, 5980401);
        if (signedIn->status() != 1) {
            *why = QStringLiteral("no session object: %1").arg(signedIn->status());
            return false;
        }
        return true;
    }

    // The core session outlives the function: each starts without the
    // correlation id an earlier one may have set, as a fresh sign-in does.
    static void clearCorrelationId()
    {
        int32_t status = 0;
        ZemvoContextRef context = activeSessionGetActiveContext(getActiveSession(), &status);
        CFStringRef none = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
        zemvoContextSetCorrelationID(context, none);
        CFRelease(none);
    }

    // Ends the process's core session, as a sign-out does; the next
    // function's start signs in again.
    void endCoreSession()
    {
        session.reset();
        setActiveSession(nullptr);
    }

    // The row as a fresh start reads it.
    void reloadAccount() { account = std::make_unique<ZemvoCore::ZemvoAccount>(1); }

    ZemvoSwitchboardLinks links()
    {
        ZemvoSwitchboardLinks l;
        l.backoff = std::make_shared<RecordingBackoff>(&mutex, &backoffAttempts, &validationBackoffs);
        l.connectWaitMs = 3000;
        l.loginWaitMs = 3000;
        l.heartbeatMs = 60000;
        l.backoffUnitMs = 1;
        l.resumeDelayMs = 10;
        return l;
    }

    // The task worker, signed in: the channel's sender validations go
    // through it to the server. Its deferrals run at once (their delays are
    // recorded), and each validation it is handed is recorded.
    bool startTasks()
    {
        ZemvoTaskScheduling::setScheduler([](ZemvoRequestContext *context, int) {
            QTimer::singleShot(0, context, &ZemvoRequestContext::slotProcessDeferredTask);
        });
        tasks = std::make_unique<ZemvoTaskService>();
        QObject::connect(tasks.get(), &ZemvoTaskService::signalMakeRequest, tasks.get(),
                         [this](ZemvoRequestContext *context) { recordValidation(context); }, Qt::DirectConnection);
        QSignalSpy state(tasks.get(), &ZemvoTaskService::signalState);
        emit tasks->signalLogin();
        return waitUntil([&]() { return state.count() >= 1; });
    }

    QList<ValidationRequest> validations()
    {
        QMutexLocker locker(&mutex);
        return validationsQueued;
    }
    int validationsReleased()
    {
        QMutexLocker locker(&mutex);
        return validationsDone;
    }
    // Waits until `count` validations were answered and released: the
    // channel has acted on each answer by then.
    bool waitForAnswers(int count)
    {
        return waitUntil([&]() { return validationsReleased() >= count; }) && validationsReleased() == count;
    }

    bool registerPeer(Peer *peer, const QString &userId = QStringLiteral("bob@example.org"))
    {
        if (nettest::registerCoreDevice(*server, userId, QStringLiteral("bob-laptop"), true,
                                        QStringLiteral("a long pass phrase"))
            != 0)
            return false;
        peer->serverHash = userIdHash(userId.toLower());
        const QJsonArray info = server->userInfo(QJsonArray{QJsonObject{{"uname", peer->serverHash}, {"type", 0}}});
        peer->appId = info.at(0).toObject().value("devices").toArray().at(0).toObject().value("appid").toString();
        return !peer->appId.isEmpty();
    }

    // A validation the channel queued. Its own re-queues (the deferral of
    // a delayed one, the retries after a network failure) are not new
    // requests: a request is known until it is released.
    void recordValidation(ZemvoRequestContext *context)
    {
        auto *update = qobject_cast<ZemvoUserValidateUpdate *>(context);
        if (!update)
            return;
        QMutexLocker locker(&mutex);
        if (validationsInFlight.contains(update))
            return;
        validationsInFlight.insert(update);
        validationsQueued.append({update->validatedSender(), ZemvoSwitchboardValidations::retryOf(update),
                                  update->delayMs, ZemvoSwitchboardValidations::loginTimeOf(update)});
        // The channel, or the commit worker it hands a success to, releases
        // every answer once it has taken it in.
        QObject::connect(update, &QObject::destroyed, [this, update]() {
            QMutexLocker locker(&mutex);
            validationsInFlight.remove(update);
            ++validationsDone;
        });
    }

    // Sends the oldest answer held for `path` once its request has come in.
    bool releaseOne(const QString &path)
    {
        int released = 0;
        waitUntil([&]() {
            if (released == 0)
                released = server->release(path, 1);
            return released > 0;
        });
        return released == 1;
    }

    // The sender validations the server was asked for.
    int validationRequests()
    {
        int n = 0;
        for (const QJsonValue &entry : server->requests())
            n += entry.toObject().value("target").toString().endsWith(QLatin1String("/getUserInfo.php")) ? 1 : 0;
        return n;
    }

    // The store refuses the next `times` new user rows (of that server ID
    // hash only, when one is given), as a full store file would: the
    // channel cannot make those senders.
    static bool refuseNewSenders(int times, const QString &serverHash = QString())
    {
        const QString only = serverHash.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" AND NEW.userIDHash = '%1'").arg(ZemvoSessionSeal::localUserHash(serverHash));
        // RAISE(FAIL) keeps the count taken by the failing insert itself.
        const QStringList statements{
            QStringLiteral("CREATE TABLE test_refusals(n INTEGER)"),
            QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                           "INSERT INTO test_refusals SELECT i FROM c").arg(times),
            QStringLiteral("CREATE TRIGGER test_refuse_sender BEFORE INSERT ON Zemvo_User "
                           "WHEN EXISTS (SELECT 1 FROM test_refusals)%1 BEGIN "
                           "DELETE FROM test_refusals WHERE rowid = (SELECT MIN(rowid) FROM test_refusals); "
                           "SELECT RAISE(FAIL, 'database or disk is full'); END").arg(only)};
        for (const QString &sql : statements) {
            if (ZemvoDBAdapter::execQuery(sql).lastError().type() != QSqlError::NoError)
                return false;
        }
        return true;
    }
    static void acceptNewSenders()
    {
        ZemvoDBAdapter::execQuery(QStringLiteral("DROP TRIGGER IF EXISTS test_refuse_sender"));
        ZemvoDBAdapter::execQuery(QStringLiteral("DROP TABLE IF EXISTS test_refusals"));
    }

    // A stored outbox row under that client number, in a conversation with
    // a peer that the conversation directory lists: a send from before a
    // restart. The directory's row answers for it from then on.
    bool storeOutbox(quint64 clientMsn)
    {
        bool created = false;
        ZemvoCore::ZemvoUser *peer = ZemvoCore::getOrCreateSender(QStringLiteral("outbox-peer-hash"), &created);
        if (!peer)
            return false;
        outboxConvo = new ZemvoCore::ZemvoConvo(QStringLiteral("Cvgroup"), QStringLiteral("Peer"), {peer}, 0,
                                                ZemvoCore::ZemvoConvo::OneToOne, true, 0, false);
        auto *row = new ZemvoCore::ZemvoOutbox(ZemvoCore::MsgState_Waiting, 1700000000, 0, 1000, QByteArray("key"),
                                               QStringLiteral("T-%1").arg(clientMsn), 60, 0,
                                               QStringLiteral("self-hash"), QStringLiteral("self-app"), 0);
        row->clientMSN = qint64(clientMsn);
        // The conversation stores the row and keeps it in its cache, as it
        // does with a send's row.
        outboxConvo->updateFromMessage(row);
        return row->id() != -1 && ZemvoCore::getConvoWithVGroupID(QStringLiteral("Cvgroup")) == outboxConvo;
    }
    // The directory's row of that client number (null when none).
    ZemvoCore::ZemvoMessage *storedOutbox(quint64 clientMsn)
    {
        return outboxConvo ? outboxConvo->getMessageWithClientMSN(qint64(clientMsn)) : nullptr;
    }

    // The channel with the fixture's links; unless `toSink` is false, what
    // it hands the commit worker goes to the sink instead (on the channel's
    // thread, as the commit worker's queue would take it).
    void startService(const std::function<void(ZemvoSwitchboardLinks &)> &adjust = {}, bool toSink = true)
    {
        ZemvoSwitchboardLinks l = links();
        if (adjust)
            adjust(l);
        service = std::make_unique<ZemvoSwitchboardService>(l);
        if (toSink)
            connectSink();
    }

    void connectSink()
    {
        ZemvoSwitchboardThread *worker = service->worker();
        QObject::connect(worker, &ZemvoSwitchboardThread::signalCommitMessage, worker,
                         [this](int context, ZemvoCore::ZemvoInbox *inbox, ZemvoRequestContext *validation) {
                             sink.add(context, inbox, validation);
                             // The commit worker reports a flush with report back.
                             if (context == ZemvoSwitchboardThread::CommitReloginComplete)
                                 emit service->signalDownloadFlushComplete();
                         },
                         Qt::DirectConnection);
        QObject::connect(worker, &ZemvoSwitchboardThread::signalCommitDeviceSync, worker,
                         [this](int context, const ZemvoDeviceSyncList &reports) { sink.addSync(context, reports); },
                         Qt::DirectConnection);
    }

    bool login(QSignalSpy &states)
    {
        service->login(session->userIdHash(), session->appId(), session->authToken(), QStringLiteral("net-1"), true);
        return waitForStatus(states, StatusLoggedIn);
    }

    // Waits for a signalState with that status after the spy's current end.
    static bool waitForStatus(QSignalSpy &states, SBSessionStatus status, int from = -1, int timeoutMs = 10000)
    {
        const int start = from < 0 ? 0 : from;
        return waitUntil(
            [&]() {
                for (int i = start; i < states.count(); ++i) {
                    if (states.at(i).at(1).value<SBSessionStatus>() == status)
                        return true;
                }
                return false;
            },
            timeoutMs);
    }

    // The arguments of the first signalState with that status from `from`.
    static QList<QVariant> findStatus(const QSignalSpy &states, SBSessionStatus status, int from = 0)
    {
        for (int i = from; i < states.count(); ++i) {
            if (states.at(i).at(1).value<SBSessionStatus>() == status)
                return states.at(i);
        }
        return {};
    }

    static int countStatus(const QSignalSpy &states, SBSessionStatus status)
    {
        int n = 0;
        for (const QList<QVariant> &args : states)
            n += args.at(1).value<SBSessionStatus>() == status ? 1 : 0;
        return n;
    }

    QJsonObject serverState() { return server->switchboard(QJsonObject{{"op", "state"}}); }

    // A server event ("op" "event") to this device.
    bool event(const QJsonObject &command)
    {
        QJsonObject c = command;
        c.insert("op", "event");
        c.insert("app", session->appId());
        return !server->switchboard(c).isEmpty();
    }
    // Frames on one socket arrive in order: once this alert is seen, every
    // frame sent before it has been handled.
    bool barrier()
    {
        QueuedSignalSpy alerts(service.get(), &ZemvoSwitchboardService::signalPushNotification);
        if (!event(QJsonObject{{"kind", "alert"}, {"text", "barrier"}}))
            return false;
        return waitUntil([&]() { return alerts.count() == 1; });
    }

    int workerState() { return service->worker()->state(); }

    void stop()
    {
        service.reset();
        tasks.reset();
        if (std::exchange(signedIn, nullptr))
            ZemvoCore::ZemvoSession::closeSession(true);
        ZemvoTaskScheduling::setScheduler(nullptr);
        TestMessageEnvironment::shared().accountRow = nullptr;
        session.reset();
        account.reset();
        if (std::exchange(outboxConvo, nullptr))
            ZemvoCore::ZemvoConvo::releaseAllConvos();
        ZemvoDBAdapter::closeDatabase();
        environment.reset();
        server.reset();
        dataDir.reset();
        sink.clear();
        backoffAttempts.clear();
        validationBackoffs.clear();
        QMutexLocker locker(&mutex);
        validationsQueued.clear();
        validationsInFlight.clear();
        validationsDone = 0;
    }
};

} // namespace sbtest
