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

// The icon as the id names it, or its "@2x" variant when a requested size
// is larger than the plain icon.
QImage StandardIconImageProvider::loadIcon(const QString &name, const QString &scale, const QSize &requestedSize)
{
    QImage image(kImageFolder + iconName(name, scale) + kPng);
    const bool larger = requestedSize.width() > image.width() || requestedSize.height() > image.height();
    if (!image.isNull() && larger && scale.toInt() <= 1) {
        const QImage sharper(kImageFolder + iconName(name, QStringLiteral("2")) + kPng);
        if (!sharper.isNull())
            return sharper;
    }
    return image;
}

// A size of zero in one direction keeps the icon's proportions.
QImage StandardIconImageProvider::scaledTo(const QImage &image, const QSize &requestedSize)
{
    if (image.isNull() || (requestedSize.width() <= 0 && requestedSize.height() <= 0))
        return image;
    QSize target = requestedSize;
    if (target.width() <= 0)
        target.setWidth(qMax(1, image.width() * target.height() / qMax(1, image.height())));
    if (target.height() <= 0)
        target.setHeight(qMax(1, image.height() * target.width() / qMax(1, image.width())));
    if (target == image.size())
        return image;
    // Averaged with its alpha applied, or clear pixels would darken the
    // edges.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage StandardIconImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString key = id + QStringLiteral("|%1x%2").arg(requestedSize.width()).arg(requestedSize.height());
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd()) {
        if (size)
            *size = cached->original;
        return cached->image;
    }
    const QStringList parts = id.split(QLatin1Char(':'));
    const QString name = parts.value(0);
    const QString colour = parts.value(1);
    const QString scale = parts.size() > 2 ? parts.value(2) : QString();
    if (name.isEmpty())
        return QImage();
    QImage image = loadIcon(name, scale, requestedSize);
    if (image.isNull())
        return image;
    const QSize original = image.size();
    image = scaledTo(image, requestedSize);
    if (image.hasAlphaChannel() && !colour.isEmpty() && colour != QLatin1String("nochange")) {
        // A premultiplied format would change the colour of partly
        // transparent pixels.
        image = image.convertToFormat(QImage::Format_ARGB32);
        recolour(image, QColor(colour));
    }
    if (size)
        *size = original;
    m_cache.insert(key, Served{image, original});
    return image;
}
