#include "QRCodeMatrix.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QDebug>

#include <stdexcept>

namespace {
// Level M of the writer's 0 to 8 scale: 15 % of the code may be damaged.
constexpr int kEccLevel = 4;
}

QRCodeMatrix QRCodeMatrix::encode(const QString &text)
{
    QRCodeMatrix matrix;
    if (text.isEmpty())
        return matrix;
    ZXing::BitMatrix bits;
    try {
        // Width and height 0 ask for one pixel per module; the quiet zone
        // is the painter's.
        bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                   .setEncoding(ZXing::CharacterSet::UTF8)
                   .setEccLevel(kEccLevel)
                   .setMargin(0)
                   .encode(text.toStdWString(), 0, 0);
    } catch (const std::exception &error) {
        qWarning().noquote() << "QR CODE: the text cannot be encoded:" << error.what();
        return matrix;
    }
    if (bits.width() != bits.height() || bits.width() <= 0)
        return matrix;
    matrix.m_size = bits.width();
    matrix.m_dark.resize(size_t(matrix.m_size) * size_t(matrix.m_size));
    for (int y = 0; y < matrix.m_size; ++y)
        for (int x = 0; x < matrix.m_size; ++x)
            matrix.m_dark[size_t(y) * size_t(matrix.m_size) + size_t(x)] = bits.get(x, y);
    return matrix;
}

bool QRCodeMatrix::isDark(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_size || y >= m_size)
        return false;
    return m_dark[size_t(y) * size_t(m_size) + size_t(x)];
}
