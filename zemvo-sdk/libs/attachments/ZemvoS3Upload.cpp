#include "ZemvoS3Upload.h"

#include "ZemvoObjectStore.h"

#include <QNetworkReply>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace {

QString firstElementText(const QByteArray &xml, const QString &name)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == name)
            return reader.readElementText();
    }
    return QString();
}

} // namespace

ZemvoS3Upload::ZemvoS3Upload(const ZemvoObjectStore *store, const QString &sourcePath, const QString &objectName,
                             QObject *parent)
    : QObject(parent), m_store(store), m_object(objectName), m_file(sourcePath)
{
}

void ZemvoS3Upload::resumeFrom(const QString &uploadId, const QStringList &etags)
{
    m_uploadId = uploadId;
    m_etags = etags;
    m_resuming = !uploadId.isEmpty();
}

void ZemvoS3Upload::start()
{
    if (!ZemvoObjectStore::isValidObjectName(m_object))
        return fail(QStringLiteral("invalid object name"));
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("the file to upload cannot be read"));
    m_total = m_file.size();
    if (m_total <= ZemvoObjectStore::partSize) {
        m_uploadId.clear();
        putWhole();
    } else if (const qint64 from = qint64(m_etags.size()) * ZemvoObjectStore::partSize;
               m_resuming && from < m_total + ZemvoObjectStore::partSize && m_file.seek(qMin(from, m_total))) {
        // Every part taken already: only the completion is left.
        putNextPart();
    } else {
        restartMultipart();
    }
}

void ZemvoS3Upload::restartMultipart()
{
    m_resuming = false;
    m_uploadId.clear();
    m_etags.clear();
    if (!m_file.seek(0))
        return fail(QStringLiteral("the file to upload cannot be read"));
    beginMultipart();
}

void ZemvoS3Upload::suspend()
{
    m_done = true;
    if (m_reply)
        m_reply->abort();
}

void ZemvoS3Upload::cancel()
{
    if (m_reply)
        m_reply->abort();
    else
        fail(QStringLiteral("cancelled"));
}

void ZemvoS3Upload::watch(QNetworkReply *reply, qint64 base, qint64 length)
{
    m_reply = reply;
    connect(reply, &QNetworkReply::uploadProgress, this, [this, base, length](qint64 sent, qint64) {
        // A reply may report 0 again once its body is out: the bar never
        // goes back.
        const qint64 now = base + qBound<qint64>(0, sent, length);
        if (now <= m_reported)
            return;
        m_reported = now;
        emit progress(now, m_total);
    });
}

bool ZemvoS3Upload::replyFailed(QNetworkReply *reply, QString *error)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        return false;
    const QString code = firstElementText(reply->readAll(), QStringLiteral("Code"));
    *error = status ? QStringLiteral("the store answered %1%2").arg(status).arg(code.isEmpty() ? QString() : QLatin1Char(' ') + code)
                    : reply->errorString();
    return true;
}

void ZemvoS3Upload::putWhole()
{
    const QByteArray body = m_file.readAll();
    if (body.size() != m_total)
        return fail(QStringLiteral("the file to upload cannot be read"));
    QNetworkReply *reply = m_store->send("PUT", m_object, {}, body);
    watch(reply, 0, m_total);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        QString error;
        if (replyFailed(reply, &error))
            return fail(error);
        emit progress(m_total, m_total);
        m_done = true;
        emit finished(true, QString());
    });
}

void ZemvoS3Upload::beginMultipart()
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("uploads"), QString());
    QNetworkReply *reply = m_store->send("POST", m_object, query, {});
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        QString error;
        if (replyFailed(reply, &error))
            return fail(error);
        m_uploadId = firstElementText(reply->readAll(), QStringLiteral("UploadId"));
        if (m_uploadId.isEmpty())
            return fail(QStringLiteral("the store gave no upload id"));
        emit partsChanged(m_uploadId, m_etags);
        putNextPart();
    });
}

void ZemvoS3Upload::putNextPart()
{
    if (m_done) // suspended
        return;
    const qint64 base = m_file.pos();
    if (base >= m_total)
        return completeMultipart();
    const QByteArray part = m_file.read(ZemvoObjectStore::partSize);
    if (part.isEmpty())
        return fail(QStringLiteral("the file to upload cannot be read"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("partNumber"), QString::number(m_etags.size() + 1));
    query.addQueryItem(QStringLiteral("uploadId"), m_uploadId);
    QNetworkReply *reply = m_store->send("PUT", m_object, query, part);
    watch(reply, base, part.size());
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (m_done)
            return reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString error;
        if (replyFailed(reply, &error)) {
            // The id from before is gone (aborted, or expired on the store).
            if (m_resuming && status == 404)
                return restartMultipart();
            return fail(error);
        }
        m_resuming = false;
        const QByteArray etag = reply->rawHeader("ETag");
        if (etag.isEmpty())
            return fail(QStringLiteral("the store gave no part tag"));
        m_etags.append(QString::fromLatin1(etag));
        emit partsChanged(m_uploadId, m_etags);
        putNextPart();
    });
}

void ZemvoS3Upload::completeMultipart()
{
    QByteArray xml = "<CompleteMultipartUpload>";
    for (int i = 0; i < m_etags.size(); ++i)
        xml += "<Part><PartNumber>" + QByteArray::number(i + 1) + "</PartNumber><ETag>"
               + m_etags.at(i).toHtmlEscaped().toLatin1() + "</ETag></Part>";
    xml += "</CompleteMultipartUpload>";
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("uploadId"), m_uploadId);
    QNetworkReply *reply = m_store->send("POST", m_object, query, xml, {{"Content-Type", "application/xml"}});
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (m_done)
            return reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString error;
        const QByteArray answer = reply->peek(4096);
        if (replyFailed(reply, &error)) {
            if (m_resuming && status == 404)
                return restartMultipart();
            return fail(error);
        }
        // A store may answer 200 with an error document.
        if (answer.contains("<Error>"))
            return fail(QStringLiteral("the store refused to complete the upload"));
        m_uploadId.clear();
        emit progress(m_total, m_total);
        m_done = true;
        emit finished(true, QString());
    });
}

void ZemvoS3Upload::fail(const QString &error)
{
    if (m_done)
        return;
    m_done = true;
    if (!m_uploadId.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("uploadId"), m_uploadId);
        QNetworkReply *abort = m_store->send("DELETE", m_object, query, {});
        connect(abort, &QNetworkReply::finished, abort, &QObject::deleteLater);
        m_uploadId.clear();
    }
    emit finished(false, error);
}
