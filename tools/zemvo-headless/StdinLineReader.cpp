#include "StdinLineReader.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

StdinLineReader::StdinLineReader(QObject *parent)
    : QObject(parent)
    , m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &StdinLineReader::slotReadable);
}

// Every byte of the line, a NUL too (Qt 5's QByteArray overload would stop
// at the first one and hand over a shorter line): the command parser
// refuses such a line instead of running its first part.
QString StdinLineReader::lineText(const QByteArray &line)
{
    return QString::fromUtf8(line.constData(), line.size());
}

void StdinLineReader::slotReadable()
{
    char chunk[65536];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        m_notifier->setEnabled(false);
        if (!m_buffer.isEmpty() && !m_skipping)
            emit signalLine(lineText(m_buffer));
        m_buffer.clear();
        emit signalEnd();
        return;
    }
    m_buffer.append(chunk, int(n));
    takeLines();
}

void StdinLineReader::takeLines()
{
    int newline;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        QByteArray line = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        if (m_skipping) {
            m_skipping = false;
            continue;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        emit signalLine(lineText(line));
    }
    if (m_buffer.size() > maxLineBytes) {
        m_buffer.clear();
        if (!m_skipping)
            emit signalLineTooLong();
        m_skipping = true;
    }
}
