// The background update check through the task service against a real HTTPS
// feed: a newer release counts only once the Ed25519 signature (made by
// openssl) over its version and package verified; everything else, plain
// http included, offers nothing, with a log line that says why.
#include "TaskServiceFixture.h"
#include "UpdateFeedServer.h"

#include "ZemvoAutoUpdateCheckContext.h"

#include <QRegularExpression>

using namespace nettest;
using updatetest::FeedRelease;
using updatetest::UpdateFeedServer;

// Puts one update-check context at a time through a shared, logged-in task service and then reads
// the verdict from the context's fields. initTestCase brings up the feed server, the package and
// the service once. check() writes feed.xml anew for each data row, while the remaining cases end
// before any release is judged: a feed over http, one that does not parse, one that is absent.
// Expected warnings have to be registered before runOnce, since they are logged while the request
// runs.
class TestZemvoAutoUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void check_data();
    void check();
    void plainHttpFeedIsRefused();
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
    // 100,000 bytes (10 times 10,000), kept as a member because check_data signs exactly what the
    // server hands out as new.pkg.
    m_package = QByteArray("installer ").repeated(10000);
    QVERIFY(m_feed.writeFile("new.pkg", m_package));
    // The document breaks off inside the title element, so a parser meets the end of input with
    // tags still open; unreadableFeedFails fetches it.
    QVERIFY(m_feed.writeFile("feed.txt", "<rss><channel><item><title>oops"));
    m_service = std::make_unique<ZemvoTaskService>();
    // The spy exists before the login is emitted, otherwise a state change that arrives quickly
    // would go uncounted and the wait would run out.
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
    QTest::addColumn<QString>("packageUrl"); // empty: the package over https
    QTest::addColumn<QString>("refusal");    // empty: none logged
    QTest::addColumn<bool>("newer");

    // Genuine for 5.98.5 002 and this package. Rows that reuse it break one other thing, the key
    // or the package URL, so the refusal can't come from the signature itself.
    const QString good = m_feed.signRelease("5.98.5 002", m_package);
    const QString key = m_feed.publicKey();
    const QString mismatch = "the signature does not match this version and package under the signing key";
    QTest::newRow("signed newer release") << "Release (5.98.5 002)" << good << key << QString() << QString() << true;
    // Signed correctly and equal to the installed version: no refusal is logged, and the version
    // comparison alone turns it down.
    QTest::newRow("current release") << "Release (5.98.4 001)" << m_feed.signRelease("5.98.4 001", m_package) << key
                                     << QString() << QString() << false;
    QTest::newRow("older release") << "Release (5.97.0 009)" << m_feed.signRelease("5.97.0 009", m_package) << key
                                   << QString() << QString() << false;
    // A genuinely signed old release whose title claims a newer version.
    QTest::newRow("old package offered as newer") << "Release (99.0.0)" << m_feed.signRelease("5.97.0 009", m_package)
                                                  << key << QString() << mismatch << false;
    QTest::newRow("package signed without its version") << "Release (99.0.0)" << m_feed.sign(m_package) << key
                                                        << QString() << mismatch << false;
    // Here the version is the right one and the signed bytes are not, the reverse of the row
    // before.
    QTest::newRow("bad signature") << "Release (5.98.5 002)" << m_feed.signRelease("5.98.5 002", "other bytes") << key
                                   << QString() << mismatch << false;
    QTest::newRow("missing signature") << "Release (5.98.5 002)" << QString() << key << QString()
                                       << "the package carries no signature" << false;
    QTest::newRow("no signing key") << "Release (5.98.5 002)" << good << QString() << QString()
                                    << "no signing key is configured" << false;
    QTest::newRow("another signing key") << "Release (5.98.5 002)" << good << m_feed.otherPublicKey() << QString()
                                         << mismatch << false;
    QTest::newRow("package over plain http") << "Release (5.98.5 002)" << good << key << m_feed.plainUrl("new.pkg")
                                             << "the package URL is not https" << false;
}

void TestZemvoAutoUpdateCheck::check()
{
    QFETCH(QString, title);
    QFETCH(QString, signature);
    QFETCH(QString, key);
    QFETCH(QString, packageUrl);
    QFETCH(QString, refusal);
    QFETCH(bool, newer);
    QVERIFY(m_feed.writeFeed("feed.xml", {FeedRelease{title, "new.pkg", signature, -1, packageUrl}}));
    // QTest fails a case whose announced message never appears, so the pattern is registered only
    // for rows that expect a refusal. The reason is escaped to match literally.
    if (!refusal.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("AUTO UPDATE CHECK: Release .+ refused, "
                                                              + QRegularExpression::escape(refusal)));
    // The second argument is the version the titles are measured against: 5.98.5 002 lies above
    // it, 5.97.0 009 below.
    ZemvoAutoUpdateCheckContext context(m_feed.url("feed.xml"), "5.98.4 001");
    context.signingKey = key;
    QVERIFY(runOnce(*m_service, context, 20000));
    // A refused release still ends with status 0 and with its title and date filled in; only
    // isNewer() tells the rows apart.
    QCOMPARE(context.apiStatus, 0);
    QCOMPARE(context.title, title);
    QCOMPARE(context.pubDate, QStringLiteral("Mon, 28 Dec 2026 10:00:00 +0000"));
    QCOMPARE(context.isNewer(), newer);
}

// A feed in the clear is not even read.
void TestZemvoAutoUpdateCheck::plainHttpFeedIsRefused()
{
    // The same release that check() accepts over https, so the feed's scheme is the only thing
    // left to refuse.
    QVERIFY(m_feed.writeFeed("feed.xml", {FeedRelease{"Release (5.98.5 002)", "new.pkg",
                                                       m_feed.signRelease("5.98.5 002", m_package)}}));
    ZemvoAutoUpdateCheckContext context(m_feed.plainUrl("feed.xml"), "5.98.4 001");
    context.signingKey = m_feed.publicKey();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("AUTO UPDATE CHECK: refused, http://.* is not https"));
    QVERIFY(runOnce(*m_service, context, 20000));
    QVERIFY(context.newVersion.isEmpty());
    QVERIFY(!context.isNewer());
}

void TestZemvoAutoUpdateCheck::unreadableFeedFails()
{
    ZemvoAutoUpdateCheckContext context(m_feed.url("feed.txt"), "5.98.4 001");
    context.signingKey = m_feed.publicKey();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("AUTO UPDATE CHECK: Error encountered parsing response"));
    QVERIFY(runOnce(*m_service, context, 20000));
    // An unreadable feed is a failed check, with -1 and a text, unlike a refused release, which
    // leaves the status at 0.
    QCOMPARE(context.apiStatus, -1);
    QVERIFY(!context.resultText.isEmpty());
    QVERIFY(!context.isNewer());
}

void TestZemvoAutoUpdateCheck::missingFeedOffersNothing()
{
    ZemvoAutoUpdateCheckContext context(m_feed.url("no-such-feed.xml"), "5.98.4 001");
    context.signingKey = m_feed.publicKey();
    // runOnce has to succeed here too: a 404 still completes the request, and the failure shows in
    // httpStatus.
    QVERIFY(runOnce(*m_service, context, 20000));
    QCOMPARE(context.httpStatus, 404);
    QVERIFY(context.newVersion.isEmpty());
    QVERIFY(!context.isNewer());
}

QTEST_GUILESS_MAIN(TestZemvoAutoUpdateCheck)
#include "tst_ZemvoAutoUpdateCheck.moc"
