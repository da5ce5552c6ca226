#include "ZemvoPrivateFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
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
    if (::stat(leaf.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return false;
        if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::chmod(leaf.constData(), folderMode);
        return true;
    }
    const int parentEnd = clean.lastIndexOf(QLatin1Char('/'));
    if (parentEnd > 0 && !makeFolder(clean.left(parentEnd)))
        return false;
    return ::mkdir(leaf.constData(), folderMode) == 0 || errno == EEXIST;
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

} // namespace ZemvoPrivateFiles
