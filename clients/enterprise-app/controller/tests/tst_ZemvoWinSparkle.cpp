// The application's updater against a real HTTPS feed: its signals arrive
// on the GUI thread, "found" only for a package signed by the configured
// key, "error" for one that is not.
#include "ZemvoWinSparkle.h"

#include "UpdateFeedServer.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using updatetest::FeedRelease;
using updatetest::UpdateFeedServer;

// The feed server and the package are shared by the rows; the updater, its download directory and
// the spies are made anew for each row.
class TestZemvoWinSparkle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void updaterSignals_data();
    void updaterSignals();

private:
    UpdateFeedServer m_feed;
    QByteArray m_package;
};

// Runs before the data function, which signs m_package, so the package has to exist by then.
void TestZemvoWinSparkle::initTestCase()
{
    QString why;
    QVERIFY2(m_feed.start(&why), qPrintable(why));
    m_feed.trustInProcess();
    // Ten bytes repeated 3000 times, a package of 30000 bytes.
    m_package = QByteArray("installer ").repeated(3000);
    QVERIFY(m_feed.writeFile("new.pkg", m_package));
}

void TestZemvoWinSparkle::updaterSignals_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("notFound");
    QTest::addColumn<int>("errors");
    // The signature is made over a version and the package together, so the version given here has
    // to match the one in the title.
    QTest::newRow("signed newer release") << "Release (5.98.5 002)" << m_feed.signRelease("5.98.5 002", m_package)
                                          << 1 << 0 << 0;
    // Correctly signed but equal to the running version 5.98.4 001, so the answer is "not found"
    // and not an error.
    QTest::newRow("current release") << "Release (5.98.4 001)" << m_feed.signRelease("5.98.4 001", m_package) << 0
                                     << 1 << 0;
    // Newer but without a signature: it must count as an error and not as a found update.
    QTest::newRow("unsigned newer release") << "Release (5.98.5 002)" << QString() << 0 << 0 << 1;
}

void TestZemvoWinSparkle::updaterSignals()
{
    QFETCH(QString, title);
    QFETCH(QString, signature);
    // Overwrites the previous row's feed, so it has to come before the check.
    QVERIFY(m_feed.writeFeed("feed.xml", {FeedRelease{title, "new.pkg", signature}}));
    // Declared before the updater, so the directory is removed after the updater is gone.
    QTemporaryDir downloads;
    ZemvoWinSparkle updater(m_feed.url("feed.xml"), m_feed.publicKey(), downloads.path() + "/updates");
    QCOMPARE(ZemvoWinSparkle::instance(), &updater);
    QSignalSpy found(&updater, &ZemvoWinSparkle::signalUpdateFound);
    QSignalSpy notFound(&updater, &ZemvoWinSparkle::signalUpdateNotFound);
    QSignalSpy errors(&updater, &ZemvoWinSparkle::signalError);
    QThread *guiThread = QThread::currentThread();
    // Doubles as the "an answer has come" flag: it stays null until one of the three signals runs
    // the lambda.
    QThread *arrivedOn = nullptr;
    auto record = [&] { arrivedOn = QThread::currentThread(); };
    connect(&updater, &ZemvoWinSparkle::signalUpdateFound, this, record);
    connect(&updater, &ZemvoWinSparkle::signalUpdateNotFound, this, record);
    connect(&updater, &ZemvoWinSparkle::signalError, this, record);
    // An expected message that does not appear fails the test, so this also checks the reason for
    // the refusal.
    if (signature.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused, .*the package carries no signature"));
    updater.checkForUpdates();
    QTRY_VERIFY_WITH_TIMEOUT(arrivedOn != nullptr, 20000);
    QCOMPARE(arrivedOn, guiThread);
    // QTEST needs the value to have the column's exact type, hence the cast to int.
    QTEST(int(found.count()), "found");
    QTEST(int(notFound.count()), "notFound");
    QTEST(int(errors.count()), "errors");
}

QTEST_GUILESS_MAIN(TestZemvoWinSparkle)
#include "tst_ZemvoWinSparkle.moc"
