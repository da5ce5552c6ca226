#pragma once

// Starts the runtime against a local test server, as a signed-out client:
// the server's certificate pinned and the task service logged in.

#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "TaskServiceFixture.h"

#include "EnvironmentMgr.h"
#include "ZemvoRuntime.h"
#include "ZemvoTaskService.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace nettest {

inline bool startRuntimeWithServer(const NetworkTestServer &server, char *program, const QString &runtimeDir)
{
    const QByteArray basic = basicCredential;
    ZemvoCore::ZemvoRuntime::setBasicPasswords(QByteArray(), basic.mid(basic.indexOf(':') + 1));
    char *argv[] = {program, nullptr};
    ZemvoCore::ZemvoRuntime::start(1, argv, 1, "Org", "Zemvo Enterprise", server.baseUrl(), QString(), QString(),
                                   false, 2, runtimeDir, 1, false);
    if (!ZemvoCore::ZemvoRuntime::isStarted())
        return false;
    EnvironmentMgr *environment = ZemvoCore::ZemvoRuntime::getEnvironmentMgr();
    environment->setCertPinning(true);
    environment->loadPinnedCertificates({QString::fromLatin1(server.caPem())}, QStringLiteral("(test)"));
    QSignalSpy state(ZemvoCore::ZemvoRuntime::getTaskService(), &ZemvoTaskService::signalState);
    // Generous, as the task service fixture's: logging in reads the system
    // CA store, slow under a sanitizer on a loaded machine.
    return ZemvoCore::ZemvoRuntime::loginTaskService() && waitForCount(state, 1, 30000);
}

// A test case's own server and signed-out runtime, with the clients that
// register and sign in through the runtime's task service.
struct RuntimeTestBed {
    QTemporaryDir dataDir;
    std::unique_ptr<NetworkTestServer> server;
    std::unique_ptr<RegisteredClients> clients;

    // Empty when all is up, else what failed.
    QString start(char *program, const QJsonObject &accounts = defaultAccounts())
    {
        if (!dataDir.isValid())
            return QStringLiteral("no data folder");
        useLocalDeviceSecret(dataDir.path() + "/secrets");
        server = std::make_unique<NetworkTestServer>(accounts);
        if (!server->isRunning())
            return server->error();
        if (!startRuntimeWithServer(*server, program, dataDir.path() + "/runtime"))
            return QStringLiteral("the runtime did not start against the test server");
        clients = std::make_unique<RegisteredClients>(*server, *ZemvoCore::ZemvoRuntime::getTaskService());
        return QString();
    }

    void stop()
    {
        ZemvoCore::ZemvoRuntime::logoutSwitchboard(false);
        ZemvoCore::ZemvoRuntime::logoutMessageService(0);
        clients.reset();
        ZemvoCore::ZemvoRuntime::shutdown();
        server.reset();
    }
};

} // namespace nettest
