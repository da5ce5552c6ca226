#pragma once

#include <QHash>
#include <QQuickImageProvider>

// The "standardiconprovider" images: "name:colour[:scale]" serves
// ":/images/<name>.png" (its "@<scale>x" variant for a whole scale above 1
// when that exists) with every pixel painted in the colour, keeping each
// pixel's own alpha. The colour "nochange", an empty colour or an icon
// without alpha keep the icon's colours. A requested size (an Image's
// source size, an icon's width and height) is served at that size, from
// the "@2x" variant when the plain icon is smaller. Results are cached by
// id and size.
class StandardIconImageProvider : public QQuickImageProvider
{
public:
    StandardIconImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    static QString iconName(const QString &name, const QString &scale);
    static QImage loadIcon(const QString &name, const QString &scale, const QSize &requestedSize);
    static QImage scaledTo(const QImage &image, const QSize &requestedSize);
    static void recolour(QImage &image, const QColor &colour);

    struct Served {
        QImage image;
        QSize original; // the icon's own size, before any requested size
    };
    QHash<QString, Served> m_cache;
};
