#include "ZemvoDeviceTransfer.h"

#include "DeviceBackup.pb.h"
#include "DeviceLinkKeys.h"
#include "DeviceToDevice.pb.h"
#include "DeviceTransferStats.h"
#include "ZemvoBackupEnvelope.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoProtoSerializer.h"

#include <quaziodevice.h>

#include <QBuffer>
#include <QCoreApplication>

namespace ZemvoDeviceTransfer {

QByteArray compress(const QByteArray &plain)
{
    QByteArray stream;
    QBuffer buffer(&stream);
    buffer.open(QIODevice::WriteOnly);
    QuaZIODevice zip(&buffer);
    if (!zip.open(QIODevice::WriteOnly))
        return QByteArray();
    const bool written = zip.write(plain) == plain.size();
    zip.flush();
    zip.close();
    return written ? stream : QByteArray();
}

namespace {

Inflated discard(QByteArray *plain, Inflated why)
{
    plain->fill('\0');
    plain->clear();
    return why;
}

} // namespace

Inflated decompress(const QByteArray &stream, QByteArray *plain, qint64 maxBytes)
{
    plain->clear();
    QByteArray input = stream;
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    QuaZIODevice zip(&buffer);
    if (!zip.open(QIODevice::ReadOnly))
        return Inflated::Broken;
    // In steps, so a small stream that inflates without end is stopped at
    // the cap instead of filling the memory.
    constexpr qint64 kStep = 1 << 16;
    for (;;) {
        const qint64 room = maxBytes - plain->size();
        const QByteArray chunk = zip.read(qMin(kStep, room + 1));
        if (chunk.isEmpty())
            break;
        if (chunk.size() > room)
            return discard(plain, Inflated::TooLarge);
        plain->append(chunk);
    }
    // The device reaches its end only with the stream's end and checksum.
    return zip.atEnd() ? Inflated::Whole : discard(plain, Inflated::Broken);
}

bool makeRootKeysEnvelope(DeviceLinkKeys &keys, const QByteArray &code, bool hasMore, DeviceToDevice *envelope)
{
    envelope->Clear();
    const DeviceLinkKeys::PushedKeys pushed = keys.pushRootKeys(code);
    if (keys.status() != DeviceLinkKeys::Success)
        return false;
    DeviceToDevice_CipherMessage *message = envelope->mutable_newdevice();
    message->set_pubkey(pushed.publicKey.constData(), size_t(pushed.publicKey.size()));
    message->set_ciphertext(pushed.ciphertext.constData(), size_t(pushed.ciphertext.size()));
    envelope->set_hasmore(hasMore);
    return true;
}

bool wrapBackup(const DeviceBackup &backup, DeviceLinkKeys &keys, const QByteArray &publicKey,
                DeviceToDevice *envelope, DeviceTransferStats *stats, QString *errorText)
{
    envelope->Clear();
    QByteArray serialized;
    if (!ZemvoProtoSerializer::serialize(backup, &serialized)) {
        *errorText = QCoreApplication::translate("general", "Device backup failed, could not serialize message.");
        return false;
    }
    stats->backupSize = quint64(serialized.size());
    stats->phase1Ms = stats->timer.restart();
    QByteArray compressed = compress(serialized);
    serialized.fill('\0');
    stats->compressedSize = quint64(compressed.size());
    stats->phase2Ms = stats->timer.restart();
    // Kind and account are sealed with it: the root keys' envelope of the
    // same link, under the same key, is never taken for a backup.
    const qint64 created = ZemvoBackupEnvelope::nextCreated(ZemvoBackupEnvelope::Kind::Device,
                                                            ZemvoCore::ZemvoMessageEnvironment::currentClockTime());
    QByteArray wrapped = compressed.isEmpty() ? QByteArray()
                                              : ZemvoBackupEnvelope::wrap(ZemvoBackupEnvelope::Kind::Device,
                                                                          keys.userHash(), created, compressed);
    compressed.fill('\0');
    const QByteArray encrypted = wrapped.isEmpty() ? QByteArray() : keys.encryptBackup(wrapped);
    wrapped.fill('\0');
    if (keys.status() != DeviceLinkKeys::Success || encrypted.isEmpty()) {
        *errorText = QCoreApplication::translate("general", "Device backup encryption failed.");
        return false;
    }
    stats->encryptedSize = quint64(encrypted.size());
    stats->phase3Ms = stats->timer.restart();
    DeviceToDevice_CipherMessage *message = envelope->mutable_messagebackup();
    message->set_ciphertext(encrypted.constData(), size_t(encrypted.size()));
    message->set_pubkey(publicKey.constData(), size_t(publicKey.size()));
    return true;
}

} // namespace ZemvoDeviceTransfer
