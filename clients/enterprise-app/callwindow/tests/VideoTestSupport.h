#pragma once

// Helpers shared by the video tests: preferences to switch the rendering
// path, and synthetic pictures (BT.601 colour bars, I420 planes).

#include "VideoPreferences.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QVector>

#include <cmath>
#include <vector>

class TestVideoPreferences : public QObject, public VideoPreferences
{
    Q_OBJECT
    Q_INTERFACES(VideoPreferences)
public:
    explicit TestVideoPreferences(bool hardware, bool fbo = false) : hardware(hardware), fbo(fbo)
    {
        setCurrent(this);
    }
    ~TestVideoPreferences() override { setCurrent(nullptr); }
    bool hardwareAcceleratedVideoCall() const override { return hardware; }
    bool fboVideoPaint() const override { return fbo; }

    bool hardware;
    bool fbo;
};

// 100% colour bars: white, yellow, cyan, green, magenta, red, blue, black.
inline QVector<QColor> barColours()
{
    return {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
}

// BT.601 limited range from full-range RGB (ITU-R BT.601 equations), written
// out here so that the tests do not check libyuv or the shader against
// themselves.
struct Ycc
{
    int y, cb, cr;
};
inline Ycc bt601(const QColor &c)
{
    const double r = c.redF(), g = c.greenF(), b = c.blueF();
    return {int(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b)),
            int(std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b)),
            int(std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b))};
}

// An I420 picture with padded strides: vertical bars of the given colours.
struct I420Picture
{
    int width = 0, height = 0;
    int yStride = 0, cStride = 0;
    std::vector<quint8> y, u, v;
};

inline I420Picture barsI420(int width, int height, const QVector<QColor> &bars, int padding = 0)
{
    I420Picture p;
    p.width = width;
    p.height = height;
    p.yStride = width + padding;
    p.cStride = (width + 1) / 2 + padding;
    const int cHeight = (height + 1) / 2;
    p.y.assign(size_t(p.yStride) * height, 0);
    p.u.assign(size_t(p.cStride) * cHeight, 0);
    p.v.assign(size_t(p.cStride) * cHeight, 0);
    for (int x = 0; x < width; ++x) {
        const Ycc ycc = bt601(bars[x * bars.size() / width]);
        for (int row = 0; row < height; ++row)
            p.y[size_t(row) * p.yStride + x] = quint8(ycc.y);
        for (int row = 0; row < cHeight; ++row) {
            p.u[size_t(row) * p.cStride + x / 2] = quint8(ycc.cb);
            p.v[size_t(row) * p.cStride + x / 2] = quint8(ycc.cr);
        }
    }
    return p;
}

// The same bars as 32-bit pixels (QImage::Format_RGB32 byte order).
inline QImage barsRgb32(int width, int height, const QVector<QColor> &bars)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const QRgb pixel = bars[x * bars.size() / width].rgb();
        for (int row = 0; row < height; ++row)
            image.setPixel(x, row, pixel);
    }
    return image;
}

inline int colourDistance(const QColor &a, const QColor &b)
{
    return qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}
