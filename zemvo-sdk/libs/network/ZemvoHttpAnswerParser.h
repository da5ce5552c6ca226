#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Reads one HTTP/1.1 answer from a connection's bytes as they arrive: the
// status line, the header fields, and a body delimited by its
// Content-Length, by the chunked transfer coding, or by the end of the
// connection. Interim answers (1xx) are skipped. Bytes past the answer are
// a protocol fault on a connection that carries one request at a time.
class ZemvoHttpAnswerParser
{
public:
    enum State { Incomplete, Complete, Malformed };
    using Header = QPair<QByteArray, QByteArray>;

    // Limits of what a client accepts from a server.
    static constexpr int maxHeadBytes = 64 * 1024;
    static constexpr qint64 maxBodyBytes = 256 * 1024 * 1024;

    State feed(const QByteArray &bytes);
    // The peer closed the connection: an answer delimited by the close is
    // complete now, any other unfinished one is not.
    State closed();
    State state() const { return m_state; }
    // Some byte of an answer arrived.
    bool started() const { return m_started; }

    int status() const { return m_status; }
    QByteArray reason() const { return m_reason; }
    const QList<Header> &headers() const { return m_headers; }
    QByteArray header(const QByteArray &name) const;
    const QByteArray &body() const { return m_body; }
    // The connection may carry the next request.
    bool keepAlive() const { return m_keepAlive; }

private:
    enum Stage { Head, SizedBody, ChunkSize, ChunkData, ChunkDataEnd, Trailer, BodyToClose, Done };

    bool parseHead(const QByteArray &head);
    bool step();
    bool takeLine(QByteArray *line);
    State fail();

    QByteArray m_buffer;
    Stage m_stage = Head;
    State m_state = Incomplete;
    bool m_started = false;
    int m_status = 0;
    QByteArray m_reason;
    QList<Header> m_headers;
    QByteArray m_body;
    qint64 m_remaining = 0;
    bool m_keepAlive = false;
};
