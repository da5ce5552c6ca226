#include "ScreenCaptureImageProvider.h"

#include "DesktopSnapshots.h"

#include <QGuiApplication>
#include <QScreen>

ScreenCaptureImageProvider::ScreenCaptureImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

// One thumbnail per screen in Qt's order: the library lists the X screens,
// the n-th for Qt's n-th screen (screens of one X screen share its root,
// which the first of them shows).
void ScreenCaptureImageProvider::refresh()
{
    m_images.clear();
    m_ids.clear();
    emit numImagesChanged();
    QList<DesktopSnapshot> snapshots;
    if (!DesktopSnapshots::take(false, &snapshots, "NPLAVScreenEnumerate returned error:"))
        return;
    const int screens = int(QGuiApplication::screens().size());
    for (int i = 0; i < screens && i < snapshots.size(); ++i) {
        if (snapshots.at(i).thumbnail.isNull())
            continue;
        m_images.append(snapshots.at(i).thumbnail);
        m_ids.append(snapshots.at(i).id);
    }
    emit numImagesChanged();
}

quint64 ScreenCaptureImageProvider::screenId(int index) const
{
    return index >= 0 && index < m_ids.size() ? m_ids.at(index) : 0;
}

QImage ScreenCaptureImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    return DesktopSnapshots::request(m_images, id, size, requestedSize);
}
