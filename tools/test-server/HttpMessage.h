#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

// One HTTP/1.1 request as read from a connection. Header names are kept in
// lower case; a repeated header keeps its last value.
struct HttpRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QByteArray path;    // without the query
    QByteArray query;
    QByteArray version;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    QString peer; // the client's address as the server saw it

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    bool keepAlive() const;
};

// An answer. `drop` closes the connection without answering; with a
// `gate` it goes out only once the gate object is deleted (then after
// `delayMs`).
struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/octet-stream";
    QByteArray body;
    // More fields of the head, in order (a name may repeat).
    QList<QPair<QByteArray, QByteArray>> fields;
    bool drop = false;
    int delayMs = 0;
    QPointer<QObject> gate;

    static HttpResponse bytes(const QByteArray &body, int status = 200);
    static HttpResponse text(const QByteArray &body, int status = 200);
    static HttpResponse json(const QByteArray &body, int status = 200);
    QByteArray serialize(bool keepAlive) const;
};

// Reads requests off a byte stream, one at a time; requests may arrive
// pipelined or split across reads. Bodies need Content-Length (the client
// never sends chunked bodies); anything else is malformed.
class HttpParser
{
public:
    enum Result { NeedMore, Complete, Malformed };

    static constexpr int maxHeaderBytes = 64 * 1024;
    static constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;

    void feed(const QByteArray &bytes) { m_buffer.append(bytes); }
    bool isEmpty() const { return m_buffer.isEmpty(); }
    // Complete: *request holds the next request, removed from the buffer.
    Result next(HttpRequest *request);

private:
    bool parseHead(const QByteArray &head, HttpRequest *request, qint64 *contentLength);
    QByteArray m_buffer;
};
