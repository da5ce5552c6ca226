// The QR code of a device-link code: what the window draws reads back as
// the very code (zxing-cpp's reader), at every size the window asks for,
// with whole-pixel modules; text that is not a device code draws nothing.
#include "DeviceCodeQrProvider.h"

#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <QTest>

namespace {

// A P-521 public key in Crockford base 32, as a new device shows it.
const QString kCode = QStringLiteral("00201XW9CXBKJN11NC55SAN5R5SZ7TGYMV3CH4RCHDTYQSMGR16MXJFC1GPXXRDGP6BV3PJZXKBJ65CY"
                                     "QKHRYHA2GJNS5HHN1JAMVA5RF46XR01FYSXRTR13601EPDFQYR5SYNGVSM");

QString readBack(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view);
    return result.isValid() ? QString::fromStdWString(result.text()) : QString();
}

} // namespace

class tst_DeviceCodeQrProvider : public QObject
{
    Q_OBJECT
private slots:
    void readsBackAsTheCode_data();
    void readsBackAsTheCode();
    void drawsNothingForOtherText_data();
    void drawsNothingForOtherText();
};

void tst_DeviceCodeQrProvider::readsBackAsTheCode_data()
{
    QTest::addColumn<int>("requested");
    QTest::newRow("1x") << 220;
    QTest::newRow("2x") << 440;
    QTest::newRow("smaller than the code") << 10;
}

void tst_DeviceCodeQrProvider::readsBackAsTheCode()
{
    QFETCH(int, requested);
    DeviceCodeQrProvider provider;
    QSize size;
    const QImage image = provider.requestImage(kCode, &size, QSize(requested, requested));
    QVERIFY(!image.isNull());
    QCOMPARE(size, image.size());
    QCOMPARE(image.width(), image.height());
    const int unit = DeviceCodeQrProvider::render(kCode, 1).width();
    QCOMPARE(image.width() % unit, 0); // whole pixels a module
    QVERIFY(image.width() <= std::max(requested, unit));
    QCOMPARE(readBack(image), kCode);
}

void tst_DeviceCodeQrProvider::drawsNothingForOtherText_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("002 01X");
    QTest::newRow("markup") << QStringLiteral("<b>002</b>");
    QTest::newRow("a path") << QStringLiteral("../../etc/passwd");
    QTest::newRow("too long") << QString(401, QLatin1Char('A'));
}

void tst_DeviceCodeQrProvider::drawsNothingForOtherText()
{
    QFETCH(QString, id);
    DeviceCodeQrProvider provider;
    QSize size(1, 1);
    QVERIFY(provider.requestImage(id, &size, QSize(220, 220)).isNull());
    QVERIFY(!size.isValid());
}

QTEST_GUILESS_MAIN(tst_DeviceCodeQrProvider)
#include "tst_DeviceCodeQrProvider.moc"
