#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// The shredder's folder on disk: the zero-filled fill files ("aftemp" and a
// number) that overwrite the free space of the volume the folder lies on,
// their removal, and that volume's free space.
//
// Fill files are written only on the shredder thread; the purge may also
// run on a thread that stops a run (removing a file that is still being
// written only unlinks it). The object holds nothing that changes after
// construction but the zero block it writes from.
class ZemvoShredderFolder
{
public:
    // How writing one fill file ended.
    enum class Fill {
        Written,     // the whole chunk reached the device
        Interrupted, // cancel or stop was set while writing
        VolumeFull,  // the volume ran out of space: the file is short, or none could be made
        Failed,      // the file could not be made or written for another reason (logged)
    };
    static constexpr int blockSize = 4096;

    explicit ZemvoShredderFolder(const QString &path);

    QString path() const { return m_path; }
    QString fillFilePath(int number) const;

    // Creates the folder (0700) when it is missing; false when it cannot be.
    bool ensureExists() const;
    // Creates fill file `number` (0600, truncated) and writes `chunkSize`
    // zero bytes block by block, checking both flags before each block. A
    // file that was not interrupted is flushed to the device before it is
    // closed: a fill file that never leaves the page cache overwrites
    // nothing.
    Fill writeFillFile(int number, qint64 chunkSize, const std::atomic_bool &cancel,
                       const std::atomic_bool &stop) const;
    // Removes every plain file of the folder and, with `removeFolder`, the
    // folder; a file that cannot be removed is logged and left for the next
    // purge.
    void purge(bool removeFolder) const;
    // Bytes this user may still write on the folder's volume; -1 when the
    // volume cannot be asked.
    qint64 bytesAvailable() const;

private:
    Fill writeZeros(int fd, const QString &path, qint64 chunkSize, const std::atomic_bool &cancel,
                    const std::atomic_bool &stop) const;

    const QString m_path;
    const QByteArray m_zeroBuffer;
};
