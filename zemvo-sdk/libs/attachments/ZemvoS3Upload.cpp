/*
 * Uploads a file in one PUT or, above partSize, by the multipart protocol: obtain an id, put the
 * parts, complete. start chooses the way, and each reply's finished handler then takes the next
 * step, with putNextParts refilling the places in flight. m_etags has a slot for each part, filled
 * when the store takes it; the unbroken front of it is what a later resume can use. Parts on their
 * way are in m_parts, while m_reply holds the single request of the other steps. m_done marks the
 * end, after which fail does nothing.
 */
#include "ZemvoS3Upload.h"

#include "ZemvoObjectStore.h"

#include <QNetworkReply>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace {

// Finds the first element of that local name at any depth, whatever its namespace prefix. Without
// one, or with broken XML before it, the result is empty, which callers treat as missing.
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
    // The tags must be an unbroken run from the first part, as partsChanged gives them, because
    // start takes their count as the index of the next part.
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
    // Rounds up: 20 MiB in parts of 8 MiB makes 3, the last of 4 MiB.
    m_partCount = int((m_total + ZemvoObjectStore::partSize - 1) / ZemvoObjectStore::partSize);
    if (m_total <= ZemvoObjectStore::partSize) {
        // A single PUT has no multipart upload behind it; without an id, fail sends no DELETE.
        m_uploadId.clear();
        putWhole();
    } else if (m_resuming && m_etags.size() <= m_partCount) {
        // The parts taken before stay; every one taken leaves only the
        // completion.
        m_nextPart = int(m_etags.size());
        m_runReported = m_nextPart;
        // Two tags count as 16 MiB. For a 20 MiB file with all three taken, the minimum holds 24
        // MiB down to 20.
        m_takenBytes = qMin(qint64(m_nextPart) * ZemvoObjectStore::partSize, m_total);
        // Every part needs a slot, since partFinished writes its tag by index.
        while (m_etags.size() < m_partCount)
            m_etags.append(QString());
        putNextParts();
    } else {
        // Reached without an id to resume, or with more tags than this file has parts.
        restartMultipart();
    }
}

// Starts over from the first part. m_reported keeps its value, so progress stays silent until the
// new upload passes the highest point already shown.
void ZemvoS3Upload::restartMultipart()
{
    abortParts();
    m_resuming = false;
    m_uploadId.clear();
    m_etags.clear();
    m_nextPart = 0;
    m_runReported = 0;
    m_takenBytes = 0;
    beginMultipart();
}

void ZemvoS3Upload::suspend()
{
    // Set before the aborts: the handler of m_reply ends in fail, which must return before it
    // sends the DELETE that would drop the parts on the store.
    m_done = true;
    abortParts();
    if (m_reply)
        m_reply->abort();
}

void ZemvoS3Upload::cancel()
{
    // Aborting a single request runs its finished handler, which reports through fail. Parts have
    // their handlers cut by abortParts, so for them fail is called here.
    if (m_reply) {
        m_reply->abort();
        return;
    }
    abortParts();
    fail(QStringLiteral("cancelled"));
}

// The parts on their way stop without a word.
void ZemvoS3Upload::abortParts()
{
    // The hash is emptied and the signals are cut before any abort, because abort can emit
    // finished at once and partFinished would then change the hash during the walk.
    const QList<QNetworkReply *> replies = m_parts.keys();
    m_parts.clear();
    for (QNetworkReply *reply : replies) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

// Makes the reply the one that cancel and suspend abort, and reports base plus its sent bytes.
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
    // The deletion waits for the event loop, so after a success the caller can still read the body
    // and headers in the same handler.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        return false;
    // S3 names the reason in a Code element, giving for example "the store answered 403
    // AccessDenied". Status 0 means no HTTP answer came, and Qt's own text is used.
    const QString code = firstElementText(reply->readAll(), QStringLiteral("Code"));
    *error = status ? QStringLiteral("the store answered %1%2").arg(status).arg(code.isEmpty() ? QString() : QLatin1Char(' ') + code)
                    : reply->errorString();
    return true;
}

void ZemvoS3Upload::putWhole()
{
    const QByteArray body = m_file.readAll();
    // A different size means the file changed after start measured it, or could not be read to its
    // end.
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
        // Cleared so that a cancel during the parts does not stop at this finished reply.
        m_reply = nullptr;
        QString error;
        if (replyFailed(reply, &error))
            return fail(error);
        m_uploadId = firstElementText(reply->readAll(), QStringLiteral("UploadId"));
        if (m_uploadId.isEmpty())
            return fail(QStringLiteral("the store gave no upload id"));
        for (int i = 0; i < m_partCount; ++i)
            m_etags.append(QString());
        // Told before any part is taken, so a stop this early already leaves an id to resume.
        emit partsChanged(m_uploadId, {});
        putNextParts();
    });
}

void ZemvoS3Upload::putNextParts()
{
    if (m_done) // suspended
        return;
    while (m_parts.size() < partsInFlight && m_nextPart < m_partCount) {
        putPart(m_nextPart++);
        // putPart fails at once when the file cannot be read; no further part may follow.
        if (m_done)
            return;
    }
    // All parts sent is not enough: the last ones may still be on their way. A resume with every
    // part taken comes straight here.
    if (m_parts.isEmpty() && m_nextPart >= m_partCount)
        completeMultipart();
}

void ZemvoS3Upload::putPart(int index)
{
    // The place comes from the index, not from the previous read: index 2 starts at 16 MiB. The
    // last part may be shorter.
    const QByteArray part = m_file.seek(qint64(index) * ZemvoObjectStore::partSize)
                                ? m_file.read(ZemvoObjectStore::partSize)
                                : QByteArray();
    if (part.isEmpty())
        return fail(QStringLiteral("the file to upload cannot be read"));
    QUrlQuery query;
    // S3 counts parts from 1, the slots here from 0.
    query.addQueryItem(QStringLiteral("partNumber"), QString::number(index + 1));
    query.addQueryItem(QStringLiteral("uploadId"), m_uploadId);
    QNetworkReply *reply = m_store->send("PUT", m_object, query, part);
    m_parts.insert(reply, {index, 0});
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply, length = qint64(part.size())](qint64 sent, qint64) {
        // Looked up on each signal, because the entry goes once the part has ended or been
        // aborted.
        const auto it = m_parts.find(reply);
        if (it == m_parts.end())
            return;
        it->sent = qMax(it->sent, qBound<qint64>(0, sent, length));
        reportProgress();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { partFinished(reply); });
}

void ZemvoS3Upload::partFinished(QNetworkReply *reply)
{
    const auto it = m_parts.find(reply);
    if (it == m_parts.end() || m_done)
        return reply->deleteLater();
    const int index = it->index;
    // Erased before progress is reported, or the part would count both as sent and as taken.
    m_parts.erase(it);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    if (replyFailed(reply, &error)) {
        // The id from before is gone (aborted, or expired on the store).
        if (m_resuming && status == 404)
            return restartMultipart();
        return fail(error);
    }
    // A part taken shows that the store still knows the id, so a later 404 is a failure and not a
    // reason to start over.
    m_resuming = false;
    const QByteArray etag = reply->rawHeader("ETag");
    if (etag.isEmpty())
        return fail(QStringLiteral("the store gave no part tag"));
    m_etags[index] = QString::fromLatin1(etag);
    // In a 20 MiB file the first two parts add 8 MiB each and the third the remaining 4.
    m_takenBytes += qMin(ZemvoObjectStore::partSize, m_total - qint64(index) * ZemvoObjectStore::partSize);
    reportProgress();
    // Told only when the run from the first part grew: a part that came
    // before an earlier one changes nothing a resume could use.
    const QStringList run = takenRun();
    if (run.size() > m_runReported) {
        m_runReported = int(run.size());
        emit partsChanged(m_uploadId, run);
    }
    putNextParts();
}

// The tags of the parts taken from the first on, up to the first that is
// not: what a later resume can rely on.
QStringList ZemvoS3Upload::takenRun() const
{
    // With parts 1 and 3 taken the run is just part 1; once part 2 arrives it grows to three at
    // once.
    QStringList run;
    for (const QString &tag : m_etags) {
        if (tag.isEmpty())
            break;
        run.append(tag);
    }
    return run;
}

void ZemvoS3Upload::reportProgress()
{
    // Adds the bytes of parts still on their way to those taken, and reports only a new highest
    // value.
    qint64 now = m_takenBytes;
    for (const PartInFlight &part : qAsConst(m_parts))
        now += part.sent;
    if (now <= m_reported)
        return;
    m_reported = now;
    emit progress(now, m_total);
}

void ZemvoS3Upload::completeMultipart()
{
    QByteArray xml = "<CompleteMultipartUpload>";
    // Parts are listed in ascending order from 1. An ETag usually comes with its quotation marks,
    // which the escaping turns into &quot;.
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
        // Peeked, not read, so that replyFailed still finds the body when it looks for the error
        // code.
        const QByteArray answer = reply->peek(4096);
        if (replyFailed(reply, &error)) {
            // m_resuming is still set only when no part was sent in this run, because all were
            // taken before. An id unknown to the store then means a fresh upload.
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
    // Set first, so that nothing the steps below set off can report a second end.
    m_done = true;
    abortParts();
    if (!m_uploadId.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("uploadId"), m_uploadId);
        QNetworkReply *abort = m_store->send("DELETE", m_object, query, {});
        // Nobody waits for this answer. The reply is its own context, so it is deleted even if
        // this object has gone by then.
        connect(abort, &QNetworkReply::finished, abort, &QObject::deleteLater);
        m_uploadId.clear();
    }
    emit finished(false, error);
}
