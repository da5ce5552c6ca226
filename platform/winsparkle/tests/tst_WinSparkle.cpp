// The updater through its C interface against a real HTTPS feed: a newer
// release is reported found only once its package verified, and is then
// kept privately; every other outcome offers nothing and leaves no package.
#include "UpdateFeedServer.h"
#include "winsparkle.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

using updatetest::FeedRelease;
using updatetest::UpdateFeedServer;

namespace {

// The callbacks run on the updater's thread while the test thread reads the counts, hence atomics.
// They are globals because the C callbacks take no argument that could carry the test object.
QAtomicInt g_found;
QAtomicInt g_notFound;
QAtomicInt g_errors;

void onFound() { g_found.fetchAndAddOrdered(1); }
void onNotFound() { g_notFound.fetchAndAddOrdered(1); }
void onError() { g_errors.fetchAndAddOrdered(1); }

// Keeps just the permission bits, since st_mode also holds the file type. A path that cannot be
// read gives -1, which matches no expected mode.
int modeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

class TestWinSparkle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void check_data();
    void check();
    void secondCheckRunsAgain();

private:
    void startUpdater(const QString &feedUrl, const QString &key);

    // One server serves all tests; they rewrite feed.xml, while new.pkg and feed.txt stay as
    // initTestCase() wrote them.
    UpdateFeedServer m_feed;
    QByteArray m_package;
    QString m_downloads;
};

void TestWinSparkle::initTestCase()
{
    QString why;
    QVERIFY2(m_feed.start(&why), qPrintable(why));
    m_feed.trustInProcess();
    // 16 characters repeated 4096 times make 65536 bytes, far from the 12 that the wrong length
    // row announces.
    m_package = QByteArray("a new installer ").repeated(4096);
    QVERIFY(m_feed.writeFile("new.pkg", m_package));
    QVERIFY(m_feed.writeFile("feed.txt", "this is not a feed"));
    // A missing parent is made as private as the folder itself.
    m_downloads = m_feed.directory() + "/cache/downloads";
}

// Qt Test calls this after each test function and each data row, failed ones included, so a row
// starts without settings, counts or a download folder.
void TestWinSparkle::cleanup()
{
    // Stopping the thread comes first: a check still running could otherwise raise a counter after
    // its reset or write into the folder being removed.
    win_sparkle_cleanup();
    QDir(m_feed.directory() + "/cache").removeRecursively();
    g_found = 0;
    g_notFound = 0;
    g_errors = 0;
}

// Registers everything again for each test, because win_sparkle_cleanup() forgets the settings.
// The callbacks and values are in place before win_sparkle_init() starts the thread.
void TestWinSparkle::startUpdater(const QString &feedUrl, const QString &key)
{
    // The installed version that the feed's releases are measured against: 5.98.5 002 is newer,
    // 5.98.4 001 is the same.
    win_sparkle_set_app_build_version(L"5.98.4 001");
    win_sparkle_set_app_details(L"Test maker", L"ZemvoEnterprise", L"v5.98.4 build 1");
    win_sparkle_set_appcast_url(feedUrl.toUtf8().constData());
    win_sparkle_set_eddsa_public_key(key.toUtf8().constData());
    win_sparkle_set_download_directory(m_downloads.toUtf8().constData());
    win_sparkle_set_did_find_update_callback(&onFound);
    win_sparkle_set_did_not_find_update_callback(&onNotFound);
    win_sparkle_set_error_callback(&onError);
    win_sparkle_init();
}

// Each row changes one thing about a valid offer and names the outcome. A row with a refusal text
// expects the error callback; one with neither refusal nor found expects the "not found" callback.
void TestWinSparkle::check_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("feedUrl");
    QTest::addColumn<QString>("packageUrl"); // empty: the package over https
    QTest::addColumn<QString>("refusal");    // empty: no refusal expected
    QTest::addColumn<bool>("found");

    const QString good = m_feed.signRelease("5.98.5 002", m_package);
    // The right version signed over different bytes, so the package is what fails to match.
    const QString forOtherBytes = m_feed.signRelease("5.98.5 002", "another installer");
    const QString key = m_feed.publicKey();
    const QString feed = m_feed.url("feed.xml");
    // Shared by the rows where a signature is present but fails to verify, whether the version,
    // the bytes or the key is the cause.
    const QString mismatch = "the signature does not match this version and package under the signing key";
    QTest::newRow("signed newer release") << "Release (5.98.5 002)" << good << key << qint64(-1) << feed << QString()
                                          << QString() << true;
    // Properly signed but not newer, so this is an ordinary "not found" and no warning is
    // expected.
    QTest::newRow("current release") << "Release (5.98.4 001)" << m_feed.signRelease("5.98.4 001", m_package) << key
                                     << qint64(-1) << feed << QString() << QString() << false;
    // A signed release stays what it was signed as: an old package keeps its
    // old version, whatever the title says.
    QTest::newRow("old package offered as newer") << "Release (99.0.0)" << m_feed.signRelease("5.97.0 009", m_package)
                                                  << key << qint64(-1) << feed << QString() << mismatch << false;
    QTest::newRow("package signed without its version") << "Release (99.0.0)" << m_feed.sign(m_package) << key
                                                        << qint64(-1) << feed << QString() << mismatch << false;
    QTest::newRow("bad signature") << "Release (5.98.5 002)" << forOtherBytes << key << qint64(-1) << feed
                                   << QString() << mismatch << false;
    QTest::newRow("missing signature") << "Release (5.98.5 002)" << QString() << key << qint64(-1) << feed
                                       << QString() << "the package carries no signature" << false;
    QTest::newRow("no key configured") << "Release (5.98.5 002)" << good << QString() << qint64(-1) << feed
                                       << QString() << "no signing key is configured" << false;
    QTest::newRow("signed by another key") << "Release (5.98.5 002)" << good << m_feed.otherPublicKey() << qint64(-1)
                                           << feed << QString() << mismatch << false;
    // The refusal text becomes part of a regular expression, so \d+ stands for the real size, here
    // 65536.
    QTest::newRow("package of another length") << "Release (5.98.5 002)" << good << key << qint64(12) << feed
                                               << QString() << "the package has \\d+ bytes, the appcast says 12"
                                               << false;
    QTest::newRow("not a feed") << QString() << good << key << qint64(-1) << m_feed.url("feed.txt") << QString()
                                << "the appcast holds no release" << false;
    // The feed itself is in order here; the plain address alone must lead to the refusal.
    QTest::newRow("feed over plain http") << "Release (5.98.5 002)" << good << key << qint64(-1)
                                          << m_feed.plainUrl("feed.xml") << QString()
                                          << "the appcast URL is not https" << false;
    QTest::newRow("package over plain http") << "Release (5.98.5 002)" << good << key << qint64(-1) << feed
                                             << m_feed.plainUrl("new.pkg") << "the package URL is not https"
                                             << false;
}

void TestWinSparkle::check()
{
    QFETCH(QString, title);
    QFETCH(QString, signature);
    QFETCH(QString, key);
    QFETCH(qint64, length);
    QFETCH(QString, feedUrl);
    QFETCH(QString, packageUrl);
    QFETCH(QString, refusal);
    QFETCH(bool, found);
    // The feed is written before the updater starts, so the check reads this row's release and not
    // that of an earlier row.
    QVERIFY(m_feed.writeFeed("feed.xml", {FeedRelease{title, "new.pkg", signature, length, packageUrl}}));
    // The expected warning has to be announced before the check can log it. Qt Test also fails the
    // row if the message never comes, so this checks the reason as well as the silence.
    if (!refusal.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("UPDATER: refused, .*" + refusal + ".*Nothing is offered"));
    startUpdater(feedUrl, key);
    win_sparkle_check_update_with_ui();
    // Waits up to 20 seconds for the first outcome from the updater's thread. The comparison with
    // 1 also rejects two outcomes that have both arrived.
    QTRY_VERIFY_WITH_TIMEOUT(g_found + g_notFound + g_errors == 1, 20000);
    QCOMPARE(int(g_found), found ? 1 : 0);
    // With found and errors both 0, the sum above leaves the "not found" callback as the one that
    // ran.
    QCOMPARE(int(g_errors), refusal.isEmpty() ? 0 : 1);
    const QString kept = m_downloads + "/new.pkg";
    // After a refusal or an equal version, no file may stand under the package's final name.
    QCOMPARE(QFile::exists(kept), found);
    if (!found)
        return;
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), m_package);
    // Package and folders must be open to their owner alone: 0600 for the file, 0700 for the
    // download folder and for the parent created with it.
    QCOMPARE(modeOf(kept), 0600);
    QCOMPARE(modeOf(m_downloads), 0700);
    QCOMPARE(modeOf(m_feed.directory() + "/cache"), 0700);
    // No partial file may remain beside the finished package.
    QVERIFY(!QFile::exists(kept + ".part"));
}

// Runs two checks on one started updater, without a cleanup between them. Waiting for the count to
// reach 1 first keeps the second request from overlapping the first check.
void TestWinSparkle::secondCheckRunsAgain()
{
    QVERIFY(m_feed.writeFeed("feed.xml", {FeedRelease{"Release (5.98.4 001)", "new.pkg",
                                                       m_feed.signRelease("5.98.4 001", m_package)}}));
    startUpdater(m_feed.url("feed.xml"), m_feed.publicKey());
    win_sparkle_check_update_with_ui();
    QTRY_COMPARE_WITH_TIMEOUT(int(g_notFound), 1, 20000);
    win_sparkle_check_update_with_ui();
    QTRY_COMPARE_WITH_TIMEOUT(int(g_notFound), 2, 20000);
    QCOMPARE(int(g_errors), 0);
}

// Runs the tests under a QCoreApplication, which gives win_sparkle_init() its application object
// without needing a display.
QTEST_GUILESS_MAIN(TestWinSparkle)
#include "tst_WinSparkle.moc"
