#pragma once

// A logged-in task service talking to a real test server with the server's
// authority pinned (ENTERPRISE edition, pinning on), the way the client is
// deployed.

#include "NetworkTestServer.h"

#include "EnvironmentMgr.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRequestContext.h"
#include "ZemvoSession.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoTaskService.h"

#include <zemvocore/ZemvoCore.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace nettest {

// Waits until the spy has seen `count` signals. Unlike QSignalSpy::wait it
// also counts a signal that arrived before the wait began (completions come
// from the task thread and may beat the test to it).
inline bool waitForCount(QSignalSpy &spy, int count, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (spy.count() < count && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return spy.count() >= count;
}

// Hands the context to the service and waits for its completion; false
// unless exactly one arrived (a second would come through the same queue,
// within the short grace). The signal is the one that names the context's
// own class (registration contexts inherit those of their earlier steps).
template <class Context>
bool runOnce(ZemvoTaskService &service, Context &context, int timeoutMs = 10000)
{
    QSignalSpy spy(&context, qOverload<Context *>(&Context::signalRequestCompleted));
    service.makeRequest(&context, false, 0);
    if (!waitForCount(spy, 1, timeoutMs))
        return false;
    QTest::qWait(50);
    return spy.count() == 1;
}

// Closes the signed-in session and the local store.
inline void signOutAndCloseStore()
{
    ZemvoCore::ZemvoSession::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
}

// The device secret in a folder of the test's own instead of the desktop's
// secret service, and data directories named the way "-datalocation" names
// them.
inline void useLocalDeviceSecret(const QString &folder)
{
    ZemvoProcessValues::instance().dataLocationGiven = true;
    ZemvoDeviceSecret::setSecretServiceEnabled(false);
    ZemvoDeviceSecret::setFallbackDirectory(folder);
    ZemvoDeviceSecret::install();
}

// Makes `path` the installation's data directory (created when missing).
inline bool useDataDirectory(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    setupDataDirectories(path);
    return true;
}

struct TaskServiceOptions {
    QJsonObject accounts;         // the server's accounts file; empty: defaultAccounts()
    bool useActiveSession = false; // the server session is opened for the active core session
    bool openSession = true;       // false: no server session (tests that sign users in themselves)
    // Users sign in with their e-mail address as user ID (registration and
    // sign-in through the task service).
    bool emailUserIds = false;
    // The core library seals registrations and sessions to this server.
    bool installServerKey = false;
    // Not empty: the device secret lives in secretsDirectory and the
    // installation's data in dataDirectory.
    QString secretsDirectory;
    QString dataDirectory;
    EnvironmentAccount *account = nullptr;  // the environment's account (the runtime's, in sign-in tests)
    // Not empty: the server runs through this launcher ("ip netns exec NAME")
    // and listens on serverAddress.
    QStringList serverLauncher;
    QString serverAddress;

    // Registration and sign-in tests: no server session (they sign their
    // users in themselves), e-mail user IDs, the server's key installed,
    // the device secret and the installation's data below `root`.
    static TaskServiceOptions forSignIn(const QString &root, const QString &installation = QStringLiteral("data"))
    {
        TaskServiceOptions options;
        options.openSession = false;
        options.emailUserIds = true;
        options.installServerKey = true;
        options.secretsDirectory = root + QStringLiteral("/secrets");
        options.dataDirectory = root + QLatin1Char('/') + installation;
        return options;
    }
};

struct TaskServiceFixture {
    std::unique_ptr<NetworkTestServer> server;
    std::unique_ptr<EnvironmentMgr> environment;
    std::unique_ptr<ZemvoTaskService> service;
    std::unique_ptr<ClientSession> session;

    // Starts everything; false (with the reason in *why) when something did
    // not come up. useActiveSession: the server session is opened for the
    // process's active core session (a test's signed-in store) instead of a
    // generated account. openSession false: no server session is opened
    // (tests that register and sign in users of their own).
    bool start(QString *why, const QJsonObject &accounts = QJsonObject(), bool useActiveSession = false,
               bool openSession = true)
    {
        TaskServiceOptions options;
        options.accounts = accounts;
        options.useActiveSession = useActiveSession;
        options.openSession = openSession;
        return start(why, options);
    }

    bool start(QString *why, const TaskServiceOptions &options)
    {
        ZemvoProcessValues::instance().requestCredential = basicCredential;
        if (!options.secretsDirectory.isEmpty())
            useLocalDeviceSecret(options.secretsDirectory);
        if (!options.dataDirectory.isEmpty() && !useDataDirectory(options.dataDirectory)) {
            *why = QStringLiteral("no data directory");
            return false;
        }
        server = std::make_unique<NetworkTestServer>(options.accounts.isEmpty() ? defaultAccounts() : options.accounts,
                                                     QStringList(), options.serverLauncher, options.serverAddress);
        if (!server->isRunning()) {
            *why = server->error();
            return false;
        }
        environment = std::make_unique<EnvironmentMgr>(ZemvoEditionEnterprise, false, options.account);
        environment->setCertPinning(true);
        if (options.emailUserIds)
            environment->setEmailAsUserIdMode(true);
        environment->loadPinnedCertificates({QString::fromLatin1(server->caPem())}, QStringLiteral("(test)"));
        ZemvoAppContext::setBaseURL(server->baseUrl());
        if (options.installServerKey && !server->installServerKey()) {
            *why = QStringLiteral("the core library refused the server key");
            return false;
        }
        m_serverKeyInstalled = options.installServerKey;
        if (options.openSession)
            session = std::make_unique<ClientSession>(*server, options.useActiveSession);
        if (options.openSession && !session->isOpen()) {
            *why = QStringLiteral("no server session");
            return false;
        }
        service = std::make_unique<ZemvoTaskService>();
        QSignalSpy state(service.get(), &ZemvoTaskService::signalState);
        emit service->signalLogin();
        // Generous: logging in reads the system CA store twice, which is slow under
        // a sanitizer on a loaded machine; a success returns at once.
        if (!waitForCount(state, 1, 30000)) {
            *why = QStringLiteral("the task service did not log in");
            return false;
        }
        return true;
    }

    void stop()
    {
        service.reset();
        session.reset();
        environment.reset();
        server.reset();
        if (m_serverKeyInstalled)
            zemvoCryptoSetServerKeys(nullptr);
        m_serverKeyInstalled = false;
        ZemvoTaskScheduling::setScheduler(nullptr);
        ZemvoTaskScheduling::setNetworkProbe(nullptr);
    }

private:
    bool m_serverKeyInstalled = false;
};

} // namespace nettest
