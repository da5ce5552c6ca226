#pragma once

#include <QByteArray>
#include <QString>

class DeviceBackup;
class DeviceLinkKeys;
class DeviceToDevice;
struct DeviceTransferStats;

// The wrapping of a device hand-over: the root-keys envelope, and the
// device backup serialised, compressed into a zlib stream and encrypted by
// the device-link keys for the new device (AES-256-GCM: a cipher text
// changed or cut in flight does not open). Plain functions; the keys are
// used by one thread at a time.
namespace ZemvoDeviceTransfer {

// The most a device backup may hold once decompressed (a history of
// expiring messages and key records is far smaller), and the most one
// device-link message may carry: such a backup compressed (zlib may add a
// little to data it cannot shrink) and sealed, in its envelope.
constexpr qint64 kMaxBackupBytes = qint64(256) << 20;
constexpr qint64 kMaxLinkMessageBytes = kMaxBackupBytes + (qint64(1) << 20);

enum class Inflated { Whole, Broken, TooLarge };

// A zlib stream of the bytes.
QByteArray compress(const QByteArray &plain);
// The bytes of a whole zlib stream, read no further than maxBytes: Broken
// for a stream that is cut short or is not zlib, TooLarge for one that
// holds more; *plain is empty unless the stream was Whole.
Inflated decompress(const QByteArray &stream, QByteArray *plain, qint64 maxBytes);

// The newDevice envelope for the device whose code (decoded bytes) was
// entered; false, with the keys' status telling why, when the root keys
// could not be encrypted for it.
bool makeRootKeysEnvelope(DeviceLinkKeys &keys, const QByteArray &code, bool hasMore, DeviceToDevice *envelope);

// Sets the messageBackup envelope: the backup serialised, compressed and
// encrypted by the keys (after makeRootKeysEnvelope), with the sending
// device's public key. Records sizes and phase times in the stats (the
// timer must be running). False with the error text on failure; the
// envelope is then left empty.
bool wrapBackup(const DeviceBackup &backup, DeviceLinkKeys &keys, const QByteArray &publicKey,
                DeviceToDevice *envelope, DeviceTransferStats *stats, QString *errorText);

} // namespace ZemvoDeviceTransfer
