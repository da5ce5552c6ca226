/*
 * Turns a file name and a key into a picture, through one path that may run several times for the
 * same image. The setters for key, source, box and scale, as well as calculateSize and retry, end
 * in loadIfReady, which calls load once both key and source are set. When the file is missing,
 * load asks for a download and gives up for now; the completion signal hooked up in
 * followDownloads calls it again. decode then leaves a scaled still in m_image or a running
 * m_movie, and paint prefers the movie. A dpiScale of -1 blocks both load and paint.
 */
#include "AsyncImage.h"

#include "AttachmentFileAccess.h"

#include "ZemvoDataDirectories.h"
#include "ZemvoFileCrypto.h"
#include "ZemvoFileTransferService.h"
#include "ZemvoQuickLog.h"
#include "ZemvoRuntime.h"
#include "ZemvoS3Store.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMovie>
#include <QPainter>

using ZemvoCore::ZemvoRuntime;

AsyncImage::AsyncImage(QQuickItem *parent) : QQuickPaintedItem(parent) {}

AsyncImage::~AsyncImage()
{
    if (m_movie) {
        // The movie reads from m_movieBuffer, and members are destroyed before the QObject base
        // deletes its children, so it has to stop here.
        m_movie->stop();
        m_movie->deleteLater();
    }
}

void AsyncImage::setError(bool value)
{
    if (m_error == value)
        return;
    m_error = value;
    emit errorChanged();
}

void AsyncImage::setLoaded(bool value)
{
    if (m_loaded == value)
        return;
    m_loaded = value;
    emit loadedChanged();
}

void AsyncImage::setDomain(const QString &value)
{
    if (m_domain == value)
        return;
    m_domain = value;
    emit domainChanged();
}

void AsyncImage::setKey(const QString &value)
{
    if (m_key == value)
        return;
    m_key = value;
    emit keyChanged();
    loadIfReady();
}

void AsyncImage::setSource(const QString &value)
{
    if (m_source == value)
        return;
    m_source = value;
    // Connected before the load, which may request a download whose completion must not be missed.
    followDownloads();
    loadIfReady();
    emit sourceChanged();
}

void AsyncImage::setMaxWidth(int value)
{
    if (m_maxWidth == value)
        return;
    if (value <= 0)
        qCWarning(lcQuick) << "AsyncImage::setMaxWidth invalid width set" << value;
    m_maxWidth = value;
    emit maxWidthChanged();
    loadIfReady();
}

void AsyncImage::setMaxHeight(int value)
{
    if (m_maxHeight == value)
        return;
    if (value <= 0)
        qCWarning(lcQuick) << "AsyncImage::setMaxHeight invalid height set" << value;
    m_maxHeight = value;
    emit maxHeightChanged();
    loadIfReady();
}

void AsyncImage::setDpiScale(int value)
{
    // Zero and negative values become 1, so a caller cannot bring back the -1 that means not set
    // yet.
    value = value <= 0 ? 1 : value;
    if (m_dpiScale == value)
        return;
    m_dpiScale = value;
    emit dpiScaleChanged();
    loadIfReady();
}

QSize AsyncImage::calculateSize(int width, int height, int maxWidth, int maxHeight, float imageScale)
{
    if (width < 1 || height < 1 || maxWidth < 1 || maxHeight < 1) {
        qCWarning(lcQuick) << "AsyncImage::calculateSize invalid dimension set" << width << height << maxWidth
                           << maxHeight;
        return QSize();
    }
    // One side fitting is enough here, but the test on the scaled size below has the last word for
    // an image that shrinks. With 400 x 300 in a box of 200 x 150 at scale 2, fits is true and
    // gives 1, then the size 200 x 150 is smaller than the image and the scale becomes 2. An image
    // of 50 x 50 in a box of 100 x 100 is enlarged and keeps 1.
    const bool fits = float(maxHeight) * imageScale >= float(height) || float(maxWidth) * imageScale >= float(width);
    m_maxWidth = maxWidth;
    m_maxHeight = maxHeight;
    m_dpiScale = fits ? 1 : qMax(1, int(imageScale));
    const QSize size = QSize(width, height).scaled(maxWidth, maxHeight, Qt::KeepAspectRatio);
    if (size.width() < width || size.height() < height)
        m_dpiScale = qMax(1, int(imageScale));
    // The item gets its size before the load because decode scales the picture to the item's width
    // and height.
    setSize(size);
    loadIfReady();
    return size;
}

void AsyncImage::retry()
{
    if (m_loaded)
        return;
    setError(false);
    loadIfReady();
}

void AsyncImage::followDownloads()
{
    ZemvoFileTransferService *service = ZemvoRuntime::getFileTransferService();
    // One set of connections serves the item for life, since the handlers compare with the current
    // m_source. Without a service m_following stays false, and the next change of source tries
    // again.
    if (m_following || !service)
        return;
    m_following = true;
    connect(service, &ZemvoFileTransferService::fileDownloadCompleted, this, [this](const QString &file) {
        if (file == m_source && !m_key.isEmpty() && m_dpiScale != -1)
            load();
    });
    connect(service, &ZemvoFileTransferService::fileDownloadProgress, this, [this](const QString &file, int value) {
        if (file == m_source && value != m_progress) {
            m_progress = value;
            emit progressChanged();
        }
    });
    connect(service, &ZemvoFileTransferService::fileDownloadError, this, [this](const QString &file) {
        // An error for a picture already shown is ignored.
        if (file == m_source && !m_loaded && !m_error)
            setError(true);
    });
}

void AsyncImage::loadIfReady()
{
    if (!m_key.isEmpty() && !m_source.isEmpty())
        load();
}

void AsyncImage::setStatusLoaded()
{
    m_status = Loaded;
    emit statusChanged();
}

bool AsyncImage::load()
{
    if (m_dpiScale == -1)
        return false;
    // The name comes from a message: only a guid may name a file here.
    const QString path = AttachmentFileAccess::pathOf(m_source);
    if (path.isEmpty()) {
        setError(true);
        return false;
    }
    if (!QFileInfo::exists(path)) {
        // A missing file is not an error: the item waits, and fileDownloadCompleted leads back
        // into load.
        setLoaded(false);
        AttachmentFileAccess::requestDownload(m_source, m_domain, m_key);
        update();
        return false;
    }
    // The size is that of the file on disk, checked before its content is read into memory.
    // Exactly 33554432 bytes still pass.
    if (QFileInfo(path).size() > maxImageBytes) {
        setError(true);
        return false;
    }
    QByteArray plain;
    if (!AttachmentFileAccess::decrypt(m_key, path, plain)) {
        qCWarning(lcQuick) << "AsyncImage::loadImage: unable to decrypt image";
        return false;
    }
    const bool ok = decode(plain);
    // This has to follow decode, which reads these bytes. For an animated GIF m_movieData shares
    // them, and fill detaches first, so the movie keeps its data.
    plain.fill('\0');
    update();
    return ok;
}

bool AsyncImage::decode(const QByteArray &plain)
{
    // The type comes from the content; types other than PDF and the four listed leave m_image as
    // it was.
    const QString mime = QMimeDatabase().mimeTypeForData(plain).name();
    static const QStringList images{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                    QStringLiteral("image/bmp"), QStringLiteral("image/gif")};
    if (mime == QLatin1String("application/pdf")) {
        setLoaded(m_image.load(QStringLiteral(":/images/mimeicons/PDF_icon_100x100.png"), "PNG"));
    } else if (images.contains(mime)) {
        QBuffer buffer;
        buffer.setData(plain);
        QImageReader reader(&buffer);
        // JPEG: turned as its EXIF orientation says.
        reader.setAutoTransform(true);
        const QImage decoded = reader.read();
        if (!decoded.isNull())
            m_image = decoded;
        setLoaded(!decoded.isNull());
        if (mime == QLatin1String("image/gif") && reader.supportsAnimation() && reader.imageCount() > 1) {
            if (m_movie) {
                m_movie->stop();
                m_movie->deleteLater();
            }
            // QBuffer ignores setBuffer while it is open, so it is closed first. It refers to
            // m_movieData without copying, which is why the bytes live in a member as long as the
            // movie plays.
            m_movieBuffer.close();
            m_movieData = plain;
            m_movieBuffer.setBuffer(&m_movieData);
            m_movieBuffer.open(QIODevice::ReadOnly);
            m_movie = new QMovie(&m_movieBuffer, QByteArray(), this);
            m_movie->setCacheMode(QMovie::CacheAll);
            connect(m_movie, &QMovie::frameChanged, this, [this] { update(); });
            m_movie->start();
        }
    }
    // Scaled to device pixels: an item of 200 x 150 at dpiScale 2 gets at most 400 x 300 pixels.
    // Before the item has a size the picture keeps its own.
    if (!m_image.isNull() && width() > 0 && height() > 0)
        m_image = m_image.scaled(int(width() * m_dpiScale), int(height() * m_dpiScale), Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    if (m_movie && m_movie->state() == QMovie::Running) {
        setStatusLoaded();
        setError(false);
        return true;
    }
    if (m_image.isNull()) {
        setError(true);
        return false;
    }
    setStatusLoaded();
    setError(false);
    return true;
}

void AsyncImage::paint(QPainter *painter)
{
    if (m_dpiScale == -1)
        return;
    if (m_movie && m_movie->state() == QMovie::Running) {
        painter->drawPixmap(QRect(0, 0, int(width()), int(height())), m_movie->currentPixmap());
        return;
    }
    const QRect area(0, 0, int(width() * m_dpiScale), int(height() * m_dpiScale));
    // The height counts device pixels, and the signals go out only when it differs from the last
    // paint.
    if (area.height() != m_paintHeight) {
        m_paintHeight = area.height();
        emit paintHeightChanged();
        emit statusChanged();
    }
    if (m_image.isNull())
        return;
    // The ratio is set on a copy, so m_image keeps counting plain pixels for the next scaling.
    QImage shown = m_image;
    shown.setDevicePixelRatio(m_dpiScale);
    // Centred in item coordinates: 300 pixels at dpiScale 2 take 150 units, so in an item 200 wide
    // x is 100 - 75 = 25.
    const int x = int(width() * 0.5 - (shown.width() / m_dpiScale) / 2);
    const int y = int(height() * 0.5 - (shown.height() / m_dpiScale) / 2);
    painter->drawImage(QPoint(x, y), shown);
}
