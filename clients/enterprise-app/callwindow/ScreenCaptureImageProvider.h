#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QQuickImageProvider>

// The screens that can be shared in a call, as thumbnails for the screen
// chooser ("image://screencapture/<index>"), each with the identifier the
// media side shares it by.
class ScreenCaptureImageProvider : public QObject, public QQuickImageProvider
{
    Q_OBJECT
    Q_PROPERTY(int numImages READ numImages NOTIFY numImagesChanged)

public:
    ScreenCaptureImageProvider();

    int numImages() const { return int(m_images.size()); }
    Q_INVOKABLE void refresh();
    // This platform lets the program capture the screen.
    Q_INVOKABLE bool screenCaptureAccess() const { return true; }
    // The identifier at the index; 0 when the index names none.
    quint64 screenId(int index) const;

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

signals:
    void numImagesChanged();

private:
    QList<QImage> m_images;
    QList<quint64> m_ids;
};
