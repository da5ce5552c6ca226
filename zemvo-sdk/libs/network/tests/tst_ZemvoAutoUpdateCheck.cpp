// The background update check through the task service against a real HTTPS
// feed: a newer release counts only once its package's Ed25519 signature
// (made by openssl) verified; everything else offers nothing, with a log
// line that says why.
#include "TaskServiceFixture.h"
#include "UpdateFeedServer.h"

#include "ZemvoAutoUpdateCheckContext.h"

#include <QRegularExpression>

using namespace nettest;
using updatetest::FeedRelease;
using updatetest::UpdateFeedServer;

class TestZemvoAutoUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void check_data();
    void check();
    void unreadableFeedFails();
    void missingFeedOffersNothing();

private:
    UpdateFeedServer m_feed;
    QByteArray m_package;
    std::unique_ptr<ZemvoTaskService> m_service;
};

void TestZemvoAutoUpdateCheck::initTestCase()
{
    QString why;
    QVERIFY2(m_feed.start(&why), qPrintable(why));
    // Before the task service builds its requests from the default trust.
    m_feed.trustInProcess();
    m_package = QByteArray("installer ").repeated(10000);
    QVERIFY(m_feed.writeFile("new.pkg", m_package));
    QVERIFY(m_feed.writeFile("feed.txt", "<rss><channel><item><title>oops"));
    m_service = std::make_unique<ZemvoTaskService>();
    QSignalSpy state(m_service.get(), &ZemvoTaskService::signalState);
    emit m_service->signalLogin();
    QVERIFY(waitForCount(state, 1, 30000));
}

void TestZemvoAutoUpdateCheck::cleanupTestCase() { m_service.reset(); }

void TestZemvoAutoUpdateCheck::check_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("refusal"); // empty: none logged
    QTest::addColumn<bool>("newer");

    const QString good = m_feed.sign(m_package);
    const QString key = m_feed.publicKey();
    QTest::newRow("signed newer release") << "Release (5.98.5 002)" << good << key << QString() << true;
    QTest::newRow("current release") << "Release (5.98.4 001)" << good << key << QString() << false;
    QTest::newRow("older release") << "Release (5.97.0 009)" << good << key << QString() << false;
    QTest::newRow("bad signature") << "Release (5.98.5 002)" << m_feed.sign("other bytes") << key
                                   << "the package's signature does not match the signing key" << false;
    QTest::newRow("missing signature") << "Release (5.98.5 002)" << QString() << key
                                       << "the package carries no signature" << false;
    QTest::newRow("no signing key") << "Release (5.98.5 002)" << good << QString() << "no signing key is configured"
                                    << false;
    QTest::newRow("another signing key") << "Release (5.98.5 002)" << good << m_feed.otherPublicKey()
                                         << "the package's signature does not match the signing key" << false;
}

void TestZemvoAutoUpdateCheck::check()
{
    QFETCH(QString, title);
    QFETCH(QString, signature);
    QFETCH(QString, key);
    QFETCH(QString, refusal);
    QFETCH(bool, newer);
    QVERIFY(m_feed.writeFeed("feed.xml", {FeedRelease{title, "new.pkg", signature}}));
    if (!refusal.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("AUTO UPDATE CHECK: Release 5.98.5 002 refused, "
                                                              + QRegularExpression::escape(refusal)));
    ZemvoAutoUpdateCheckContext context(m_feed.url("feed.xml"), "5.98.4 001");
    context.signingKey = key;
    QVERIFY(runOnce(*m_service, context, 20000));
    QCOMPARE(context.apiStatus, 0);
    QCOMPARE(context.title, title);
    QCOMPARE(context.pubDate, QStringLiteral("Mon, 28 Dec 2026 10:00:00 +0000"));
    QCOMPARE(context.isNewer(), newer);
}

void TestZemvoAutoUpdateCheck::unreadableFeedFails()
{
    ZemvoAutoUpdateCheckContext context(m_feed.url("feed.txt"), "5.98.4 001");
    context.signingKey = m_feed.publicKey();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("AUTO UPDATE CHECK: Error encountered parsing response"));
    QVERIFY(runOnce(*m_service, context, 20000));
    QCOMPARE(context.apiStatus, -1);
    QVERIFY(!context.resultText.isEmpty());
    QVERIFY(!context.isNewer());
}

void TestZemvoAutoUpdateCheck::missingFeedOffersNothing()
{
    ZemvoAutoUpdateCheckContext context(m_feed.url("no-such-feed.xml"), "5.98.4 001");
    context.signingKey = m_feed.publicKey();
    QVERIFY(runOnce(*m_service, context, 20000));
    QCOMPARE(context.httpStatus, 404);
    QVERIFY(context.newVersion.isEmpty());
    QVERIFY(!context.isNewer());
}

QTEST_GUILESS_MAIN(TestZemvoAutoUpdateCheck)
#include "tst_ZemvoAutoUpdateCheck.moc"
