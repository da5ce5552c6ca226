/*
 * Takes write access to a folder away and gives it back in release(), by a mount for root and by
 * the mode for others. m_mounted and m_moded record which of the two took, so release() undoes
 * just that one and a second call does nothing.
 */
#include "ReadOnlyFolder.h"

#include <QDir>
#include <QFile>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Once per thread: later mounts of this thread are seen by it alone.
bool ownMountNamespace()
{
    // Making the mounts private matters: a new namespace can inherit shared propagation, through
    // which the bind mount would still reach the old one.
    static thread_local bool own =
        ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return own;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString &path)
    : m_path(QDir(path).absolutePath())
{
    if (::geteuid() == 0)
        m_mounted = ownMountNamespace() && bindReadOnly();
    else
        m_moded = QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

ReadOnlyFolder::~ReadOnlyFolder() { release(); }

bool ReadOnlyFolder::refusesWrites() const
{
    QFile probe(m_path + QStringLiteral("/.write-probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        return false;
    }
    return true;
}

void ReadOnlyFolder::release()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), 0);
    if (m_moded)
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_mounted = m_moded = false;
}

bool ReadOnlyFolder::bindReadOnly() const
{
    const QByteArray path = QFile::encodeName(m_path);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    // Linux ignores MS_RDONLY on the first bind, so read-only takes this second, remounting call.
    // If it fails, the writable bind is taken off again.
    if (::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0)
        return true;
    ::umount2(path.constData(), 0);
    return false;
}
