#include "StandardIconImageProvider.h"

#include <QColor>
#include <QDir>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A 4x4 icon (or 8x8 for the @2x variant) in `colour` whose alpha falls
// from 255 in the first column to 0 in the last.
QImage gradientIcon(int size, QRgb colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    for (int x = 0; x < size; ++x)
        for (int y = 0; y < size; ++y)
            image.setPixel(x, y, qRgba(qRed(colour), qGreen(colour), qBlue(colour), 255 - x * 255 / (size - 1)));
    return image;
}

} // namespace

// Icons come from ":/images/": the test makes its PNGs, packs them with rcc
// and maps the pack there.
class TestStandardIconImageProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void requests_data();
    void requests();
    void unusableIdsGiveEmptyImages_data();
    void unusableIdsGiveEmptyImages();
    void secondRequestComesFromTheCache();
    void requestedSizeIsServed_data();
    void requestedSizeIsServed();

private:
    QImage request(StandardIconImageProvider &provider, const QString &id)
    {
        QSize size;
        return provider.requestImage(id, &size, QSize());
    }

    QTemporaryDir m_dir;
    QString m_pack;
};

void TestStandardIconImageProvider::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    QVERIFY(gradientIcon(4, qRgb(0, 0, 255)).save(dir.filePath("x.png"), "PNG"));
    QVERIFY(gradientIcon(8, qRgb(0, 255, 0)).save(dir.filePath("x@2x.png"), "PNG"));
    QImage opaque(4, 4, QImage::Format_RGB32);
    opaque.fill(qRgb(10, 20, 30));
    QVERIFY(opaque.save(dir.filePath("solid.png"), "PNG"));
    QFile qrc(dir.filePath("icons.qrc"));
    QVERIFY(qrc.open(QIODevice::WriteOnly));
    qrc.write("<RCC><qresource prefix=\"/\"><file>x.png</file><file>x@2x.png</file>"
              "<file>solid.png</file></qresource></RCC>");
    qrc.close();
    m_pack = dir.filePath("icons.rcc");
    QProcess rcc;
    rcc.setWorkingDirectory(dir.path());
    rcc.start(qEnvironmentVariable("ZEMVO_RCC"), {"--binary", "icons.qrc", "-o", m_pack});
    QVERIFY(rcc.waitForFinished(30000));
    QCOMPARE(rcc.exitCode(), 0);
    QVERIFY(QResource::registerResource(m_pack, "/images"));
    QVERIFY(QResource(":/images/x@2x.png").isValid());
}

void TestStandardIconImageProvider::cleanupTestCase()
{
    QResource::unregisterResource(m_pack, "/images");
}

void TestStandardIconImageProvider::requests_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("size");   // which variant was served
    QTest::addColumn<QRgb>("colour"); // the colour of every pixel, alpha aside
    QTest::newRow("red at scale 2 is the @2x icon") << "x:#ff0000:2" << 8 << qRgb(255, 0, 0);
    QTest::newRow("red without scale") << "x:#ff0000" << 4 << qRgb(255, 0, 0);
    QTest::newRow("named colour") << "x:white" << 4 << qRgb(255, 255, 255);
    QTest::newRow("no @3x falls back") << "x:#ff0000:3" << 4 << qRgb(255, 0, 0);
    QTest::newRow("scale 1") << "x:#ff0000:1" << 4 << qRgb(255, 0, 0);
    QTest::newRow("scale 0") << "x:#ff0000:0" << 4 << qRgb(255, 0, 0);
    QTest::newRow("scale not a number") << "x:#ff0000:two" << 4 << qRgb(255, 0, 0);
    QTest::newRow("nochange keeps the icon") << "x:nochange:2" << 8 << qRgb(0, 255, 0);
    QTest::newRow("empty colour keeps the icon") << "x::2" << 8 << qRgb(0, 255, 0);
    QTest::newRow("unparsable colour is black") << "x:notacolour" << 4 << qRgb(0, 0, 0);
}

void TestStandardIconImageProvider::requests()
{
    QFETCH(QString, id);
    QFETCH(int, size);
    QFETCH(QRgb, colour);
    if (id == "x:#ff0000:3")
        QTest::ignoreMessage(QtDebugMsg, "Cannot find high res image for x from :/images/x@3x.png");
    StandardIconImageProvider provider;
    const QImage image = request(provider, id);
    QCOMPARE(image.size(), QSize(size, size));
    for (int x = 0; x < size; ++x) {
        for (int y = 0; y < size; ++y) {
            const QRgb pixel = image.pixel(x, y);
            QCOMPARE(qAlpha(pixel), 255 - x * 255 / (size - 1)); // the icon's own transparency
            if (qAlpha(pixel) > 0)
                QCOMPARE(pixel & 0xffffff, colour & 0xffffff);
        }
    }
}

void TestStandardIconImageProvider::unusableIdsGiveEmptyImages_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("missing icon") << "missing:#ff0000";
    QTest::newRow("no name") << ":#ff0000";
    QTest::newRow("empty") << "";
}

void TestStandardIconImageProvider::unusableIdsGiveEmptyImages()
{
    QFETCH(QString, id);
    StandardIconImageProvider provider;
    QVERIFY(request(provider, id).isNull());
}

// An icon without alpha is never recoloured; a repeated id is served from
// the cache even once the resource is gone.
void TestStandardIconImageProvider::secondRequestComesFromTheCache()
{
    StandardIconImageProvider provider;
    QCOMPARE(request(provider, "solid:#ff0000").pixel(1, 1), qRgb(10, 20, 30));
    QCOMPARE(request(provider, "x:#ff0000:2").size(), QSize(8, 8));
    QVERIFY(QResource::unregisterResource(m_pack, "/images"));
    QCOMPARE(request(provider, "x:#ff0000:2").size(), QSize(8, 8));
    QVERIFY(request(provider, "x:#ff0000").isNull()); // never asked for before
    QVERIFY(QResource::registerResource(m_pack, "/images"));
}

void TestStandardIconImageProvider::requestedSizeIsServed_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("served");
    QTest::addColumn<QSize>("original"); // what the provider reports
    QTest::newRow("none: the icon's own size") << "x:#ff0000" << QSize() << QSize(4, 4) << QSize(4, 4);
    QTest::newRow("smaller than the icon") << "x:#ff0000:2" << QSize(6, 6) << QSize(6, 6) << QSize(8, 8);
    QTest::newRow("larger: from the @2x icon") << "x:#ff0000" << QSize(8, 8) << QSize(8, 8) << QSize(8, 8);
    QTest::newRow("larger than any variant") << "x:#ff0000:2" << QSize(16, 16) << QSize(16, 16) << QSize(8, 8);
    QTest::newRow("width only keeps the proportions") << "x:#ff0000" << QSize(2, 0) << QSize(2, 2) << QSize(4, 4);
    QTest::newRow("height only keeps the proportions") << "x:#ff0000:2" << QSize(0, 4) << QSize(4, 4) << QSize(8, 8);
}

// Buttons ask for their icon's width and height, images for their source
// size: the icon comes at that size, still in the colour, its left column
// opaque and its right column clear.
void TestStandardIconImageProvider::requestedSizeIsServed()
{
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QFETCH(QSize, served);
    QFETCH(QSize, original);
    StandardIconImageProvider provider;
    for (int round = 0; round < 2; ++round) { // the second from the cache
        QSize reported;
        const QImage image = provider.requestImage(id, &reported, requested);
        QCOMPARE(image.size(), served);
        QCOMPARE(reported, original);
        const QRgb left = image.pixel(0, served.height() / 2);
        QVERIFY2(qAlpha(left) > 200, qPrintable(QString::number(qAlpha(left))));
        QVERIFY2(qRed(left) >= 250 && qGreen(left) <= 5 && qBlue(left) <= 5, qPrintable(QColor(left).name()));
        QVERIFY(qAlpha(image.pixel(served.width() - 1, served.height() / 2)) < 100);
    }
    // Another size of the same id is not the cached one.
    QSize reported;
    QCOMPARE(provider.requestImage(id, &reported, QSize(3, 3)).size(), QSize(3, 3));
}

QTEST_GUILESS_MAIN(TestStandardIconImageProvider)
#include "tst_StandardIconImageProvider.moc"
