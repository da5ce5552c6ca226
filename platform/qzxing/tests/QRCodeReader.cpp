/*
 * Finds a QR code in an image by handing zxing-cpp a view of its RGB pixels. ZX_USE_UTF8 has to be
 * defined before the zxing-cpp headers, as it makes Result::text() return UTF-8.
 */
#define ZX_USE_UTF8
#include "QRCodeReader.h"

#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

QString readQRCode(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // The view borrows rgb's pixels, so rgb must outlive the read. QImage pads rows to four bytes:
    // 21 pixels fill 63 bytes but step 64.
    const ZXing::ImageView view(rgb.constBits(), rgb.width(), rgb.height(), ZXing::ImageFormat::RGB,
                                int(rgb.bytesPerLine()));
    const ZXing::Result result =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true));
    if (!result.isValid())
        return QString();
    return QString::fromStdString(result.text());
}
