#pragma once

#include <QHash>
#include <QQuickImageProvider>

// The "standardiconprovider" images: "name:colour[:scale]" serves
// ":/images/<name>.png" (its "@<scale>x" variant for a whole scale above 1
// when that exists) with every pixel painted in the colour, keeping each
// pixel's own alpha. The colour "nochange", an empty colour or an icon
// without alpha keep the icon's colours. Results are cached by id.
class StandardIconImageProvider : public QQuickImageProvider
{
public:
    StandardIconImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    static QString iconName(const QString &name, const QString &scale);
    static void recolour(QImage &image, const QColor &colour);

    QHash<QString, QImage> m_cache;
};
