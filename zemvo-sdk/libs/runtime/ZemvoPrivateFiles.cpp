#include "ZemvoPrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZemvoPrivateFiles {

void restrictNewFiles()
{
    ::umask(077);
}

bool makeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QByteArray leaf = QFile::encodeName(clean);
    struct stat st {};
    if (::stat(leaf.constData(), &st) == 0)
        return S_ISDIR(st.st_mode); // not ours to change: it may be the user's home
    const int parentEnd = clean.lastIndexOf(QLatin1Char('/'));
    if (parentEnd > 0 && !makeFolder(clean.left(parentEnd)))
        return false;
    return ::mkdir(leaf.constData(), folderMode) == 0 || errno == EEXIST;
}

void narrowOwnFolder(const QString &path)
{
    // Opened without following a link, so the mode set is that of the very
    // folder checked, not of whatever a link swapped in points to.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(fd, folderMode);
    ::close(fd);
}

bool makeOwnFolder(const QString &path)
{
    if (!QFileInfo::exists(path))
        return makeFolder(path);
    narrowOwnFolder(path);
    return true;
}

bool isOwnPrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), folderMode) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 0777) == folderMode;
}

bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return false;
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = target + ".tmp-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        fd = ::open(temp.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, fileMode);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = true;
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            data += n;
            left -= n;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

} // namespace ZemvoPrivateFiles
