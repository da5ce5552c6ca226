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

// A zlib stream of the bytes.
QByteArray compress(const QByteArray &plain);
// The bytes of a whole zlib stream; false (and *plain empty) for a stream
// that is cut short or is not zlib.
bool decompress(const QByteArray &stream, QByteArray *plain);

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
