/*
 * Reads one HTTP answer piece by piece as the bytes come in. feed() appends to m_buffer and runs
 * step() until the answer is complete, has failed, or needs more bytes; m_stage remembers where to
 * go on. parseHead() fills in the status and fields and picks the body stage, whose bytes move
 * from m_buffer to m_body. closed() settles what the end of the connection means. Once the state
 * is Malformed it stays so.
 */
#include "ZemvoHttpAnswerParser.h"

namespace {

// Looks for a token in a comma-separated field value, ignoring case and spaces: "Keep-Alive,
// Upgrade" holds "keep-alive".
bool isToken(const QByteArray &value, const char *token)
{
    for (const QByteArray &part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Rejects text that is not a number, a negative number and a leading '+', which toLongLong() alone
// would accept. *value is written even on failure, so it counts only when the result is true.
bool parseDecimal(const QByteArray &text, qint64 *value)
{
    bool ok = false;
    const QByteArray trimmed = text.trimmed();
    *value = trimmed.toLongLong(&ok);
    return ok && *value >= 0 && !trimmed.startsWith('+');
}

} // namespace

// The first field of that name wins, whatever its case. An absent field gives a null array, which
// is how parseHead() tells that no Content-Length was sent.
QByteArray ZemvoHttpAnswerParser::header(const QByteArray &name) const
{
    for (const Header &field : m_headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return QByteArray();
}

// Drops the unread bytes but keeps the status, fields and body read so far, so callers must look
// at the state before they use those.
ZemvoHttpAnswerParser::State ZemvoHttpAnswerParser::fail()
{
    m_state = Malformed;
    m_buffer.clear();
    return m_state;
}

ZemvoHttpAnswerParser::State ZemvoHttpAnswerParser::feed(const QByteArray &bytes)
{
    if (m_state != Incomplete)
        return bytes.isEmpty() || m_state == Malformed ? m_state : fail(); // nothing may follow the answer
    m_started = m_started || !bytes.isEmpty();
    m_buffer += bytes;
    // Each true from step() means a stage moved on and the rest of the buffer may already serve
    // the next one, so a whole answer in one call is read in one go.
    while (m_state == Incomplete && step()) {
    }
    if (m_state == Complete && !m_buffer.isEmpty())
        return fail();
    return m_state;
}

ZemvoHttpAnswerParser::State ZemvoHttpAnswerParser::closed()
{
    if (m_state != Incomplete)
        return m_state;
    // With Content-Length 100 and only 40 bytes read the stage is still SizedBody, so the close
    // makes the answer malformed rather than short.
    if (m_stage != BodyToClose)
        return fail();
    m_keepAlive = false;
    m_stage = Done;
    m_state = Complete;
    return m_state;
}

bool ZemvoHttpAnswerParser::takeLine(QByteArray *line)
{
    // Without a line end the buffer stays untouched, so the same call can be repeated when more
    // bytes have come.
    const int end = m_buffer.indexOf("\r\n");
    if (end < 0)
        return false;
    *line = m_buffer.left(end);
    m_buffer.remove(0, end + 2);
    return true;
}

// One stage forward; false when more bytes are needed (or the answer failed).
bool ZemvoHttpAnswerParser::step()
{
    switch (m_stage) {
    case Head: {
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // The limit also holds while the end of the head is still missing; otherwise a peer
            // that never ends it could grow the buffer without bound.
            if (m_buffer.size() > maxHeadBytes)
                fail();
            return false;
        }
        if (end > maxHeadBytes || !parseHead(m_buffer.left(end))) {
            fail();
            return false;
        }
        // After an interim answer the stage is still Head, so the next round reads the head that
        // follows it.
        m_buffer.remove(0, end + 4);
        return true;
    }
    case SizedBody:
    case ChunkData: {
        // Takes no more than the body or chunk still lacks. With 10 bytes due and 4 in the buffer
        // it takes 4, leaves 6 due and waits.
        const int take = int(qMin<qint64>(m_remaining, m_buffer.size()));
        m_body += m_buffer.left(take);
        m_buffer.remove(0, take);
        m_remaining -= take;
        if (m_remaining > 0)
            return false;
        m_stage = m_stage == SizedBody ? Done : ChunkDataEnd;
        if (m_stage == Done)
            m_state = Complete;
        return true;
    }
    case ChunkSize: {
        QByteArray line;
        if (!takeLine(&line)) {
            if (m_buffer.size() > 1024)
                fail();
            return false;
        }
        const int extensions = line.indexOf(';'); // ignored
        // "1A;name=x" gives the size "1A", which is 26 bytes.
        const QByteArray size = (extensions < 0 ? line : line.left(extensions)).trimmed();
        bool ok = false;
        m_remaining = size.toLongLong(&ok, 16);
        // Fifteen hex digits stay below 2^60, so adding the body size in the last test cannot
        // overflow. The total is checked before any byte of the chunk is taken.
        if (!ok || size.isEmpty() || size.startsWith('-') || size.startsWith('+') || size.size() > 15
            || m_body.size() + m_remaining > maxBodyBytes) {
            fail();
            return false;
        }
        m_stage = m_remaining == 0 ? Trailer : ChunkData;
        return true;
    }
    case ChunkDataEnd: {
        if (m_buffer.size() < 2)
            return false;
        if (!m_buffer.startsWith("\r\n")) {
            fail();
            return false;
        }
        m_buffer.remove(0, 2);
        m_stage = ChunkSize;
        return true;
    }
    case Trailer: {
        QByteArray line;
        if (!takeLine(&line)) {
            if (m_buffer.size() > maxHeadBytes)
                fail();
            return false;
        }
        // Trailer fields are read and dropped; the empty line ends the answer.
        if (line.isEmpty()) {
            m_stage = Done;
            m_state = Complete;
        }
        return true;
    }
    case BodyToClose:
        // This stage never completes by itself: it collects bytes up to the limit until closed()
        // is called.
        if (m_body.size() + m_buffer.size() > maxBodyBytes) {
            fail();
            return false;
        }
        m_body += m_buffer;
        m_buffer.clear();
        return false;
    case Done:
        return false;
    }
    return false;
}

bool ZemvoHttpAnswerParser::parseHead(const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    const QByteArray statusLine = lines.takeFirst().trimmed();
    // "HTTP/1.1 200 OK"
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ')
        return false;
    bool ok = false;
    // In "HTTP/1.1 200 OK" the code is at 9 to 11, a space at 12 and the reason from 13. A line
    // that ends after the code is accepted with an empty reason.
    const int status = statusLine.mid(9, 3).toInt(&ok);
    if (!ok || status < 100 || status > 999 || (statusLine.size() > 12 && statusLine.at(12) != ' '))
        return false;
    QList<Header> headers;
    for (const QByteArray &raw : lines) {
        // The head was cut before its final line ends, so the last field has no '\r' while the
        // others do.
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        const int colon = line.indexOf(':');
        if (colon <= 0 || line.at(0) == ' ' || line.at(0) == '\t')
            return false; // no folded or nameless fields
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Returns before a member is set, so nothing of the interim answer mixes with the real one.
    if (status < 200)
        return true; // an interim answer: the real one follows
    m_status = status;
    m_reason = statusLine.mid(13);
    m_headers = headers;
    const QByteArray connection = header("Connection");
    // HTTP/1.1 keeps the connection unless told to close it; HTTP/1.0 closes it unless told to
    // keep it.
    m_keepAlive = statusLine.startsWith("HTTP/1.1") ? !isToken(connection, "close") : isToken(connection, "keep-alive");
    const QByteArray coding = header("Transfer-Encoding");
    const QByteArray length = header("Content-Length");
    // These two codes have no body, whatever the length fields say. Next comes the transfer
    // coding, which overrides a Content-Length.
    if (status == 204 || status == 304) {
        m_stage = Done;
    } else if (!coding.isEmpty()) {
        if (!isToken(coding, "chunked"))
            return false; // no other coding is asked for
        m_stage = ChunkSize;
    } else if (!length.isNull()) {
        if (!parseDecimal(length, &m_remaining) || m_remaining > maxBodyBytes)
            return false;
        m_stage = m_remaining == 0 ? Done : SizedBody;
    } else {
        m_stage = BodyToClose;
        m_keepAlive = false;
    }
    if (m_stage == Done)
        m_state = Complete;
    return true;
}
