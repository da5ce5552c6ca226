/*
 * Streams one object from a single GET into a file, going on from the file's present size. start
 * opens the file and sends the request; the reply's signals then lead through onHeaders, which
 * settles where the bytes go, onReadyRead, which writes them, and onFinished, which checks the
 * length and syncs. m_offset is where this reply's bytes begin and m_written what it has added.
 * m_done marks the end, so finished is emitted at most once.
 */
#include "ZemvoS3Download.h"

#include "ZemvoObjectStore.h"

#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 readBufferBytes = 512 * 1024;
}

ZemvoS3Download::ZemvoS3Download(const ZemvoObjectStore *store, const QString &objectName, const QString &partialPath,
                                 QObject *parent)
    : QObject(parent), m_store(store), m_object(objectName), m_partialPath(partialPath)
{
}

ZemvoS3Download::~ZemvoS3Download()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ZemvoS3Download::start()
{
    if (!ZemvoObjectStore::isValidObjectName(m_object))
        return fail(QStringLiteral("invalid object name"));
    // There is no O_TRUNC because the bytes already there are the resume point. O_NOFOLLOW refuses
    // a path whose last component is a symbolic link.
    m_fd = ::open(QFile::encodeName(m_partialPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(QStringLiteral("the download cannot be written"));
    m_offset = info.st_size;
    QList<QPair<QByteArray, QByteArray>> headers;
    // A file of 1000 bytes holds offsets 0 to 999, so the request asks for "bytes=1000-".
    if (m_offset > 0)
        headers.append({"Range", "bytes=" + QByteArray::number(m_offset) + '-'});
    QNetworkReply *reply = m_store->send("GET", m_object, {}, {}, headers);
    m_reply = reply;
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ZemvoS3Download::onHeaders);
    connect(reply, &QNetworkReply::readyRead, this, &ZemvoS3Download::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &ZemvoS3Download::onFinished);
}

void ZemvoS3Download::cancel()
{
    // The abort makes the reply emit finished, so onFinished reports the end; only without a reply
    // is it told here.
    if (m_reply)
        m_reply->abort();
    else
        fail(QStringLiteral("cancelled"));
}

void ZemvoS3Download::onHeaders()
{
    // Runs from metaDataChanged and again from onReadyRead; the first call that finds a status
    // does the work.
    if (m_headersSeen || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        return;
    m_headersSeen = true;
    if (status == 200) {
        // The store sent the whole object: start the file again.
        m_offset = 0;
        if (::ftruncate(m_fd, 0) != 0)
            return fail(QStringLiteral("the download cannot be written"));
        m_total = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    } else if (status == 206) {
        // With 1000 bytes on disk, "bytes 1000-4999/5000" is accepted and sets m_total to 5000.
        // Another start would put the bytes in the wrong place.
        static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-\\d+/(\\d+)$"));
        const auto match = range.match(QString::fromLatin1(m_reply->rawHeader("Content-Range")));
        if (!match.hasMatch() || match.captured(1).toLongLong() != m_offset)
            return fail(QStringLiteral("the store answered another range"));
        m_total = match.captured(2).toLongLong();
    }
    if (::lseek(m_fd, m_offset, SEEK_SET) < 0)
        fail(QStringLiteral("the download cannot be written"));
}

void ZemvoS3Download::onReadyRead()
{
    if (m_done || !m_reply)
        return;
    onHeaders();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200 && status != 206)
        return; // an error document, read at the end
    char chunk[64 * 1024];
    qint64 n;
    while ((n = m_reply->read(chunk, sizeof chunk)) > 0) {
        const char *p = chunk;
        // write may take fewer bytes than asked, so the rest of the chunk goes round again.
        while (n > 0) {
            const ssize_t w = ::write(m_fd, p, size_t(n));
            if (w <= 0)
                return fail(QStringLiteral("the download cannot be written"));
            p += w;
            n -= w;
            m_written += w;
        }
    }
    // The earlier attempt's bytes count too, so a resumed download does not start again at zero.
    emit progress(m_offset + m_written, m_total);
}

void ZemvoS3Download::onFinished()
{
    if (m_done || !m_reply)
        return;
    QNetworkReply *reply = m_reply;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 416 && m_offset > 0) {
        // The earlier attempt already had every byte.
        m_done = true;
        emit finished(true, QString());
        return;
    }
    // Takes what is still buffered; a write failure in there has already been reported.
    onReadyRead();
    if (m_done)
        return;
    if (reply->error() != QNetworkReply::NoError || (status != 200 && status != 206))
        return fail(status ? QStringLiteral("the store answered %1").arg(status) : reply->errorString());
    // With 1000 bytes from before and a total of 5000, this reply must have brought 4000.
    if (m_total >= 0 && m_offset + m_written != m_total)
        return fail(QStringLiteral("the download ended early"));
    // Synced before success is told, so the caller moves a file whose data has been flushed.
    if (::fsync(m_fd) != 0)
        return fail(QStringLiteral("the download cannot be written"));
    m_done = true;
    emit progress(m_offset + m_written, m_offset + m_written);
    emit finished(true, QString());
}

void ZemvoS3Download::fail(const QString &error)
{
    if (m_done)
        return;
    // Set before the abort, which can emit finished at once and would lead onFinished back in
    // here.
    m_done = true;
    if (m_reply) {
        m_reply->abort();
        m_reply->deleteLater();
    }
    emit finished(false, error);
}
