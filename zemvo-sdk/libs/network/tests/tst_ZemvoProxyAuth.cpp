// Proxy authentication through a real proxy (tinyproxy with Basic
// authentication, started here on a free loopback port).
#include "AuthenticatingProxy.h"
#include "TaskServiceFixture.h"

#include "ZemvoNetworkPostContext.h"
#include "ZemvoProxyCredentials.h"

#include <QNetworkProxy>

using namespace nettest;

class TestZemvoProxyAuth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void givesUpAfterTwentyAttempts();
    void newCredentialsGetThrough();

private:
    int post(ZemvoNetworkPostContext *context);

    TaskServiceFixture m;
    AuthenticatingProxy m_proxy;
};

void TestZemvoProxyAuth::initTestCase()
{
    if (!AuthenticatingProxy::available())
        QSKIP("tinyproxy is not installed (scripts/install-deps installs it)");
    QString why;
    QVERIFY2(m.start(&why), qPrintable(why));
    QVERIFY2(m_proxy.start(&why), qPrintable(why));
    const quint16 port = m_proxy.port();
    // Qt sends loopback traffic past the application proxy; the access
    // managers' own proxy applies to every host.
    ZemvoTaskScheduling::setAccessManagerProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port));
    m.service->resetNetwork();
}

void TestZemvoProxyAuth::cleanupTestCase()
{
    ZemvoTaskScheduling::setAccessManagerProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    m_proxy.stop();
    m.stop();
}

int TestZemvoProxyAuth::post(ZemvoNetworkPostContext *context)
{
    QSignalSpy spy(context, &ZemvoNetworkPostContext::signalRequestCompleted);
    m.service->makeRequest(context, false, -1);
    waitForCount(spy, 1, 10000);
    // Whatever the worker queued to this thread before the completion (the
    // request for proxy settings) is delivered now.
    QCoreApplication::processEvents();
    return spy.count();
}

// The proxy keeps refusing the credentials: they are handed out 20 times,
// and the next request for them asks the user instead.
void TestZemvoProxyAuth::givesUpAfterTwentyAttempts()
{
    ZemvoProxyCredentials::set(QStringLiteral("proxyuser"), QStringLiteral("wrong"));
    QSignalSpy needSettings(m.service.get(), &ZemvoTaskService::signalNeedProxySettings);
    int requests = 0;
    while (needSettings.isEmpty() && requests < 40) {
        ZemvoNetworkPostContext context(m.server->origin() + QStringLiteral("/heartbeat.php"), ++requests);
        QCOMPARE(post(&context), 1);
        QCOMPARE(context.apiStatus, -100);
        QCOMPARE(context.resultText, QStringLiteral("Network Error Encountered."));
        QVERIFY(ZemvoProxyCredentials::attempts() <= ZemvoProxyCredentials::maxAttempts);
    }
    QTRY_COMPARE(needSettings.count(), 1);
    QCOMPARE(ZemvoProxyCredentials::attempts(), 20);
    QCOMPARE(requests, 21);
    QCOMPARE(m.server->requests().size(), 0);
}

void TestZemvoProxyAuth::newCredentialsGetThrough()
{
    ZemvoProxyCredentials::set(QStringLiteral("proxyuser"), QStringLiteral("proxypass"));
    QCOMPARE(ZemvoProxyCredentials::attempts(), 0);
    ZemvoNetworkPostContext context(m.server->origin() + QStringLiteral("/heartbeat.php"), 100);
    QCOMPARE(post(&context), 1);
    QCOMPARE(context.apiStatus, 0);
    QCOMPARE(context.httpStatus, 200);
    QCOMPARE(ZemvoProxyCredentials::attempts(), 1);
    QCOMPARE(m.server->requests().size(), 1);
}

QTEST_GUILESS_MAIN(TestZemvoProxyAuth)
#include "tst_ZemvoProxyAuth.moc"
