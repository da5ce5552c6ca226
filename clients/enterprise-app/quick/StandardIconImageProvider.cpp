#include "StandardIconImageProvider.h"

#include "ZemvoQuickLog.h"

#include <QColor>
#include <QImageReader>
#include <QResource>

namespace {
const QString kImageFolder = QStringLiteral(":/images/");
const QString kPng = QStringLiteral(".png");
} // namespace

StandardIconImageProvider::StandardIconImageProvider()
    : QQuickImageProvider(QQmlImageProviderBase::Image)
{
}

// The scaled variant's name when the scale is a whole number above 1 and
// the variant exists, else the plain name.
QString StandardIconImageProvider::iconName(const QString &name, const QString &scale)
{
    bool ok = false;
    const int factor = scale.toInt(&ok, 10);
    if (scale.isEmpty() || !ok || factor <= 1)
        return name;
    const QString scaled = QStringLiteral("%1@%2x").arg(name).arg(factor);
    const QString path = kImageFolder + scaled + kPng;
    if (QResource(path).isValid())
        return scaled;
    qCDebug(lcQuick).noquote() << "Cannot find high res image for " + name + " from " + path;
    return name;
}

void StandardIconImageProvider::recolour(QImage &image, const QColor &colour)
{
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const int alpha = qAlpha(image.pixel(x, y));
            image.setPixel(x, y, qRgba(colour.red(), colour.green(), colour.blue(), alpha));
        }
    }
}

QImage StandardIconImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(size);
    Q_UNUSED(requestedSize);
    const auto cached = m_cache.constFind(id);
    if (cached != m_cache.constEnd())
        return *cached;
    const QStringList parts = id.split(QLatin1Char(':'));
    const QString name = parts.value(0);
    const QString colour = parts.value(1);
    const QString scale = parts.size() > 2 ? parts.value(2) : QString();
    if (name.isEmpty())
        return QImage();
    QImage image(kImageFolder + iconName(name, scale) + kPng);
    if (image.isNull())
        return image;
    if (image.hasAlphaChannel() && !colour.isEmpty() && colour != QLatin1String("nochange")) {
        // A premultiplied format would change the colour of partly
        // transparent pixels.
        image = image.convertToFormat(QImage::Format_ARGB32);
        recolour(image, QColor(colour));
    }
    m_cache.insert(id, image);
    return image;
}
