/*
 * Stores images in a map by id, each with the time of its last use, which pruneImages compares
 * with the clock. Lookups through findImage and requestImage renew that time, while hasImage does
 * not. The default image lives in the same map under a reserved id, marked persistent, and its
 * path is kept so that clearImages can load it again.
 */
#include "ZemvoImageProvider.h"

#include "ZemvoWallClock.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageReader>

namespace {
QImage readImage(const QString &fileName, const char *format = nullptr)
{
    QImageReader reader(fileName, format);
    return reader.read();
}
} // namespace

ZemvoImageProvider::ZemvoImageProvider()
    : QQuickImageProvider(QQmlImageProviderBase::Image)
{
}

void ZemvoImageProvider::addImage(const QString &id, const QImage &image)
{
    m_images.insert(id, Entry{ZemvoWallClock::seconds(), image, false});
}

void ZemvoImageProvider::addImageFile(const QString &id, const QString &fileName)
{
    if (m_images.contains(id))
        return;
    // An unreadable file is stored as a null image, and the id then counts as present.
    m_images.insert(id, Entry{ZemvoWallClock::seconds(), readImage(fileName), false});
}

bool ZemvoImageProvider::hasImage(const QString &id) const
{
    return m_images.contains(id);
}

QImage &ZemvoImageProvider::findImage(const QString &id)
{
    const auto found = m_images.find(id);
    if (found != m_images.end()) {
        found->lastAccess = ZemvoWallClock::seconds();
        return found->image;
    }
    // The caller gets a reference into the map, valid only while the entry exists, so copy the
    // image before pruning or clearing. Without a default, operator[] creates an empty entry to
    // refer to.
    return m_images[kDefaultId].image;
}

void ZemvoImageProvider::setDefaultImage(const QString &path)
{
    QString local = path;
    // Qt's file classes know resources as ":/", not as a URL: "qrc:/a.png" becomes ":/a.png".
    if (local.startsWith(QLatin1String("qrc:/")))
        local.replace(0, 5, QStringLiteral(":/"));
    m_defaultImagePath = local;
    m_images.insert(kDefaultId, Entry{0, readImage(local), true});
}

bool ZemvoImageProvider::clearImages()
{
    qDebug() << "ZemvoImageProvider::clearImages";
    if (m_images.isEmpty())
        return false;
    m_images.clear();
    if (!m_defaultImagePath.isEmpty())
        setDefaultImage(m_defaultImagePath);
    return true;
}

int ZemvoImageProvider::pruneImages()
{
    const qint64 now = ZemvoWallClock::seconds();
    int removed = 0;
    for (auto it = m_images.begin(); it != m_images.end();) {
        // Strictly greater: an entry idle for 300 seconds stays, one idle for 301 goes.
        if (!it->persistent && now - it->lastAccess > kPruneAgeSeconds) {
            // erase() returns the next entry, so only the other branch advances the iterator.
            it = m_images.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (removed > 0)
        qDebug().noquote() << QString::number(removed) + QStringLiteral(" Images pruned from ZemvoImageProvider");
    return removed;
}

QImage ZemvoImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(size);
    Q_UNUSED(requestedSize);
    // Drops a query suffix, so "pic?1" and "pic?2" find the same entry though QML sees different
    // URLs.
    const QString key = id.section(QLatin1Char('?'), 0, 0);
    if (!m_images.contains(key)) {
        if (QFileInfo::exists(key)) {
            m_images.insert(key, Entry{ZemvoWallClock::seconds(), readImage(key, "PNG"), false});
        } else {
            const auto fallback = m_images.constFind(kDefaultId);
            if (fallback != m_images.constEnd())
                return fallback->image;
        }
    }
    Entry &entry = m_images[key];
    entry.lastAccess = ZemvoWallClock::seconds();
    return entry.image;
}
