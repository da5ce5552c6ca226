/*
 * Hands a device being added the account's root keys, with or without a backup, as a chain of
 * asynchronous steps. slotSSOPushDeviceInfo() checks the code and builds the keys envelope,
 * backupDone() adds the finished backup, push() sends both payloads and pushDone() reads the
 * server's answer. m_pushing admits one hand-over at a time, and m_keys must stay alive while the
 * backup job works with a pointer to them. Once m_pushing is set, the chain ends either in
 * pushDone() or in fail(), which both clear the state before signalling the end.
 */
#include "ZemvoOIDCWorkFlow.h"

#include "DeviceLinkKeys.h"
#include "DeviceToDevice.pb.h"
#include "SignInLog.h"
#include "ZemvoCrockfordBase32.h"
#include "ZemvoDatabaseBackupContext.h"
#include "ZemvoDeviceTransfer.h"
#include "ZemvoPushNewDeviceContext.h"
#include "ZemvoRuntime.h"

#include <QScopeGuard>

#include <utility>

using ZemvoCore::ZemvoRuntime;

namespace {

// An envelope that serializes to nothing counts as a failure, since an empty message payload is
// what push() gets when no backup is wanted.
QByteArray serialized(const DeviceToDevice &envelope, bool *ok)
{
    std::string bytes;
    *ok = envelope.SerializeToString(&bytes) && !bytes.empty();
    return *ok ? QByteArray::fromStdString(bytes) : QByteArray();
}

QString errorTitle()
{
    return ZemvoOIDCWorkFlow::tr("Device Synchronization Error");
}

} // namespace

ZemvoOIDCWorkFlow::ZemvoOIDCWorkFlow(QObject *parent)
    : QObject(parent)
{
}

// Defined here, where DeviceLinkKeys is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
ZemvoOIDCWorkFlow::~ZemvoOIDCWorkFlow() = default;

// The fallback is used both when no lookup was set and when the lookup has no text for the key.
QString ZemvoOIDCWorkFlow::copyText(const QString &key, const QString &fallback) const
{
    const QString text = m_copyText ? m_copyText(key) : QString();
    return text.isEmpty() ? fallback : text;
}

void ZemvoOIDCWorkFlow::slotSSOPushDeviceInfo(QString infoText, bool acceptBackup)
{
    const QString user = ZemvoRuntime::signedInUserName();
    // This check has to come before m_keys is replaced: a running backup job still uses the old
    // keys through a raw pointer.
    if (m_pushing || user.isEmpty()) {
        qCWarning(lcSignIn).noquote() << "DEVICE AUTH: no hand-over, " + QString(m_pushing ? "one is running." : "not signed in.");
        return;
    }
    // Fresh keys for every hand-over: an earlier one's are dropped.
    m_keys = std::make_unique<DeviceLinkKeys>(user);
    // Blanks go before decoding, so a code typed as "AB12 CD34" is decoded as "AB12CD34".
    infoText.remove(QLatin1Char(' '));
    bool decoded = false;
    const QByteArray code = crockfordBase32Decode(infoText.toLatin1(), &decoded);
    DeviceToDevice keysEnvelope;
    if (!decoded || !ZemvoDeviceTransfer::makeRootKeysEnvelope(*m_keys, code, acceptBackup, &keysEnvelope)) {
        // When decoding failed, the envelope was never attempted and the keys' own status says
        // nothing about the code, so InvalidCode is reported instead.
        const int status = decoded ? m_keys->status() : int(DeviceLinkKeys::InvalidCode);
        qCWarning(lcSignIn).noquote() << "DEVICE AUTH: Error - Status = " + QString::number(status);
        emit signalDeviceSyncError(errorTitle(),
                                   copyText(QStringLiteral("newDeviceNotAddedWErr"),
                                            tr("Your new device was not added to your Zemvo account. Error = %1")
                                                .arg(DeviceLinkKeys::statusText(status))));
        // Nothing has been logged out at this point, so loggedOut is plainly false.
        emit signalDeviceSyncEnded(false, false);
        return;
    }
    bool ok = false;
    const QByteArray devicePayload = serialized(keysEnvelope, &ok);
    if (!ok) {
        fail(QString());
        return;
    }
    // Set before anything is started, because push() can fail synchronously and fail() then has to
    // be the one that clears it.
    m_pushing = true;
    if (!acceptBackup) {
        push(devicePayload, QByteArray());
        return;
    }
    emit signalDeviceSyncProgress(tr("Device Synchronization Started"),
                                  tr("Processing Device Backup.") + QLatin1Char('\n') + tr("Please Wait."));
    // The result is kept until the hand-over ends, so that signalDeviceSyncEnded can tell the
    // controller whether a new login is due.
    m_loggedOut = ZemvoRuntime::logoutSwitchboard(true);
    auto *job = new ZemvoDatabaseBackupContext(true, m_keys.get(), m_keys->publicKey(), 0);
    // The payload is captured by value because this function has returned by the time the job
    // completes; the queued connection brings the answer back to this object's thread.
    connect(
        job, &ZemvoDatabaseBackupContext::signalRequestCompleted, this,
        [this, devicePayload](ZemvoDatabaseBackupContext *done) { backupDone(done, devicePayload); },
        Qt::QueuedConnection);
    // A job that was not accepted still belongs to this function, so it is deleted here and fail()
    // ends the hand-over.
    if (!ZemvoRuntime::makeDatabaseRequest(job, false)) {
        delete job;
        fail(tr("The device backup could not be started."));
    }
}

void ZemvoOIDCWorkFlow::backupDone(ZemvoDatabaseBackupContext *job, const QByteArray &devicePayload)
{
    // The job is released on every return path, yet stays readable until then: the result text and
    // the transfer are still used below.
    const auto release = qScopeGuard([job] { job->deleteLater(); });
    if (job->result != 1) {
        fail(job->resultText);
        return;
    }
    job->stats.logReport();
    bool ok = false;
    const QByteArray messagePayload = serialized(*job->transfer, &ok);
    if (!ok) {
        fail(QString());
        return;
    }
    push(devicePayload, messagePayload);
}

void ZemvoOIDCWorkFlow::push(const QByteArray &devicePayload, const QByteArray &messagePayload)
{
    auto *context = new ZemvoPushNewDeviceContext(devicePayload, messagePayload);
    connect(context, &ZemvoPushNewDeviceContext::signalRequestCompleted, this, &ZemvoOIDCWorkFlow::pushDone,
            Qt::QueuedConnection);
    // As with the backup job, a refused request is deleted here; an accepted one is released in
    // pushDone().
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        fail(tr("The device information could not be sent."));
    }
}

void ZemvoOIDCWorkFlow::pushDone(ZemvoPushNewDeviceContext *context)
{
    const auto release = qScopeGuard([context] { context->deleteLater(); });
    // Both values have to be good: a result of 1 with an apiStatus of 5, say, is still a failure.
    if (context->result != 1 || context->apiStatus != 0) {
        fail(context->resultText.isEmpty() ? QString() : context->resultText);
        return;
    }
    qCInfo(lcSignIn).noquote() << "DEVICE AUTH: the new device was sent its keys.";
    // The state is cleared before the signal, so a slot called directly can start the next
    // hand-over. The exchange reports a logout once and resets the flag for the next hand-over.
    m_pushing = false;
    m_keys.reset();
    emit signalDeviceSyncEnded(true, std::exchange(m_loggedOut, false));
}

// An empty text: an envelope that could not be written or sent, told with
// the edition's text for a device that was not added.
void ZemvoOIDCWorkFlow::fail(const QString &text)
{
    const QString shown = text.isEmpty()
                              ? copyText(QStringLiteral("newDeviceNotAdded"),
                                         tr("Your new device was not added to your Zemvo account. Please try again."))
                              : text;
    qCWarning(lcSignIn).noquote() << "DEVICE AUTH: the hand-over failed, " + shown;
    m_pushing = false;
    m_keys.reset();
    emit signalDeviceSyncError(errorTitle(), shown);
    emit signalDeviceSyncEnded(false, std::exchange(m_loggedOut, false));
}
