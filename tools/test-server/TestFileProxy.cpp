/*
 * Answers the file requests of signed-in clients from plain files on disk, with XML errors in the
 * manner of an object store. handle() first runs refusal(), then takes the route and name apart
 * and passes them to download() or upload(). A whole object is written straight under its name,
 * while the parts of a multipart upload collect in a folder of their own below ".uploads" until
 * completeMultipart() joins them. All state lies in the file system, so an unfinished upload
 * outlives a restart.
 */
#include "TestFileProxy.h"

#include "TestSessions.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrlQuery>
#include <QUuid>

#include <sys/stat.h>

namespace {

// Names and upload ids become file names, so slashes and dots are left out of the set: a name can
// neither climb out of the folder nor be ".uploads".
bool isValidName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return allowed.match(name).hasMatch();
}

// QSaveFile writes to a temporary file and renames it on commit(), so a failed write leaves an
// earlier file of that name as it was.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The quotes are part of the tag; completeMultipart() compares them along with the digest.
QByteArray etagOf(const QByteArray &bytes)
{
    return '"' + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() + '"';
}

HttpResponse xml(const QByteArray &body, int status = 200)
{
    HttpResponse response = HttpResponse::bytes(body, status);
    response.contentType = "application/xml";
    return response;
}

HttpResponse storeError(const QByteArray &code, int status)
{
    return xml("<Error><Code>" + code + "</Code></Error>", status);
}

} // namespace

// mkdir() makes one level only, so the state directory has to exist and ".uploads" comes second.
// Folders of an earlier run stay with their files. The sessions are held by reference and must
// outlive this object.
TestFileProxy::TestFileProxy(const QString &stateDirectory, const QByteArray &basicCredential, TestSessions &sessions)
    : m_folder(stateDirectory + QStringLiteral("/fileproxy")), m_basicCredential(basicCredential), m_sessions(sessions)
{
    ::mkdir(QFile::encodeName(m_folder.path()).constData(), 0700);
    ::mkdir(QFile::encodeName(m_folder.filePath(QStringLiteral(".uploads"))).constData(), 0700);
}

// A default response means the request may go on; handle() tells it from a refusal by its status
// 200.
HttpResponse TestFileProxy::refusal(const HttpRequest &request) const
{
    if (request.header("user-agent") != "Zemvo Desktop")
        return HttpResponse::text("unknown client", 403);
    if (request.header("authorization") != "Basic " + m_basicCredential.toBase64())
        return HttpResponse::text("authorization required", 401);
    if (!m_sessions.findByCredentials(QString::fromLatin1(request.header("zemvo-user")),
                                      QString::fromLatin1(request.header("zemvo-appid")),
                                      QString::fromLatin1(request.header("zemvo-auth-token"))))
        return HttpResponse::text("no such session", 401);
    return HttpResponse();
}

HttpResponse TestFileProxy::handle(const HttpRequest &request)
{
    const HttpResponse refused = refusal(request);
    if (refused.status != 200)
        return refused;
    // The name may match as empty here, so "/fileproxy/upload/" gets the store's 400 for a bad
    // name rather than a 404.
    static const QRegularExpression route(QStringLiteral("^/fileproxy/(upload|download)/([^/]*)$"));
    const auto match = route.match(QString::fromLatin1(request.path));
    if (!match.hasMatch())
        return HttpResponse::text("no such endpoint", 404);
    const QString name = match.captured(2);
    if (!isValidName(name))
        return storeError("InvalidObjectName", 400);
    if (match.captured(1) == QLatin1String("download"))
        return request.method == "GET" ? download(request, name) : storeError("MethodNotAllowed", 405);
    return upload(request, name);
}

// An empty result stands for an id that is missing or malformed; upload() tells the two apart by
// looking at the id itself.
QString TestFileProxy::partsFolder(const QString &uploadId) const
{
    return isValidName(uploadId) ? m_folder.filePath(QStringLiteral(".uploads/") + uploadId) : QString();
}

HttpResponse TestFileProxy::upload(const HttpRequest &request, const QString &name)
{
    const QUrlQuery query(QString::fromLatin1(request.query));
    const QString uploadId = query.queryItemValue(QStringLiteral("uploadId"));
    const QString parts = partsFolder(uploadId);
    // Without an upload id the request is about a whole object and passes. With one, the folder
    // made at the start must still be there, so an upload that was completed or aborted gets 404.
    if (!uploadId.isEmpty() && (parts.isEmpty() || !QFileInfo::exists(parts)))
        return storeError("NoSuchUpload", 404);
    if (request.method == "POST" && query.hasQueryItem(QStringLiteral("uploads"))) {
        // Id128 gives 32 hex digits without braces or dashes, which isValidName() accepts when the
        // client sends the id back.
        const QString id = QUuid::createUuid().toString(QUuid::Id128);
        if (::mkdir(QFile::encodeName(partsFolder(id)).constData(), 0700) != 0)
            return storeError("InternalError", 500);
        return xml("<InitiateMultipartUploadResult><UploadId>" + id.toLatin1()
                   + "</UploadId></InitiateMultipartUploadResult>");
    }
    if (request.method == "POST" && !uploadId.isEmpty())
        return completeMultipart(name, uploadId, request.body);
    if (request.method == "PUT") {
        // toInt() gives 0 for a missing or non-numeric part number, so the range check turns those
        // down as well. A whole object needs no number.
        const int part = query.queryItemValue(QStringLiteral("partNumber")).toInt();
        if (!uploadId.isEmpty() && (part < 1 || part > 10000))
            return storeError("InvalidArgument", 400);
        // A part sent again under the same number replaces the earlier one.
        const QString path = uploadId.isEmpty() ? objectPath(name) : parts + QLatin1Char('/') + QString::number(part);
        if (!writeFile(path, request.body))
            return storeError("InternalError", 500);
        HttpResponse response = HttpResponse::bytes({});
        response.fields.append({"ETag", etagOf(request.body)});
        return response;
    }
    // With an upload id this aborts the upload and leaves a finished object of that name alone.
    // The answer is 204 even when there was nothing to remove.
    if (request.method == "DELETE") {
        if (uploadId.isEmpty())
            QFile::remove(objectPath(name));
        else
            QDir(parts).removeRecursively();
        return HttpResponse::bytes({}, 204);
    }
    return storeError("MethodNotAllowed", 405);
}

// The parts as the list names them, each with the tag it was given.
HttpResponse TestFileProxy::completeMultipart(const QString &name, const QString &uploadId, const QByteArray &body)
{
    static const QRegularExpression part(
        QStringLiteral("<Part><PartNumber>(\\d+)</PartNumber><ETag>([^<]*)</ETag></Part>"));
    const QString folder = partsFolder(uploadId);
    // Returning before commit() discards the joined bytes: an existing object stays untouched, and
    // the parts remain for another try.
    QSaveFile object(objectPath(name));
    if (!object.open(QIODevice::WriteOnly))
        return storeError("InternalError", 500);
    int expected = 1;
    for (auto it = part.globalMatch(QString::fromUtf8(body)); it.hasNext(); ++expected) {
        const auto match = it.next();
        QFile piece(folder + QLatin1Char('/') + match.captured(1));
        // Parts must be listed as 1, 2, 3 and so on: a list of 1 and 3 fails at the second entry,
        // where 2 is expected.
        if (match.captured(1).toInt() != expected || !piece.open(QIODevice::ReadOnly))
            return storeError("InvalidPart", 400);
        const QByteArray bytes = piece.readAll();
        // The tag is computed anew from the stored bytes, so a part replaced since the client
        // noted its tag is noticed. Clients may write the quotes as XML entities.
        if (etagOf(bytes) != match.captured(2).replace(QStringLiteral("&quot;"), QStringLiteral("\"")).toLatin1())
            return storeError("InvalidPart", 400);
        object.write(bytes);
    }
    // expected is still 1 when the body named no part, and no empty object is made then.
    if (expected == 1 || !object.commit())
        return storeError("InvalidPart", 400);
    // Only after the commit, as the parts are the sole copy until then.
    QDir(folder).removeRecursively();
    return xml("<CompleteMultipartUploadResult><Key>" + name.toLatin1() + "</Key></CompleteMultipartUploadResult>");
}

HttpResponse TestFileProxy::download(const HttpRequest &request, const QString &name) const
{
    QFile file(objectPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return storeError("NoSuchKey", 404);
    const qint64 size = file.size();
    // Only the open-ended form counts as a range; with another form, or no header, the whole file
    // goes out with 200.
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-$"));
    const auto match = range.match(QString::fromLatin1(request.header("range")));
    if (!match.hasMatch())
        return HttpResponse::bytes(file.readAll());
    const qint64 from = match.captured(1).toLongLong();
    // For a file of 10 bytes, "bytes=4-" gives 6 bytes and "bytes 4-9/10", while "bytes=10-" is
    // refused. An empty file has no valid start.
    if (from >= size)
        return storeError("InvalidRange", 416);
    file.seek(from);
    HttpResponse response = HttpResponse::bytes(file.readAll(), 206);
    response.fields.append({"Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(size - 1)
                                                 + '/' + QByteArray::number(size)});
    return response;
}
