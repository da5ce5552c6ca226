/*
 * Builds and drives a small disk volume by running mkfs.ext4, mount and umount as child processes.
 * unavailableReason() must run first, on the thread that will use the volume, because the private
 * namespace it enters is inherited by those children. The constructor then makes, formats and
 * mounts the image, and a failed step leaves m_mounted false with the cause in m_error. The
 * remaining methods work on the mount point, except the byte search, which reads the image file
 * itself.
 */
#include "LoopVolume.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// Call this right after the failing call, since another library call in between may overwrite
// errno.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// mkfs.ext4 lives in the administrator's folders, which a test's PATH may lack.
QString tool(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : found;
}

bool kernelKnowsExt4()
{
    QFile filesystems(QStringLiteral("/proc/filesystems"));
    // The needle is a tab, then ext4 and a newline, so it matches the whole name and not part of a
    // longer one.
    return filesystems.open(QIODevice::ReadOnly) && filesystems.readAll().contains("\text4\n");
}

QString enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return systemError("no mount namespace of our own (needs root or CAP_SYS_ADMIN)");
    // Mounts made here must not propagate back to the parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return systemError("cannot make the mount namespace private");
    return QString();
}
}

QString LoopVolume::unavailableReason()
{
    // The static runs the checks once and keeps the answer, so later calls do not unshare again.
    static const QString reason = [] {
        const QString namespaceProblem = enterPrivateMountNamespace();
        if (!namespaceProblem.isEmpty())
            return namespaceProblem;
        if (!QFile::exists(QStringLiteral("/dev/loop-control")))
            return QStringLiteral("no loop devices here (/dev/loop-control is missing)");
        if (!kernelKnowsExt4())
            return QStringLiteral("the kernel offers no ext4 (/proc/filesystems)");
        return QString();
    }();
    return reason;
}

LoopVolume::LoopVolume(int mebibytes)
{
    m_image = m_dir.filePath(QStringLiteral("volume.img"));
    QFile image(m_image);
    // The shift turns mebibytes into bytes: 64 becomes 67108864.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(mebibytes) << 20)) {
        m_error = QStringLiteral("cannot make the image file");
        return;
    }
    image.close();
    QDir(m_dir.path()).mkdir(QStringLiteral("mnt"));
    // No blocks reserved for root: the tests run as root, and what root may
    // write must be what the free space says.
    m_mounted = run(QStringLiteral("mkfs.ext4"), {"-q", "-F", "-m", "0", m_image})
                && run(QStringLiteral("mount"), {"-t", "ext4", "-o", "loop", m_image, mountPoint()});
}

LoopVolume::~LoopVolume()
{
    // This runs before the members are destroyed, so the volume is detached before m_dir removes
    // its folder.
    unmount();
}

bool LoopVolume::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Merging stderr into stdout lets readAll() below put the tool's own complaint into m_error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString path = tool(program);
    if (path.isEmpty()) {
        m_error = program + QStringLiteral(" is not installed");
        return false;
    }
    process.start(path, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                  + process.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

qint64 LoopVolume::bytesAvailable() const
{
    const QByteArray path = QFile::encodeName(mountPoint());
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    struct statvfs volume {};
    if (::statvfs(path.constData(), &volume) != 0)
        return -1;
    return qint64(volume.f_bavail) * qint64(volume.f_frsize);
}

bool LoopVolume::remountReadOnly()
{
    return run(QStringLiteral("mount"), {"-o", "remount,ro", mountPoint()});
}

bool LoopVolume::unmount()
{
    if (!m_mounted)
        return true;
    // If umount fails, m_mounted stays true and a later call, at the latest the destructor's,
    // tries again.
    m_mounted = !run(QStringLiteral("umount"), {mountPoint()});
    return !m_mounted;
}

bool LoopVolume::occupyAllBut(qint64 leaveFree)
{
    QFile file(mountPoint() + QStringLiteral("/occupied"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(1 << 16, 'o');
    // Measured after the open, which truncates an earlier filler file. With 200000 bytes available
    // and 50000 to leave, the loop writes 65536, 65536 and 18928.
    qint64 left = bytesAvailable() - leaveFree;
    while (left > 0) {
        const qint64 n = file.write(block.constData(), qMin<qint64>(block.size(), left));
        if (n <= 0 || !file.flush())
            break; // the volume is full
        left -= n;
    }
    file.close();
    return true;
}

bool LoopVolume::imageContains(const QByteArray &needle) const
{
    QFile image(m_image);
    if (!image.open(QIODevice::ReadOnly))
        return false;
    QByteArray carry;
    while (!image.atEnd()) {
        const QByteArray window = carry + image.read(1 << 20);
        if (window.contains(needle))
            return true;
        // Keeps one byte less than the needle, so a match split across two reads is still found.
        carry = window.right(needle.size() - 1);
    }
    return false;
}
