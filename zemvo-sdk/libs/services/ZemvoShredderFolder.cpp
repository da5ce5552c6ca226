#include "ZemvoShredderFolder.h"

#include "ZemvoPrivateFiles.h"
#include "ZemvoServicesLog.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// An out-of-space error means the volume is full; any other is logged.
ZemvoShredderFolder::Fill outcomeOf(int error, const QString &path)
{
    if (error == ENOSPC || error == EDQUOT)
        return ZemvoShredderFolder::Fill::VolumeFull;
    qCWarning(lcServices).noquote() << "SHREDDER SERVICE: Error, could not write fill file : " + path + " ("
                                           + QString::fromLocal8Bit(std::strerror(error)) + ")";
    return ZemvoShredderFolder::Fill::Failed;
}
}

ZemvoShredderFolder::ZemvoShredderFolder(const QString &path)
    : m_path(path)
    , m_zeroBuffer(blockSize, '\0')
{
}

QString ZemvoShredderFolder::fillFilePath(int number) const
{
    return m_path + QStringLiteral("/aftemp") + QString::number(number);
}

bool ZemvoShredderFolder::ensureExists() const
{
    return ZemvoPrivateFiles::makeFolder(m_path);
}

ZemvoShredderFolder::Fill ZemvoShredderFolder::writeFillFile(int number, qint64 chunkSize,
                                                             const std::atomic_bool &cancel,
                                                             const std::atomic_bool &stop) const
{
    const QString path = fillFilePath(number);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0)
        return outcomeOf(errno, path);
    Fill result = writeZeros(fd, path, chunkSize, cancel, stop);
    if (result != Fill::Interrupted && ::fdatasync(fd) != 0)
        result = outcomeOf(errno, path);
    ::close(fd);
    return result;
}

ZemvoShredderFolder::Fill ZemvoShredderFolder::writeZeros(int fd, const QString &path, qint64 chunkSize,
                                                          const std::atomic_bool &cancel,
                                                          const std::atomic_bool &stop) const
{
    qint64 done = 0;
    while (done < chunkSize) {
        if (cancel || stop)
            return Fill::Interrupted;
        const size_t wanted = size_t(qMin<qint64>(m_zeroBuffer.size(), chunkSize - done));
        const ssize_t n = ::write(fd, m_zeroBuffer.constData(), wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return outcomeOf(errno, path);
        done += n;
        if (size_t(n) < wanted) // a short write: the volume is full
            return Fill::VolumeFull;
    }
    return Fill::Written;
}

void ZemvoShredderFolder::purge(bool removeFolder) const
{
    QDir folder(m_path);
    const QDir::Filters files = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString &name : folder.entryList(files, QDir::Unsorted)) {
        if (!folder.remove(name))
            qCDebug(lcServices).noquote() << "SHREDDER SERVICE: Error, could not delete file : " + name;
    }
    if (removeFolder)
        QDir().rmdir(m_path);
}

qint64 ZemvoShredderFolder::bytesAvailable() const
{
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(m_path).constData(), &volume) != 0)
        return -1;
    return qint64(volume.f_bavail) * qint64(volume.f_frsize);
}
