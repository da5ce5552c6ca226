#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickImageProvider>
#include <QStringList>
#include <QWindow>

// The application windows that can be shared in a call, as thumbnails for
// the screen chooser ("image://appcapture/<index>"), with their titles and
// native handles; the call window itself is never offered.
class AppCaptureImageProvider : public QObject, public QQuickImageProvider
{
    Q_OBJECT
    Q_PROPERTY(int numImages READ numImages NOTIFY numImagesChanged)

public:
    AppCaptureImageProvider();

    int numImages() const { return int(m_images.size()); }
    Q_INVOKABLE void refresh();
    // The window handle and title at the index; 0 and "" when it names none.
    Q_INVOKABLE qulonglong id(int i) const;
    Q_INVOKABLE QString name(int i) const;
    void setExcludedWindow(QWindow *window) { m_excludedWindow = window; }

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

signals:
    void numImagesChanged();

private:
    QList<QImage> m_images;
    QList<quint64> m_ids;
    QStringList m_names;
    QPointer<QWindow> m_excludedWindow;
};
