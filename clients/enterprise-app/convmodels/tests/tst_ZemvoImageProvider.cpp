/*
 * Exercises the image store and its QML bridge on a clock that stands still until a test moves it.
 * The fake clock replaces the process-wide source before the first test and is taken out after the
 * last, and its time is set back before each test or data row. Each test builds its own provider,
 * stores tiny one-colour pictures and tells by a pixel's colour which of them came back. Blue is
 * the default picture, which is saved as a file once and shared by the tests.
 */
#include "ZemvoImageProvider.h"
#include "ZemvoImageProviderQMLBridge.h"

#include "ZemvoWallClock.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
qint64 g_now = 1'000'000;
qint64 fakeNow() { return g_now; }

QImage filled(QRgb colour)
{
    // PNG keeps this format without loss, so the colour can be compared exactly even after a trip
    // through a file.
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}
} // namespace

// The in-memory image store on a clock the test moves.
class TestZemvoImageProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void pruningAfterFiveMinutes_data();
    void pruningAfterFiveMinutes();
    void defaultImageIsServedAndNeverPruned();
    void requestIgnoresTheQueryAndReadsFiles();
    void missingIdLeavesAnEmptyEntryThatIsPrunedNext();
    void clearImagesKeepsTheDefault();
    void addImageFileKeepsAnExistingEntry();
    void bridgeReturnsStoredOrDefault();

private:
    // Asks the way a QML Image does. The empty QSize requests no particular size, and the request
    // counts as a use that renews the entry's age.
    QImage request(ZemvoImageProvider &provider, const QString &id)
    {
        QSize size;
        return provider.requestImage(id, &size, QSize());
    }

    QTemporaryDir m_dir;
    QString m_defaultPath;
};

void TestZemvoImageProvider::initTestCase()
{
    ZemvoWallClock::setSource(&fakeNow);
    m_defaultPath = m_dir.filePath("default.png");
    QVERIFY(filled(qRgba(0, 0, 255, 255)).save(m_defaultPath, "PNG"));
}

void TestZemvoImageProvider::init()
{
    g_now = 1'000'000;
}

void TestZemvoImageProvider::cleanupTestCase()
{
    ZemvoWallClock::setSource(nullptr);
}

void TestZemvoImageProvider::pruningAfterFiveMinutes_data()
{
    QTest::addColumn<qint64>("touchedAfter"); // seconds after storing; -1 never
    QTest::addColumn<qint64>("pruneAfter");
    QTest::addColumn<bool>("kept");
    // An entry goes only when it is more than 300 seconds old, so 300 stays and 301 does not.
    QTest::newRow("300 s untouched stays") << qint64(-1) << qint64(300) << true;
    QTest::newRow("301 s untouched goes") << qint64(-1) << qint64(301) << false;
    // The age counts from the last request: 500 - 200 = 300 is still kept, and 501 - 200 = 301 is
    // not.
    QTest::newRow("asked at 200 s stays at 500 s") << qint64(200) << qint64(500) << true;
    QTest::newRow("asked at 200 s goes at 501 s") << qint64(200) << qint64(501) << false;
}

void TestZemvoImageProvider::pruningAfterFiveMinutes()
{
    QFETCH(qint64, touchedAfter);
    QFETCH(qint64, pruneAfter);
    QFETCH(bool, kept);
    ZemvoImageProvider provider;
    const qint64 stored = g_now;
    provider.addImage("preview", filled(qRgba(1, 2, 3, 255)));
    if (touchedAfter >= 0) {
        g_now = stored + touchedAfter;
        QCOMPARE(request(provider, "preview").pixel(0, 0), qRgba(1, 2, 3, 255));
        QCOMPARE(provider.pruneImages(), 0);
    }
    g_now = stored + pruneAfter;
    // The return value is the number of entries removed.
    QCOMPARE(provider.pruneImages(), kept ? 0 : 1);
    QCOMPARE(provider.hasImage("preview"), kept);
}

void TestZemvoImageProvider::defaultImageIsServedAndNeverPruned()
{
    ZemvoImageProvider provider;
    provider.setDefaultImage(m_defaultPath);
    QCOMPARE(request(provider, "unknown-id").pixel(0, 0), qRgba(0, 0, 255, 255));
    QVERIFY(!provider.hasImage("unknown-id")); // the fallback stores nothing
    g_now += 10 * 365 * 86400;
    QCOMPARE(provider.pruneImages(), 0);
    QVERIFY(provider.hasImage(ZemvoImageProvider::kDefaultId));
}

void TestZemvoImageProvider::requestIgnoresTheQueryAndReadsFiles()
{
    ZemvoImageProvider provider;
    provider.addImage("network_pic", filled(qRgba(9, 9, 9, 255)));
    // The part from the question mark on is cut off before the look-up, so a changed query can
    // make QML ask again for the same entry.
    QCOMPARE(request(provider, "network_pic?refresh=12").pixel(0, 0), qRgba(9, 9, 9, 255));

    // An ID that is not stored is tried as a file path, and the entry is kept under the path
    // without its query.
    QCOMPARE(request(provider, m_defaultPath + "?v=2").pixel(1, 1), qRgba(0, 0, 255, 255));
    QVERIFY(provider.hasImage(m_defaultPath)); // read once, then served from memory
}

// An id that is neither stored nor a file, on a provider without a default,
// gives an empty image and leaves an empty entry the next pruning removes.
void TestZemvoImageProvider::missingIdLeavesAnEmptyEntryThatIsPrunedNext()
{
    ZemvoImageProvider provider;
    QVERIFY(request(provider, "nothing-here").isNull());
    QVERIFY(provider.hasImage("nothing-here"));
    QVERIFY(provider.findImage("also-missing").isNull()); // looked up as "_default"
    g_now += ZemvoImageProvider::kPruneAgeSeconds + 1;
    // Each of the two failed look-ups above left one empty entry.
    QCOMPARE(provider.pruneImages(), 2);
}

void TestZemvoImageProvider::clearImagesKeepsTheDefault()
{
    ZemvoImageProvider provider;
    // With nothing stored yet the call reports false.
    QVERIFY(!provider.clearImages());
    provider.setDefaultImage(m_defaultPath);
    provider.addImage("a", filled(qRgba(1, 1, 1, 255)));
    QVERIFY(provider.clearImages());
    QVERIFY(!provider.hasImage("a"));
    QCOMPARE(provider.findImage("a").pixel(0, 0), qRgba(0, 0, 255, 255));
}

void TestZemvoImageProvider::addImageFileKeepsAnExistingEntry()
{
    ZemvoImageProvider provider;
    provider.addImage("pic", filled(qRgba(5, 5, 5, 255)));
    // The ID is already taken, so the file is not used and the picture stays grey, not blue.
    provider.addImageFile("pic", m_defaultPath);
    QCOMPARE(provider.findImage("pic").pixel(0, 0), qRgba(5, 5, 5, 255));
    provider.addImageFile("other", m_dir.filePath("no-such-file.png"));
    QVERIFY(provider.hasImage("other"));
    QVERIFY(provider.findImage("other").isNull()); // unreadable files are stored empty
}

void TestZemvoImageProvider::bridgeReturnsStoredOrDefault()
{
    ZemvoImageProvider provider;
    // This default cannot be read, so the fallback for a missing ID is itself an empty picture.
    provider.setDefaultImage(QStringLiteral("qrc:/no/such/resource.png"));
    provider.addImage("pic", filled(qRgba(7, 7, 7, 255)));
    ZemvoImageProviderQMLBridge bridge(&provider, nullptr);
    QCOMPARE(bridge.getImage("pic").pixel(0, 0), qRgba(7, 7, 7, 255));
    QVERIFY(bridge.getImage("missing").isNull());
    // A bridge without a provider answers with an empty picture too.
    ZemvoImageProviderQMLBridge none(nullptr, nullptr);
    QVERIFY(none.getImage("pic").isNull());
}

QTEST_GUILESS_MAIN(TestZemvoImageProvider)
#include "tst_ZemvoImageProvider.moc"
