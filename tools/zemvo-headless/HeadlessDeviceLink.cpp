/*
 * Links a device to a user's account, from either end. On the new device a request waits with a
 * code on show; when the root keys arrive, the device makes its own keys, registers itself and
 * keeps any backup that came along until it is cleared. On a signed-in device the code is used to
 * wrap the root keys, a backup is built and both are pushed. Commands are answered through
 * signalFinished, while the outcome of a waiting link comes later through signalEvent. One flag
 * for each end admits a single run at a time, which also protects the key objects that running
 * requests point to.
 */
#include "HeadlessDeviceLink.h"

#include "DeviceBackup.pb.h"
#include "DeviceLinkKeys.h"
#include "DeviceToDevice.pb.h"
#include "ZemvoAddDeviceContext.h"
#include "ZemvoAppContext.h"
#include "ZemvoCrockfordBase32.h"
#include "ZemvoDatabaseBackupContext.h"
#include "ZemvoDeviceTransfer.h"
#include "ZemvoPushNewDeviceContext.h"
#include "ZemvoRegistrationContext.h"
#include "ZemvoRegistrationDevice.h"
#include "ZemvoRegistrationECKey.h"
#include "ZemvoRequestNewDeviceContext.h"
#include "ZemvoRuntime.h"

#include <QRandomGenerator>
#include <QScopeGuard>

using ZemvoCore::ZemvoRuntime;

namespace {

// Gives an empty array when protobuf can't serialize the envelope.
QByteArray serialized(const DeviceToDevice &envelope)
{
    std::string bytes;
    return envelope.SerializeToString(&bytes) ? QByteArray::fromStdString(bytes) : QByteArray();
}

// Adds up both kinds of conversation: two convos with 3 and 4 messages and a room with 5 make 12.
int messageCount(const ConvoBackup &backup)
{
    int count = 0;
    for (const ConvoBackup_ConvoInfo &convo : backup.convos())
        count += convo.messages_size();
    for (const ConvoBackup_RoomInfo &room : backup.rooms())
        count += room.messages_size();
    return count;
}

} // namespace

HeadlessDeviceLink::HeadlessDeviceLink(QObject *parent)
    : QObject(parent)
{
}

HeadlessDeviceLink::~HeadlessDeviceLink() = default;

void HeadlessDeviceLink::linkNewDevice(const QString &user)
{
    // A second link would replace m_waitingKeys and destroy the keys the waiting session still
    // points to.
    if (m_waiting) {
        emit signalFinished({{"ok", false}, {"error", QStringLiteral("a device link is already waiting")}});
        return;
    }
    m_waitingKeys = std::make_unique<DeviceLinkKeys>(user);
    // The shift clears the sign bit and the final 1 rules out zero, so the number is always
    // positive: a random 8 becomes 4, then 5.
    const qint64 transaction = qint64(QRandomGenerator::system()->generate64() >> 1) | 1;
    auto *session = new ZemvoRequestNewDeviceContext(user, transaction, QStringLiteral("v1.0.0"), m_waitingKeys.get());
    connect(
        session, &ZemvoRequestNewDeviceContext::signalRequestCompleted, this,
        [this, user](ZemvoRequestNewDeviceContext *done) { linked(done, user); }, Qt::QueuedConnection);
    const QString code = m_waitingKeys->codeText();
    // Stays set through linked() and addDevice() until the link has failed or deviceAdded() has
    // run, not just until the code is answered.
    m_waiting = true;
    if (!ZemvoRuntime::makeRequest(session, false, 0)) {
        m_waiting = false;
        delete session;
        emit signalFinished({{"ok", false}, {"error", QStringLiteral("the runtime refused the request")}});
        return;
    }
    emit signalFinished({{"ok", true}, {"code", code}});
}

// The hand-over came: without root keys it ends here, with them this
// installation adds itself, keeping the backup for the sign-in. The
// session lives on the task thread, so its deferred delete runs there at
// once: it is released only once nothing here reads it any more.
void HeadlessDeviceLink::linked(ZemvoRequestNewDeviceContext *done, const QString &user)
{
    const auto release = qScopeGuard([done] { done->deleteLater(); });
    const DeviceBackup &backup = done->backup();
    // The presence of the root keys is noted now, because addDevice() takes them out of the
    // session.
    QJsonObject event{{"event", "deviceLinked"},
                      {"ok", done->result == 1 && done->rootKeys != nullptr},
                      {"rootKeys", done->rootKeys != nullptr},
                      {"backup", done->backupReceived()},
                      {"error", done->resultText}};
    if (!done->rootKeys)
        event.insert("keyStatus", DeviceLinkKeys::statusText(m_waitingKeys->status()));
    if (done->backupReceived()) {
        event.insert("contacts", backup.contactbackup().contacts_size());
        event.insert("conversations", backup.convobackup().convos_size() + backup.convobackup().rooms_size());
        event.insert("messages", messageCount(backup.convobackup()));
        event.insert("backupSize", double(done->stats.backupSize));
    }
    // A missing backup does not end the link, only a failed result or missing root keys do.
    if (!event.value("ok").toBool()) {
        m_waiting = false;
        emit signalEvent(event);
        return;
    }
    addDevice(done, user, event);
}

// This installation's keys are made from the root keys that came, and the
// server learns it as a device of the user for the link's transaction.
void HeadlessDeviceLink::addDevice(ZemvoRequestNewDeviceContext *done, const QString &user, QJsonObject event)
{
    auto *registration = new ZemvoRegistrationContext(user, QString(), this);
    // release() empties the session's pointer, so deleting the session does not free the keys the
    // registration now uses.
    registration->rootKeys = done->rootKeys.release();
    if (!registration->createDeviceRecord(ZemvoAppContext::getDeviceIdentifier(), QByteArray())
        || !registration->generateKeys(true)) {
        registration->deleteLater();
        m_waiting = false;
        event.insert("ok", false);
        event.insert("error", QStringLiteral("the device keys could not be made"));
        emit signalEvent(event);
        return;
    }
    // The session goes once linked() returns, so the backup is kept here. It does not count as
    // pending until the server has accepted the device.
    if (done->backupReceived()) {
        m_pendingBackup = done->backup();
        m_pendingStats = done->stats;
    }
    auto *device = new ZemvoRegistrationDevice(registration, ZemvoAppContext::getDeviceLabel());
    device->fallbackKey = new ZemvoRegistrationECKey(registration->fallbackKeyPair.get(), device);
    auto *context = new ZemvoAddDeviceContext(registration, device, user, done->transactionId);
    const bool withBackup = done->backupReceived();
    connect(
        context, &ZemvoAddDeviceContext::signalRequestCompleted, this,
        [this, registration, event, withBackup](ZemvoAddDeviceContext *added) {
            // Set before deviceAdded() emits its event, so a listener that acts on the event at
            // once finds the flag up to date.
            m_hasPendingBackup = withBackup && added->apiStatus == 0 && added->result == 1;
            deviceAdded(added, registration, event);
        },
        Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        registration->deleteLater();
        m_waiting = false;
        event.insert("ok", false);
        event.insert("error", QStringLiteral("the runtime refused the request"));
        emit signalEvent(event);
    }
}

// The store the addition created stays closed until the sign-in opens it
// from the key cache, as every later start does.
void HeadlessDeviceLink::deviceAdded(ZemvoAddDeviceContext *added, ZemvoRegistrationContext *registration,
                                     QJsonObject event)
{
    const auto release = qScopeGuard([added] { added->deleteLater(); });
    // The order matters: the salt file is written only after the server took the device, so a
    // refused addition writes none.
    const bool ok = added->apiStatus == 0 && added->result == 1
                    && ZemvoRegistrationContext::writeDeviceSaltFile(registration->deviceSalt());
    registration->deleteLater();
    // Runs after a failed addition as well.
    ZemvoRuntime::signOut();
    // Cleared before the event goes out, so its listener may start a new link straight away.
    m_waiting = false;
    event.insert("ok", ok);
    event.insert("added", ok);
    event.insert("apiStatus", added->apiStatus);
    if (!ok)
        event.insert("error", added->resultText);
    emit signalEvent(event);
}

// Backup, figures and flag are dropped together, so the flag can't outlive the data it stands for.
void HeadlessDeviceLink::clearPendingBackup()
{
    m_pendingBackup.Clear();
    m_pendingStats = DeviceTransferStats();
    m_hasPendingBackup = false;
}

// The root keys first; the device backup is built on the database worker,
// then both go out in one push.
void HeadlessDeviceLink::approveDevice(const QString &codeText)
{
    const QString user = ZemvoRuntime::signedInUserName();
    // Like the waiting link, a running approval must keep its keys: the backup job holds a plain
    // pointer to m_approvalKeys.
    if (user.isEmpty() || m_approving) {
        emit signalFinished({{"ok", false}, {"error", user.isEmpty() ? QStringLiteral("not signed in")
                                                                    : QStringLiteral("an approval is running")}});
        return;
    }
    m_approvalKeys = std::make_unique<DeviceLinkKeys>(user);
    bool decoded = false;
    const QByteArray code = crockfordBase32Decode(codeText.trimmed().toLatin1(), &decoded);
    DeviceToDevice keysEnvelope;
    if (!decoded || !ZemvoDeviceTransfer::makeRootKeysEnvelope(*m_approvalKeys, code, true, &keysEnvelope)) {
        // When the code can't be decoded, the envelope is never tried and the keys have no status
        // to tell, so the invalid code is named here.
        const int status = decoded ? m_approvalKeys->status() : int(DeviceLinkKeys::InvalidCode);
        emit signalFinished({{"ok", false}, {"keyStatus", status}, {"error", DeviceLinkKeys::statusText(status)}});
        return;
    }
    auto *job = new ZemvoDatabaseBackupContext(true, m_approvalKeys.get(), m_approvalKeys->publicKey(), 0);
    // Serialized now and captured by value, since the envelope is a local that is gone when the
    // backup job completes.
    const QByteArray devicePayload = serialized(keysEnvelope);
    connect(job, &ZemvoDatabaseBackupContext::signalRequestCompleted, this,
            [this, devicePayload](ZemvoDatabaseBackupContext *done) {
                const auto release = qScopeGuard([done] { done->deleteLater(); });
                // Another approval may start while the push is still under way, which works on its
                // own copies of both payloads.
                m_approving = false;
                // Without a backup nothing is pushed, not even the root keys that are ready.
                if (done->result != 1) {
                    emit signalFinished({{"ok", false}, {"error", done->resultText}});
                    return;
                }
                done->stats.logReport();
                const DeviceTransferStats &stats = done->stats;
                // Payload and figures are copied out before the job is released. Conversations are
                // the sum of three kinds: 4 one-to-one, 2 rooms and 1 group give 7.
                push(devicePayload, serialized(*done->transfer),
                     {{"contacts", stats.contacts},
                      {"conversations", stats.oneToOneConvos + stats.rooms + stats.groups},
                      {"messages", stats.messages},
                      {"backupSize", double(stats.backupSize)},
                      {"encryptedSize", double(stats.encryptedSize)}});
            },
            Qt::QueuedConnection);
    m_approving = true;
    if (!ZemvoRuntime::makeDatabaseRequest(job, false)) {
        m_approving = false;
        delete job;
        emit signalFinished({{"ok", false}, {"error", QStringLiteral("the runtime refused the backup job")}});
    }
}

// The outcome arrives with the backup's figures and gets the push's result added, so the approval
// has one answer, given when the push completes or is refused.
void HeadlessDeviceLink::push(const QByteArray &devicePayload, const QByteArray &messagePayload, QJsonObject outcome)
{
    auto *context = new ZemvoPushNewDeviceContext(devicePayload, messagePayload);
    connect(context, &ZemvoPushNewDeviceContext::signalRequestCompleted, this,
            [this, outcome](ZemvoPushNewDeviceContext *done) mutable {
                const auto release = qScopeGuard([done] { done->deleteLater(); });
                // Both must hold: the request itself succeeded and the server reported status 0.
                outcome.insert("ok", done->result == 1 && done->apiStatus == 0);
                outcome.insert("apiStatus", done->apiStatus);
                outcome.insert("error", done->resultText);
                emit signalFinished(outcome);
            });
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        emit signalFinished({{"ok", false}, {"error", QStringLiteral("the runtime refused the request")}});
    }
}
