// Secure deletion: files that held account or message data are overwritten
// in place with random blocks, synced to disk, and only then removed.
#include "ZemvoAppContext.h"

#include "ZemvoDataDirectories.h"
#include "ZemvoLogger.h"
#include "ZemvoRuntimeLog.h"
#include "ZemvoWallClock.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTime>

#include <openssl/rand.h>

#include <cstdlib>
#include <unistd.h>

namespace {
QMutex g_recorderMutex;
std::function<void(const QString &)> g_recorder;

const QStringList &keptFiles()
{
    static const QStringList names{QStringLiteral("settings"), QStringLiteral("bootstrap"),
                                   QStringLiteral("bootstrap.default"), QStringLiteral("ds.zmv")};
    return names;
}

const QStringList &tunnelFiles()
{
    static const QStringList names{QStringLiteral("diagnostics.log"), QStringLiteral("server_list_compressed"),
                                   QStringLiteral("psiphon.boltdb")};
    return names;
}

qint64 blockCount(qint64 count)
{
    const qint64 block = ZemvoAppContext::overwriteBlockSize;
    return count <= 0 ? 0 : (count + block - 1) / block;
}

bool writeBlock(QIODevice *device, const QByteArray &block)
{
    return device->write(block) == block.size();
}

// Without a birth time (file systems that do not keep one) the last status
// change is the closest stand-in for when the entry appeared.
qint64 entrySeconds(const QFileInfo &entry)
{
    const QDateTime born = entry.birthTime();
    return (born.isValid() ? born : entry.metadataChangeTime()).toSecsSinceEpoch();
}

void recordUndeletable(const QString &path)
{
    QMutexLocker locker(&g_recorderMutex);
    if (g_recorder)
        g_recorder(path);
}
}

bool ZemvoAppContext::deleteFile(const QString &path)
{
    const qint64 size = QFileInfo(path).size();
    bool overwritten = true;
    QFile file(path);
    // ReadWrite keeps the content: a truncating open would hand the old
    // blocks back to the file system before they could be overwritten.
    const bool opened = file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
    if (!opened) {
        qCWarning(lcRuntime).noquote() << "ZemvoAppContext::deleteFile(): cannot open for overwriting, file="
                                       << ZemvoLogger::redacted(path);
        overwritten = false;
    } else if (size < 1) {
        qCWarning(lcRuntime).noquote().nospace() << "Warning: ZemvoAppContext::deleteFile(), size=" << size
                                       << ", and thus not overwriting file=" << ZemvoLogger::redacted(path);
    } else {
        overwritten = RAND_status() == 1 ? overwriteWithRandomBytes(&file, size) : deleteFileOnWin2(&file, size);
        overwritten = file.flush() && overwritten;
        overwritten = ::fsync(file.handle()) == 0 && overwritten;
        if (!overwritten)
            qCWarning(lcRuntime).noquote() << "ZemvoAppContext::deleteFile(): overwrite failed, file="
                                           << ZemvoLogger::redacted(path);
    }
    file.close();
    const bool removed = ::unlink(QFile::encodeName(path).constData()) == 0;
    return removed && overwritten;
}

bool ZemvoAppContext::overwriteWithRandomBytes(QIODevice *device, qint64 count)
{
    QByteArray block(int(overwriteBlockSize), '\0');
    for (qint64 remaining = count; remaining > 0; remaining -= overwriteBlockSize) {
        if (RAND_bytes(reinterpret_cast<unsigned char *>(block.data()), block.size()) != 1) {
            qCWarning(lcRuntime, "the openssl is not seeded enough.  Using fallback; ie. qrand()");
            qCWarning(lcRuntime, "In ZemvoAppContext::deleteFileOnWin2");
            return deleteFileOnWin2(device, remaining);
        }
        if (!writeBlock(device, block))
            return false;
    }
    return true;
}

bool ZemvoAppContext::deleteFileOnWin2(QIODevice *device, qint64 count)
{
    qCWarning(lcRuntime, "In ZemvoAppContext::deleteFileOnWin2");
    std::srand(unsigned(QTime::currentTime().msecsSinceStartOfDay()));
    QByteArray block(int(overwriteBlockSize), '\0');
    for (qint64 b = blockCount(count); b > 0; --b) {
        for (int i = 0; i < block.size(); i += 2) {
            const int value = std::rand();
            block[i] = char(value & 0xFF);
            block[i + 1] = char((value >> 8) & 0xFF);
        }
        if (!writeBlock(device, block))
            return false;
    }
    return true;
}

void ZemvoAppContext::cleanupDirectory(const QDir &folder, const QStringList &patterns, bool includeFolders,
                                       qint64 maxAgeSeconds)
{
    const QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden
                                  | (includeFolders ? QDir::Dirs : QDir::Filters());
    const qint64 now = ZemvoWallClock::seconds();
    for (const QFileInfo &entry : folder.entryInfoList(patterns, filters, QDir::Unsorted)) {
        if (now - entrySeconds(entry) <= maxAgeSeconds)
            continue;
        if (entry.isDir() && !entry.isSymLink()) {
            if (QDir(entry.absoluteFilePath()).removeRecursively())
                qCDebug(lcRuntime).noquote() << "DIRECTORY CLEANUP: Removing directory -" << entry.absoluteFilePath();
        } else if (!QFile::remove(entry.absoluteFilePath())) {
            qCDebug(lcRuntime).noquote() << "FILE CLEANUP: Failed removing file:" << entry.absoluteFilePath();
            recordUndeletable(entry.absoluteFilePath());
        }
    }
}

void ZemvoAppContext::resetAccountFiles(bool excludePsiphonFiles)
{
    QStringList names = listDataFiles();
    for (const QString &kept : keptFiles())
        names.removeAll(kept);
    if (excludePsiphonFiles)
        for (const QString &kept : tunnelFiles())
            names.removeAll(kept);
    for (const QString &name : names)
        deleteFile(getDataFilePath(name));
    // Decrypted attachments and previews are account data like the store:
    // every one is overwritten before removal, however new.
    for (const QDir *folder : {&getTempDir(), &getVerifyDir(), &getAttachmentsDir(), &getPreviewDir()})
        shredFiles(*folder);
    // The staged uploads' folder of the file transfers.
    shredFiles(QDir(getAttachmentsDir().filePath(QStringLiteral("uploads"))));
}

void ZemvoAppContext::shredFiles(const QDir &folder)
{
    const QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QFileInfo &entry : folder.entryInfoList(filters, QDir::Unsorted)) {
        if (entry.isSymLink()) { // the link goes, never what it points at
            QFile::remove(entry.absoluteFilePath());
            continue;
        }
        if (!deleteFile(entry.absoluteFilePath()) && QFileInfo::exists(entry.absoluteFilePath()))
            recordUndeletable(entry.absoluteFilePath());
    }
}

namespace {
std::function<void()> g_accountCloser;
}

void ZemvoAppContext::setAccountCloser(std::function<void()> closer)
{
    g_accountCloser = std::move(closer);
}

void ZemvoAppContext::closeAccount()
{
    if (g_accountCloser)
        g_accountCloser();
}

void ZemvoAppContext::setUndeletableFileRecorder(std::function<void(const QString &)> recorder)
{
    QMutexLocker locker(&g_recorderMutex);
    g_recorder = std::move(recorder);
}
