// The push channel's failure paths against the real test server over WSS on
// loopback: a server that never answers the connection or the logon, sender
// validations that fail (retried with growing delays, then the channel is
// closed), and a message held for its sender across a reconnection.
#include "SwitchboardFixture.h"

#include "WindowsPowerEventFilter.h"
#include "ZemvoTaskThread.h"

#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

using namespace sbtest;

class tst_ZemvoSwitchboardFailures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unansweredServerIsRetriedWithBackoff_data();
    void unansweredServerIsRetriedWithBackoff();
    void senderValidationOutcomes_data();
    void senderValidationOutcomes();
    void heldMessageIsCommittedOnceAfterReconnect();
    void newerCredentialsServeTheNextReconnection();

private:
    QJsonObject store(const QString &messageId, const QString &fromUser = QStringLiteral("peer-user-hash"),
                      const QString &fromApp = QStringLiteral("peer-app"))
    {
        return f.server->switchboard(QJsonObject{{"op", "store"},
                                                 {"app", f.session->appId()},
                                                 {"messageId", messageId},
                                                 {"fromUser", fromUser},
                                                 {"fromApp", fromApp},
                                                 {"vgroupId", QStringLiteral("Cvgroup")},
                                                 {"body", QString::fromLatin1(QByteArray("sealed packet").toBase64())}});
    }
    int connections() { return f.serverState().value("connections").toArray().size(); }
    // Sender validations are answered by the server through the task worker.
    bool scriptValidation(const QJsonObject &answer)
    {
        QJsonObject entry = answer;
        entry.insert("path", kUserInfo);
        return f.server->script(entry);
    }
    // The task worker takes nothing in until releaseTaskWorker.
    void holdTaskWorker()
    {
        m_taskGate = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(f.tasks->worker(), [gate = m_taskGate]() { gate->acquire(); }, Qt::QueuedConnection);
    }
    void releaseTaskWorker()
    {
        if (const std::shared_ptr<QSemaphore> gate = std::exchange(m_taskGate, nullptr))
            gate->release();
    }
    QList<int> contexts()
    {
        QList<int> out;
        for (const Commit &c : f.sink.commits())
            out.append(c.context);
        return out;
    }

    static inline const QString kUserInfo = QStringLiteral("/getUserInfo.php");
    SwitchboardFixture f;
    WindowsPowerEventFilter m_power{QDBusConnection(QStringLiteral("none"))};
    std::shared_ptr<QSemaphore> m_taskGate;
};

void tst_ZemvoSwitchboardFailures::init()
{
    QString why;
    QVERIFY2(f.start(&why), qPrintable(why));
}

void tst_ZemvoSwitchboardFailures::cleanup()
{
    // Nothing stays held: every request in flight is answered before the
    // channel and the task worker go.
    releaseTaskWorker();
    if (f.server)
        f.server->release(kUserInfo);
    f.stop();
    m_power.handleResume();
    WindowsPowerEventFilter::clearJustResumed();
}

void tst_ZemvoSwitchboardFailures::unansweredServerIsRetriedWithBackoff_data()
{
    QTest::addColumn<bool>("tlsAnswers");
    QTest::addColumn<QString>("message");
    QTest::newRow("no TLS answer") << false
                                   << "Connect timeout. Could not establish connection within wait interval.";
    QTest::newRow("no logon answer") << true
                                     << "Login timeout. Did not received login response within wait interval.";
}

// A connection or logon that never completes is reported as a lost
// connection with its own text and retried after a back-off, never at once
// and never left waiting.
void tst_ZemvoSwitchboardFailures::unansweredServerIsRetriedWithBackoff()
{
    QFETCH(bool, tlsAnswers);
    QFETCH(QString, message);
    QTcpServer mute;
    int muteConnections = 0;
    QObject::connect(&mute, &QTcpServer::newConnection, [&]() {
        while (mute.hasPendingConnections()) {
            mute.nextPendingConnection()->setParent(&mute);
            ++muteConnections;
        }
    });
    if (tlsAnswers) {
        f.server->switchboard(QJsonObject{{"op", "logon"}, {"answer", false}});
    } else {
        QVERIFY(mute.listen(QHostAddress::LocalHost));
        QUrl url(f.server->baseUrl());
        url.setPort(mute.serverPort());
        ZemvoAppContext::setBaseURL(url.toString());
    }
    f.service.reset();
    f.startService([](ZemvoSwitchboardLinks &l) {
        l.connectWaitMs = 200;
        l.loginWaitMs = 200;
    });
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    f.service->login(f.session->userIdHash(), f.session->appId(), f.session->authToken(), "net-1", false);
    QVERIFY(f.waitForStatus(states, StatusConnectionLost));
    const QList<QVariant> lost = f.findStatus(states, StatusConnectionLost);
    QCOMPARE(lost.at(0).toInt(), int(ZemvoServiceStates::LoggedOut));
    QCOMPARE(lost.at(2).toString(), message);
    QVERIFY(waitUntil([&]() { return (tlsAnswers ? connections() : muteConnections) >= 2; }));
    {
        QMutexLocker locker(&f.mutex);
        QVERIFY(!f.backoffAttempts.isEmpty());
        QCOMPARE(f.backoffAttempts.first(), 1);
    }
    QCOMPARE(f.countStatus(states, StatusDisconnected), 0);
    QCOMPARE(f.countStatus(states, StatusLoggedIn), 0);
    if (!tlsAnswers)
        return;
    // Once the server answers again, a retry logs in.
    f.server->switchboard(QJsonObject{{"op", "logon"}, {"times", 0}});
    QVERIFY(f.waitForStatus(states, StatusLoggedIn));
}

void tst_ZemvoSwitchboardFailures::senderValidationOutcomes_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::newRow("validated") << "validated";
    QTest::newRow("host asleep") << "host asleep";
    QTest::newRow("answer from an earlier login") << "earlier login";
    QTest::newRow("failing every time") << "failing";
}

// Every message of a sender that needs a validation waits for one request;
// its answer releases them, aborts the download, is ignored, or is retried
// with growing delays until the channel gives up and closes. The sender is
// a second account whose device the server knows; the real task worker
// asks the server, which holds its answers until the test releases them.
void tst_ZemvoSwitchboardFailures::senderValidationOutcomes()
{
    QFETCH(QString, outcome);
    Peer bob;
    QVERIFY(f.registerPeer(&bob));
    QVERIFY(f.startTasks());
    if (outcome == QLatin1String("validated")) {
        QVERIFY(scriptValidation({{"pass", true}, {"hold", true}}));
    } else if (outcome == QLatin1String("host asleep")) {
        // The request waits in the task worker's queue until the host sleeps.
        holdTaskWorker();
    } else if (outcome == QLatin1String("earlier login")) {
        // The first two logins' requests: one fails, one succeeds.
        QVERIFY(scriptValidation({{"apiStatus", 11}, {"hold", true}}));
        QVERIFY(scriptValidation({{"pass", true}, {"hold", true}, {"times", 2}}));
    } else {
        QVERIFY(scriptValidation({{"apiStatus", 11}, {"hold", true}, {"times", 11}}));
    }
    QVERIFY(!store("M-1", bob.serverHash, bob.appId).isEmpty());
    QVERIFY(!store("M-2", bob.serverHash, bob.appId).isEmpty());
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    QCOMPARE(f.sink.messages().size(), 2);
    for (const Commit &c : f.sink.messages())
        QVERIFY(c.awaitingValidation);
    QCOMPARE(f.validations().size(), 1);
    const ValidationRequest first = f.validations().first();
    QVERIFY(first.sender);
    QCOMPARE(first.retry, 0);
    QCOMPARE(first.delayMs, 0);
    QVERIFY(first.loginTimeMs > 0);

    if (outcome == QLatin1String("validated")) {
        QVERIFY(f.releaseOne(kUserInfo));
        QVERIFY(f.waitForAnswers(1));
        QVERIFY(contexts().contains(int(ZemvoSwitchboardThread::CommitValidated)));
        QCOMPARE(f.validations().size(), 1);
        // The sender's next message, from a device the validation did not
        // find, asks again: nothing is in flight.
        QVERIFY(!store("M-3", bob.serverHash, QStringLiteral("bob-phone")).isEmpty());
        QVERIFY(waitUntil([&]() { return f.validations().size() == 2; }));
        QCOMPARE(f.validations().last().retry, 0);
    } else if (outcome == QLatin1String("host asleep")) {
        m_power.handleSuspend();
        releaseTaskWorker();
        QVERIFY(f.waitForAnswers(1));
        QVERIFY(contexts().contains(int(ZemvoSwitchboardThread::CommitReloginFailed)));
        QCOMPARE(f.validations().size(), 1);
        QVERIFY(f.service->isLoggedIn());
    } else if (outcome == QLatin1String("earlier login")) {
        // Two more logins; the answers to the first two logins' requests
        // come after the last.
        for (int login = 2; login <= 3; ++login) {
            const int before = states.count();
            f.server->switchboard(QJsonObject{{"op", "close"}, {"app", f.session->appId()}, {"code", 1001}});
            QVERIFY(f.waitForStatus(states, StatusLoggedIn, before));
            QVERIFY(f.waitForStatus(states, StatusSyncEnd, before));
        }
        QVERIFY(waitUntil([&]() { return f.validationRequests() == 3; }));
        QCOMPARE(f.validations().size(), 3);
        const int commits = contexts().size();
        QCOMPARE(f.server->release(kUserInfo, 2), 2);
        QVERIFY(f.waitForAnswers(2));
        QCOMPARE(f.validations().size(), 3);
        QCOMPARE(contexts().size(), commits);
        QVERIFY(!contexts().contains(int(ZemvoSwitchboardThread::CommitValidated)));
        QVERIFY(!contexts().contains(int(ZemvoSwitchboardThread::CommitReloginFailed)));
        QVERIFY(f.service->isLoggedIn());
        // The last login's request is answered too, so that none is left in
        // flight when the row ends.
        QCOMPARE(f.server->release(kUserInfo, 1), 1);
        QVERIFY(f.waitForAnswers(3));
    } else {
        for (int retry = 0; retry <= 10; ++retry) {
            QCOMPARE(f.validations().size(), retry + 1);
            const ValidationRequest request = f.validations().last();
            QCOMPARE(request.retry, retry);
            QCOMPARE(request.delayMs, retry * 7);
            QVERIFY(f.releaseOne(kUserInfo));
            QVERIFY(f.waitForAnswers(retry + 1));
        }
        QVERIFY(f.waitForStatus(states, StatusValidationFailure));
        QCOMPARE(f.validations().size(), 11);
        QCOMPARE(f.validationRequests(), 11);
        {
            QMutexLocker locker(&f.mutex);
            QCOMPARE(f.validationBackoffs.size(), 10);
            for (int i = 0; i < 10; ++i)
                QCOMPARE(f.validationBackoffs.at(i), qMakePair(i + 1, 500));
        }
        QVERIFY(contexts().contains(int(ZemvoSwitchboardThread::CommitReloginFailed)));
        QVERIFY(!contexts().contains(int(ZemvoSwitchboardThread::CommitReloginComplete)));
        // The main controller logs out on this; the channel does not retry.
        QTest::qWait(100);
        QCOMPARE(connections(), 1);
        QCOMPARE(f.workerState(), int(ZemvoSwitchboardThread::DisconnectedState));
    }
}

// A message whose sender could not be created is held; after a reconnection
// the server delivers it again, and it must be committed once, not from the
// held copy as well.
void tst_ZemvoSwitchboardFailures::heldMessageIsCommittedOnceAfterReconnect()
{
    QVERIFY(f.refuseNewSenders(2)); // the download and the retry at the sync end
    QVERIFY(!store("M-1").isEmpty());
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    QVERIFY(f.sink.messages().isEmpty());
    const int before = states.count();
    f.server->switchboard(QJsonObject{{"op", "close"}, {"app", f.session->appId()}, {"code", 1001}, {"reason", "going away"}});
    QVERIFY(f.waitForStatus(states, StatusLoggedIn, before));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd, before));
    QStringList ids;
    for (const Commit &c : f.sink.messages())
        ids.append(c.msgID);
    QCOMPARE(ids, QStringList{"M-1"});
    QCOMPARE(f.sink.messages().first().serverMsn, qint64(1));
}

// A login while logged in keeps the open socket and only replaces the
// credentials; the reconnection after a loss presents the new ones.
void tst_ZemvoSwitchboardFailures::newerCredentialsServeTheNextReconnection()
{
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    QVERIFY(f.waitForStatus(states, StatusSyncEnd));
    f.service->login(f.session->userIdHash(), f.session->appId(), f.session->authToken(), "net-2", true);
    // Queued calls reach the worker in order: once this one ran, so did the login.
    QMetaObject::invokeMethod(f.service->worker(), []() {}, Qt::BlockingQueuedConnection);
    QCOMPARE(f.workerState(), int(ZemvoSwitchboardThread::LoggedIn));
    QCOMPARE(connections(), 1);
    const int before = states.count();
    f.server->switchboard(QJsonObject{{"op", "close"}, {"app", f.session->appId()}, {"code", 1001}, {"reason", "going away"}});
    QVERIFY(f.waitForStatus(states, StatusLoggedIn, before));
    const QJsonArray all = f.serverState().value("connections").toArray();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.first().toObject().value("zemvo-network-id").toString(), QStringLiteral("net-1"));
    QCOMPARE(all.last().toObject().value("zemvo-network-id").toString(), QStringLiteral("net-2"));
}

QTEST_GUILESS_MAIN(tst_ZemvoSwitchboardFailures)
#include "tst_ZemvoSwitchboardFailures.moc"
