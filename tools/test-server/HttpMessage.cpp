/*
 * Builds responses, turns them into bytes, and cuts requests out of the buffered stream. next()
 * looks for the blank line that ends the head, lets parseHead() check it and find the body length,
 * and removes the request from the buffer only when all of it is there.
 */
#include "HttpMessage.h"

#include <QList>

bool HttpRequest::keepAlive() const
{
    const QByteArray connection = header("connection").toLower();
    // HTTP/1.0 closes unless the client asks for keep-alive; later versions stay open unless it
    // says close.
    if (version == "HTTP/1.0")
        return connection == "keep-alive";
    return connection != "close";
}

HttpResponse HttpResponse::bytes(const QByteArray &body, int status)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

HttpResponse HttpResponse::text(const QByteArray &body, int status)
{
    HttpResponse response = bytes(body, status);
    response.contentType = "text/plain";
    return response;
}

HttpResponse HttpResponse::json(const QByteArray &body, int status)
{
    HttpResponse response = bytes(body, status);
    response.contentType = "application/json";
    return response;
}

static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    }
    // A status outside the table, such as 410, gets this filler phrase, and clients go by the
    // number.
    return "Status";
}

QByteArray HttpResponse::serialize(bool keepAlive) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    // 204 carries no body and no length.
    if (status != 204) {
        out += "Content-Type: " + contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    for (const auto &field : fields)
        out += field.first + ": " + field.second + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (status != 204)
        out += body;
    return out;
}

HttpParser::Result HttpParser::next(HttpRequest *request)
{
    const int end = m_buffer.indexOf("\r\n\r\n");
    // No blank line yet means the head is still arriving, until more than 65536 bytes are
    // buffered.
    if (end < 0)
        return m_buffer.size() > maxHeaderBytes ? Malformed : NeedMore;
    qint64 contentLength = 0;
    HttpRequest parsed;
    if (!parseHead(m_buffer.left(end), &parsed, &contentLength))
        return Malformed;
    // A 50-byte head with Content-Length 10 needs 50 + 4 + 10 = 64 bytes. Until then the buffer is
    // left untouched and the head is parsed anew on each call; bytes past 64 belong to the next
    // request.
    const qint64 total = end + 4 + contentLength;
    if (m_buffer.size() < total)
        return NeedMore;
    parsed.body = m_buffer.mid(end + 4, int(contentLength));
    m_buffer.remove(0, int(total));
    *request = parsed;
    return Complete;
}

bool HttpParser::parseHead(const QByteArray &head, HttpRequest *request, qint64 *contentLength)
{
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1."))
        return false;
    request->method = first[0];
    request->target = first[1];
    request->version = first[2];
    const int question = first[1].indexOf('?');
    request->path = question < 0 ? first[1] : first[1].left(question);
    request->query = question < 0 ? QByteArray() : first[1].mid(question + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        // Refuses a line without a colon (-1) as well as one with an empty name (0).
        if (colon <= 0)
            return false;
        request->headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Only Content-Length marks the end of a body here, so a chunked one would be taken for the
    // next request.
    if (request->headers.contains("transfer-encoding"))
        return false;
    bool ok = true;
    // A missing length counts as 0; text that is not a number clears ok and the head is refused.
    const QByteArray length = request->headers.value("content-length", "0");
    *contentLength = length.toLongLong(&ok);
    return ok && *contentLength >= 0 && *contentLength <= maxBodyBytes;
}
