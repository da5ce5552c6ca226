#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>

class QMovie;

// An image attachment in the message view: the encrypted file of the
// attachments folder (fetched first when it is not there yet), decrypted
// with the attachment key, decoded (PNG, JPEG turned as its EXIF data says,
// BMP, and GIF, which animates), fitted to the item and painted centred.
// Nothing is loaded or painted until dpiScale is set.
class AsyncImage : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(bool error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(bool loaded READ loaded WRITE setLoaded NOTIFY loadedChanged)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString domain READ domain WRITE setDomain NOTIFY domainChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(LoadingStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(int paintHeight READ paintHeight NOTIFY paintHeightChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int maxWidth READ maxWidth WRITE setMaxWidth NOTIFY maxWidthChanged)
    Q_PROPERTY(int maxHeight READ maxHeight WRITE setMaxHeight NOTIFY maxHeightChanged)
    Q_PROPERTY(int dpiScale READ dpiScale WRITE setDpiScale NOTIFY dpiScaleChanged)
public:
    enum LoadingStatus { NotLoaded = 0, Loaded = 1 };
    Q_ENUM(LoadingStatus)

    // Larger decrypted files are not decoded here.
    static constexpr qint64 maxImageBytes = 32 * 1024 * 1024;

    explicit AsyncImage(QQuickItem *parent = nullptr);
    ~AsyncImage() override;

    bool error() const { return m_error; }
    bool loaded() const { return m_loaded; }
    QString source() const { return m_source; }
    QString domain() const { return m_domain; }
    QString key() const { return m_key; }
    LoadingStatus status() const { return m_status; }
    int paintHeight() const { return m_paintHeight; }
    int progress() const { return m_progress; }
    int maxWidth() const { return m_maxWidth; }
    int maxHeight() const { return m_maxHeight; }
    int dpiScale() const { return m_dpiScale; }
    void setError(bool value);
    void setLoaded(bool value);
    void setSource(const QString &value);
    void setDomain(const QString &value);
    void setKey(const QString &value);
    void setMaxWidth(int value);
    void setMaxHeight(int value);
    void setDpiScale(int value);

    // Fits an image of width x height into the box (enlarging small ones),
    // sizes the item to it and loads; an invalid size for a dimension
    // below 1.
    Q_INVOKABLE QSize calculateSize(int width, int height, int maxWidth, int maxHeight, float imageScale);
    // After a failed or cancelled fetch: clears the error and loads again,
    // asking for the download when the file is still not there.
    Q_INVOKABLE void retry();

    void paint(QPainter *painter) override;

signals:
    void errorChanged();
    void loadedChanged();
    void sourceChanged();
    void domainChanged();
    void statusChanged();
    void keyChanged();
    void paintHeightChanged();
    void progressChanged();
    void dpiScaleChanged();
    void maxHeightChanged();
    void maxWidthChanged();

private:
    void loadIfReady();
    bool load();
    bool decode(const QByteArray &plain);
    void followDownloads();
    void setStatusLoaded();

    bool m_error = false;
    bool m_loaded = false;
    QString m_source, m_domain, m_key;
    LoadingStatus m_status = NotLoaded;
    int m_paintHeight = 0;
    int m_progress = 0;
    int m_maxWidth = 50;
    int m_maxHeight = 80;
    int m_dpiScale = -1;
    bool m_following = false;
    QImage m_image;
    QPointer<QMovie> m_movie;
    QBuffer m_movieBuffer;
    QByteArray m_movieData;
};
