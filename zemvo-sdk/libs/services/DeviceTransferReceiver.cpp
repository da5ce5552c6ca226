/*
 * Turns the frames of a device hand-over into root keys and a parsed backup. handleFrame parses
 * one envelope, take picks the branch for its content, and openBackup runs the backup through
 * decryption, the envelope check, decompression and parsing, filling the borrowed stats on the
 * way. m_expect carries the state between frames: a WaitForMore result leaves it waiting for the
 * backup, while a completion or a failure closes the receiver for good.
 */
#include "DeviceTransferReceiver.h"

#include "DeviceLinkKeys.h"

#include "DeviceBackup.pb.h"
#include "DeviceToDevice.pb.h"
#include "DeviceTransferStats.h"
#include "ZemvoBackupEnvelope.h"
#include "ZemvoDeviceTransfer.h"

#include <QCoreApplication>

#include <utility>

DeviceTransferReceiver::DeviceTransferReceiver(DeviceLinkKeys *keys, DeviceTransferStats *stats)
    : maxBackupBytes(ZemvoDeviceTransfer::kMaxBackupBytes)
    , m_keys(keys)
    , m_stats(stats)
    , m_backup(std::make_unique<DeviceBackup>())
{
}

DeviceTransferReceiver::~DeviceTransferReceiver() = default;

// Returns Failed so that a caller can store the text and leave in one statement; the text doubles
// as the translation key in the "general" context.
DeviceTransferReceiver::Step DeviceTransferReceiver::fail(const char *text)
{
    m_errorText = QCoreApplication::translate("general", text);
    return Step::Failed;
}

DeviceTransferReceiver::Step DeviceTransferReceiver::handleFrame(const QByteArray &frame)
{
    if (m_expect == Expect::Nothing)
        return Step::Failed; // the hand-over has ended: what it received stays as it is
    DeviceToDevice envelope;
    Step step = Step::Failed;
    if (!envelope.ParseFromArray(frame.constData(), frame.size()))
        step = fail("Protocol Buffer Parsing Error.");
    else
        step = take(envelope);
    // A root-keys envelope with hasmore set leads to Backup; anything else, a failure included,
    // leads to Nothing. A further frame is then refused at the top without touching m_errorText,
    // so the first error stays readable.
    if (step == Step::WaitForMore)
        m_expect = Expect::Backup;
    else
        m_expect = Expect::Nothing;
    return step;
}

DeviceTransferReceiver::Step DeviceTransferReceiver::take(const DeviceToDevice &envelope)
{
    switch (envelope.content_case()) {
    case DeviceToDevice::kNewDevice: {
        if (m_expect != Expect::RootKeys)
            return fail("The device keys arrived a second time and were refused.");
        const DeviceToDevice_CipherMessage &message = envelope.newdevice();
        const QByteArray ciphertext = QByteArray::fromStdString(message.ciphertext());
        m_stats->rootKeysSize = quint64(ciphertext.size());
        m_rootKeys = m_keys->decodeRootKeys(ciphertext, QByteArray::fromStdString(message.pubkey()));
        // Keys of another account's device, of an earlier code, or changed
        // on the way: the hand-over ends here, whatever may follow.
        if (!m_rootKeys) {
            m_errorText = QCoreApplication::translate("general", "Could not decrypt the device keys: %1")
                              .arg(DeviceLinkKeys::statusText(m_keys->status()));
            return Step::Failed;
        }
        return envelope.hasmore() ? Step::WaitForMore : Step::Completed;
    }
    case DeviceToDevice::kMessageBackup: {
        // Set before decryption, so syncStarted() is true even when the backup then fails. An
        // empty ciphertext completes the hand-over with backupReceived() still false.
        m_syncStarted = true;
        const QByteArray ciphertext = QByteArray::fromStdString(envelope.messagebackup().ciphertext());
        return ciphertext.isEmpty() ? Step::Completed : openBackup(ciphertext);
    }
    default:
        return fail("Protocol Buffer Unknown Message Type.");
    }
}

// Decrypt, decompress, parse: the backup counts as received only when all
// three succeeded on the whole of it.
DeviceTransferReceiver::Step DeviceTransferReceiver::openBackup(const QByteArray &ciphertext)
{
    m_stats->startTime = QDateTime::currentDateTime();
    m_stats->timer.start();
    m_stats->encryptedSize = quint64(ciphertext.size());
    QByteArray plain = m_keys->decryptBackup(ciphertext);
    if (plain.isEmpty())
        return fail("Could not decrypt device backup.");
    // A new device has restored nothing before; one sent by an older
    // version comes without the envelope.
    ZemvoBackupEnvelope::Opened opened =
        ZemvoBackupEnvelope::unwrap(plain, ZemvoBackupEnvelope::Kind::Device, m_keys->userHash(), 0);
    // Content without an envelope may share its buffer with plain; fill() detaches first, so
    // opened.content keeps its bytes.
    plain.fill('\0');
    if (!opened.ok) {
        m_errorText = opened.error;
        return Step::Failed;
    }
    QByteArray compressed = std::move(opened.content);
    m_stats->compressedSize = quint64(compressed.size());
    // restart() returns the milliseconds since the last start and begins the next measurement, so
    // this covers decryption and the envelope check; phase2Ms gets the decompression time the same
    // way.
    m_stats->phase3Ms = m_stats->timer.restart();
    QByteArray serialized;
    const ZemvoDeviceTransfer::Inflated inflated =
        ZemvoDeviceTransfer::decompress(compressed, &serialized, maxBackupBytes);
    compressed.fill('\0');
    if (inflated == ZemvoDeviceTransfer::Inflated::TooLarge)
        return fail("The device backup is larger than this device accepts.");
    const bool whole = inflated == ZemvoDeviceTransfer::Inflated::Whole;
    m_stats->backupSize = quint64(serialized.size());
    m_stats->phase2Ms = m_stats->timer.restart();
    const bool parsed = whole && m_backup->ParseFromArray(serialized.constData(), serialized.size());
    serialized.fill('\0');
    if (!parsed) {
        // A failed parse can leave some fields filled in, and backup() hands out this object
        // whether or not the parse succeeded.
        m_backup->Clear();
        return fail("Protocol Buffer Parsing Error.");
    }
    m_backupReceived = true;
    return Step::Completed;
}
