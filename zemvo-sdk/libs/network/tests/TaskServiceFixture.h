#pragma once

// A logged-in task service talking to a real test server with the server's
// authority pinned (ENTERPRISE edition, pinning on), the way the client is
// deployed.

#include "NetworkTestServer.h"

#include "EnvironmentMgr.h"
#include "ZemvoAppContext.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRequestContext.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoTaskService.h"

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
// unless exactly one arrived (a second would come within the short grace).
template <class Context>
bool runOnce(ZemvoTaskService &service, Context &context)
{
    QSignalSpy spy(&context, &Context::signalRequestCompleted);
    service.makeRequest(&context, false, 0);
    if (!waitForCount(spy, 1))
        return false;
    QTest::qWait(20);
    return spy.count() == 1;
}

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
        ZemvoProcessValues::instance().requestCredential = basicCredential;
        server = std::make_unique<NetworkTestServer>(accounts.isEmpty() ? defaultAccounts() : accounts);
        if (!server->isRunning()) {
            *why = server->error();
            return false;
        }
        environment = std::make_unique<EnvironmentMgr>(ZemvoEditionEnterprise, false);
        environment->setCertPinning(true);
        environment->loadPinnedCertificates({QString::fromLatin1(server->caPem())}, QStringLiteral("(test)"));
        ZemvoAppContext::setBaseURL(server->baseUrl());
        if (openSession)
            session = std::make_unique<ClientSession>(*server, useActiveSession);
        if (openSession && !session->isOpen()) {
            *why = QStringLiteral("no server session");
            return false;
        }
        service = std::make_unique<ZemvoTaskService>();
        QSignalSpy state(service.get(), &ZemvoTaskService::signalState);
        emit service->signalLogin();
        if (!waitForCount(state, 1, 5000)) {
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
        ZemvoTaskScheduling::setScheduler(nullptr);
        ZemvoTaskScheduling::setNetworkProbe(nullptr);
    }
};

} // namespace nettest
