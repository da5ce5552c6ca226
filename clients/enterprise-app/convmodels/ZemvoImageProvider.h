#pragma once

// In-memory pictures served to QML by id ("image://imageserver/<id>" and
// the like): profile and network pictures, file previews, link-preview
// images. A request may also name an image file by path, and falls back to
// the default image ("_default") when one is set. Entries untouched for more
// than five minutes are pruned (except the default). GUI thread only.
//
// Time is ZemvoWallClock's, so tests move it instead of waiting.

#include <QImage>
#include <QMap>
#include <QQuickImageProvider>

class ZemvoImageProvider : public QQuickImageProvider
{
public:
    static constexpr qint64 kPruneAgeSeconds = 300;
    static inline const QString kDefaultId = QStringLiteral("_default");

    ZemvoImageProvider();

    void addImage(const QString &id, const QImage &image);
    // Loads the file only when nothing is stored under the id yet.
    void addImageFile(const QString &id, const QString &fileName);
    bool hasImage(const QString &id) const;
    // The stored image (its use refreshes it), else the default image.
    QImage &findImage(const QString &id);
    // "qrc:/" paths are taken as ":/"; the default is never pruned.
    void setDefaultImage(const QString &path);
    // Empties the store (keeping a default image); false when it was empty.
    bool clearImages();
    // Removes what was not used for more than five minutes; the count.
    int pruneImages();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    struct Entry {
        qint64 lastAccess = 0;
        QImage image;
        bool persistent = false;
    };

    QMap<QString, Entry> m_images;
    QString m_defaultImagePath;
};
