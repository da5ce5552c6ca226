/*
 * Draws a device code as a grayscale QR image whose modules are whole pixels. requestImage renders
 * once at scale 1 to learn the size in modules, then again at the largest scale that fits the
 * requested size.
 */
#include "DeviceCodeQrProvider.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QRegularExpression>

#include <algorithm>

namespace {

// The QR standard asks for four light modules on each side.
constexpr int kQuietModules = 4;
// A device code is Crockford base 32; anything else is not drawn.
const QRegularExpression kCodeText(QStringLiteral("^[0-9A-Za-z]{1,400}$"));

} // namespace

DeviceCodeQrProvider::DeviceCodeQrProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage DeviceCodeQrProvider::render(const QString &code, int scale)
{
    if (!kCodeText.match(code).hasMatch() || scale < 1)
        return QImage();
    ZXing::BitMatrix matrix;
    try {
        matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                     .setMargin(0)
                     .setEccLevel(2)
                     .encode(code.toStdString(), 0, 0);
    } catch (const std::exception &) {
        // The writer throws when it cannot encode the text; callers see the same null image as for
        // a refused code.
        return QImage();
    }
    const int modules = matrix.width();
    // 21 modules at scale 3 give (21 + 8) * 3 = 87 pixels a side.
    const int side = (modules + 2 * kQuietModules) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (!matrix.get(x, y))
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                uchar *line = image.scanLine((y + kQuietModules) * scale + dy);
                std::fill_n(line + (x + kQuietModules) * scale, scale, uchar(0));
            }
        }
    }
    return image;
}

QImage DeviceCodeQrProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QImage unit = render(id, 1);
    if (unit.isNull()) {
        if (size)
            *size = QSize();
        return QImage();
    }
    const int wanted = std::max(requestedSize.width(), requestedSize.height());
    // For 200 wanted and a unit of 29, the scale is 6 and the image 174 pixels wide. An unset size
    // gives 1.
    const int scale = std::max(1, wanted / unit.width());
    QImage image = render(id, scale);
    if (size)
        *size = image.size();
    return image;
}
