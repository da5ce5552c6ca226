#pragma once

// Starts the runtime against a local test server, as a signed-out client:
// the server's certificate pinned and the task service logged in.

#include "NetworkTestServer.h"
#include "TaskServiceFixture.h"

#include "EnvironmentMgr.h"
#include "ZemvoRuntime.h"
#include "ZemvoTaskService.h"

#include <QSignalSpy>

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

} // namespace nettest
