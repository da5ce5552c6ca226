#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A small ext4 file system in an image file, loop-mounted inside a mount
// namespace of this test process alone: the mount goes away with the
// process, however it ends, and nobody else sees it.
//
// Mounting needs CAP_SYS_ADMIN and loop devices. unavailableReason() says
// why they are missing, so that a test can skip; when they are present
// every later failure (mkfs, mount) is a real failure of the test.
class LoopVolume
{
public:
    // Enters the private mount namespace (once per process). Empty when
    // loop mounts are possible here.
    static QString unavailableReason();

    explicit LoopVolume(int mebibytes);
    ~LoopVolume();
    LoopVolume(const LoopVolume &) = delete;
    LoopVolume &operator=(const LoopVolume &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString mountPoint() const { return m_dir.filePath(QStringLiteral("mnt")); }

    // Writes back everything cached for the volume, then reports the bytes
    // this user may write.
    qint64 bytesAvailable() const;
    bool remountReadOnly();
    bool unmount();
    // Leaves about `leaveFree` bytes available, with a file of its own.
    bool occupyAllBut(qint64 leaveFree);
    // Searches the raw image, as a reader of the device would.
    bool imageContains(const QByteArray &needle) const;

private:
    bool run(const QString &program, const QStringList &arguments);

    QTemporaryDir m_dir;
    QString m_image;
    bool m_mounted = false;
    QString m_error;
};
