#include "TestRegistryJournal.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TestRegistryJournal::TestRegistryJournal(const QString &path)
    : m_path(path)
{
}

TestRegistryJournal::~TestRegistryJournal()
{
    if (hasWaiting() && !flush())
        qCritical().noquote() << "registry journal: records lost at exit:" << m_waitingRecords;
    if (m_fd >= 0)
        ::close(m_fd);
}

// A record is whole when its line ends and it parses: any shorter piece of
// a JSON object fails to parse, so a torn write never passes for one.
int TestRegistryJournal::replay(const std::function<void(const QJsonObject &)> &apply)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = file.readAll();
    qint64 start = 0;
    int count = 0;
    while (start < all.size()) {
        const qint64 end = all.indexOf('\n', int(start));
        if (end < 0)
            break;
        QJsonParseError error;
        const QJsonDocument record = QJsonDocument::fromJson(all.mid(start, end - start), &error);
        if (error.error != QJsonParseError::NoError || !record.isObject())
            break;
        apply(record.object());
        ++count;
        start = end + 1;
    }
    if (start < all.size())
        qWarning().noquote() << "registry journal: left out a torn record at byte" << start;
    m_wholeLength = start;
    m_records = count;
    return count;
}

void TestRegistryJournal::append(const QJsonObject &record)
{
    m_waiting += QJsonDocument(record).toJson(QJsonDocument::Compact);
    m_waiting += '\n';
    ++m_waitingRecords;
}

QObject *TestRegistryJournal::storedGate()
{
    if (!hasWaiting())
        return nullptr;
    if (!m_gate)
        m_gate = new QObject;
    return m_gate;
}

// Private from its creation; a torn tail is cut off first, so the next
// record starts a line of its own.
bool TestRegistryJournal::openFile()
{
    if (m_fd >= 0)
        return true;
    const bool existed = QFileInfo::exists(m_path);
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return false;
    if (::ftruncate(m_fd, m_wholeLength) != 0 || ::lseek(m_fd, m_wholeLength, SEEK_SET) < 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    if (!existed) {
        // The new name itself must survive a crash.
        const int dir = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

bool TestRegistryJournal::flush()
{
    if (!hasWaiting())
        return true;
    if (!openFile()) {
        qCritical().noquote() << "registry journal: cannot open" << m_path << std::strerror(errno);
        return false;
    }
    const char *bytes = m_waiting.constData();
    qint64 left = m_waiting.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, bytes, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        bytes += written;
        left -= written;
    }
    if (left > 0 || ::fdatasync(m_fd) != 0) {
        qCritical().noquote() << "registry journal: not stored:" << std::strerror(errno);
        // Whatever part reached the file is cut off at the next open.
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_wholeLength += m_waiting.size();
    m_records += m_waitingRecords;
    m_waiting.clear();
    m_waitingRecords = 0;
    openGate();
    return true;
}

void TestRegistryJournal::reset()
{
    m_waiting.clear();
    m_waitingRecords = 0;
    m_records = 0;
    m_wholeLength = 0;
    if (m_fd >= 0 ? ::ftruncate(m_fd, 0) != 0 : (QFileInfo::exists(m_path) && !QFile::resize(m_path, 0)))
        qWarning().noquote() << "registry journal: not emptied; its records are read again harmlessly";
    else if (m_fd >= 0)
        ::lseek(m_fd, 0, SEEK_SET);
    openGate();
}

// Deferred: the answers it holds go out from the event loop, not from
// inside the request being handled.
void TestRegistryJournal::openGate()
{
    if (m_gate)
        m_gate->deleteLater();
    m_gate = nullptr;
}
