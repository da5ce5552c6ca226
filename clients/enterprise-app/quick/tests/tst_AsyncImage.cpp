// The decrypting image item over the attachments folder: a stored image
// decrypts and paints, an animated GIF moves from frame to frame, a file
// that does not open under the key or a source that is not a guid shows an
// error, and nothing is painted before the item knows its scale.
#include "AsyncImage.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoFileCrypto.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Two 8 x 8 frames, red then green, 40 ms each, looping.
const QByteArray kTwoFrameGif = QByteArray::fromHex(
    "47494638396108000800810000ff000000000000000000000021ff0b4e45545343415045322e30030100000021f90400040000002c00"
    "0000000800080000080f0001081c48b0a0c18308132a4c18100021f90400040000002c00000000080008008100ff0000000000000000"
    "0000080f0001081c48b0a0c18308132a4c1810003b");

QRgb centre(AsyncImage &item)
{
    QImage canvas(int(item.width()), int(item.height()), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    item.paint(&painter);
    painter.end();
    return canvas.pixel(canvas.width() / 2, canvas.height() / 2);
}

} // namespace

class TestAsyncImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storedImageDecryptsAndPaints();
    void animatedGifMoves();
    void refusals_data();
    void refusals();

private:
    QString store(const QByteArray &plain, const QByteArray &key);
    QTemporaryDir m_dir;
};

void TestAsyncImage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    setupDataDirectories(m_dir.path());
}

QString TestAsyncImage::store(const QByteArray &plain, const QByteArray &key)
{
    static int n = 0;
    const QString guid = QStringLiteral("A51C0000-0000-4000-8000-%1").arg(++n, 12, 10, QLatin1Char('0'));
    encryptDataForUpload(key, plain, getAttachmentsDir().filePath(guid));
    return guid;
}

void TestAsyncImage::storedImageDecryptsAndPaints()
{
    QImage blue(40, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(blue.save(&buffer, "PNG"));
    const QByteArray key = newAttachmentKey();
    AsyncImage item;
    // Unconfigured: nothing loads yet.
    item.setKey(QString::fromLatin1(key.toHex()));
    item.setSource(store(png, key));
    QVERIFY(!item.loaded());
    QCOMPARE(item.calculateSize(40, 20, 100, 100, 1), QSize(100, 50));
    QVERIFY(item.loaded());
    QVERIFY(!item.error());
    QCOMPARE(item.status(), AsyncImage::Loaded);
    QCOMPARE(QColor(centre(item)), QColor(Qt::blue));
}

void TestAsyncImage::animatedGifMoves()
{
    const QByteArray key = newAttachmentKey();
    AsyncImage item;
    item.setKey(QString::fromLatin1(key.toHex()));
    item.setSource(store(kTwoFrameGif, key));
    item.calculateSize(8, 8, 16, 16, 1);
    QVERIFY(item.loaded());
    QCOMPARE(item.status(), AsyncImage::Loaded);
    // Both frames show in turn.
    QSet<QRgb> seen;
    QDeadlineTimer deadline(5000);
    while (seen.size() < 2 && !deadline.hasExpired()) {
        seen.insert(centre(item) & 0xffffff);
        QTest::qWait(10);
    }
    QVERIFY(seen.contains(QColor(Qt::red).rgb() & 0xffffff));
    QVERIFY(seen.contains(QColor(Qt::green).rgb() & 0xffffff));
}

void TestAsyncImage::refusals_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("wrongKey");
    QTest::newRow("another key") << QString() << true;
    QTest::newRow("path, not a guid") << QStringLiteral("../secret") << false;
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
}

void TestAsyncImage::refusals()
{
    QFETCH(QString, source);
    QFETCH(bool, wrongKey);
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const QByteArray key = newAttachmentKey();
    const QString guid = store(png, key);
    AsyncImage item;
    item.setKey(QString::fromLatin1((wrongKey ? newAttachmentKey() : key).toHex()));
    item.calculateSize(10, 10, 20, 20, 1);
    item.setSource(source.isEmpty() ? guid : source);
    QVERIFY(!item.loaded());
    QVERIFY(item.error());
    QCOMPARE(item.status(), AsyncImage::NotLoaded);
    QVERIFY(qAlpha(centre(item)) == 0);
}

QTEST_MAIN(TestAsyncImage)
#include "tst_AsyncImage.moc"
