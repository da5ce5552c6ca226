#pragma once

#include <QImage>
#include <QString>

// The text of the one QR code in the image, read by zxing-cpp; a null
// string when none is found.
QString readQRCode(const QImage &image);
