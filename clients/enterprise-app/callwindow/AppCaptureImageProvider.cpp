#include "AppCaptureImageProvider.h"

#include "DesktopSnapshots.h"

AppCaptureImageProvider::AppCaptureImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

void AppCaptureImageProvider::refresh()
{
    m_images.clear();
    m_ids.clear();
    m_names.clear();
    emit numImagesChanged();
    QList<DesktopSnapshot> snapshots;
    if (!DesktopSnapshots::take(true, &snapshots, "NPLAVDesktopEnumerate returned error:"))
        return;
    const quint64 excluded = m_excludedWindow ? quint64(m_excludedWindow->winId()) : 0;
    for (const DesktopSnapshot &snapshot : snapshots) {
        if (snapshot.id == excluded || snapshot.thumbnail.isNull())
            continue;
        m_images.append(snapshot.thumbnail);
        m_ids.append(snapshot.id);
        m_names.append(snapshot.name);
    }
    emit numImagesChanged();
}

qulonglong AppCaptureImageProvider::id(int i) const
{
    return i >= 0 && i < m_ids.size() ? m_ids.at(i) : 0;
}

QString AppCaptureImageProvider::name(int i) const
{
    return m_names.value(i);
}

QImage AppCaptureImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    return DesktopSnapshots::request(m_images, id, size, requestedSize);
}
