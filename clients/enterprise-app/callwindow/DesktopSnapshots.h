#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The calling library's snapshots of the screens or of the windows that can
// be shared, as thumbnails that fit 250 x 150 (aspect ratio kept): deep
// copies, so the library's records are freed at once.
struct DesktopSnapshot
{
    quint64 id = 0;
    QString name;
    QImage thumbnail;
};

class DesktopSnapshots
{
public:
    // False (and nothing listed) when the library cannot enumerate; the
    // library's code is logged with `errorText`.
    static bool take(bool applications, QList<DesktopSnapshot> *snapshots, const char *errorText);
    static QImage thumbnail(const QImage &picture);
    // The thumbnail at `id` (a decimal index) for QML's image request: at
    // the requested size when one is given, else a copy; null for an index
    // that names none.
    static QImage request(const QList<QImage> &images, const QString &id, QSize *size, const QSize &requestedSize);
};
