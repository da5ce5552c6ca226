/*
 * Takes one link attempt through its states: start() opens a session and shows its code,
 * sessionDone() collects the root keys and the backup, addDevice() asks the server to add this
 * computer, and deviceAdded() emits signalLinked. The receiver can then fetch the backup with
 * takeBackup() and reports with signInEnded(), which returns the link to Idle. m_session marks the
 * current attempt, so the late completion of an abandoned session is dropped. Completions arrive
 * through queued connections.
 */
#include "NewDeviceLink.h"

#include "ATORegistrationHelper.h"
#include "DeviceLinkKeys.h"
#include "SignInLog.h"
#include "ZemvoAddDeviceContext.h"
#include "ZemvoAppContext.h"
#include "ZemvoRegistrationContext.h"
#include "ZemvoRegistrationDevice.h"
#include "ZemvoRegistrationECKey.h"
#include "ZemvoRequestNewDeviceContext.h"
#include "ZemvoRuntime.h"

#include <QRandomGenerator>
#include <QScopeGuard>

#include <utility>

using ZemvoCore::ZemvoRuntime;

namespace {

// Adds up the messages of conversations and rooms for the status text: two conversations with 4
// and 6 messages and a room with 5 give 15, and an empty backup gives 0.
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

NewDeviceLink::NewDeviceLink(QString clientVersion, QObject *parent)
    : QObject(parent)
    , m_clientVersion(std::move(clientVersion))
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &NewDeviceLink::waitExpired);
}

NewDeviceLink::~NewDeviceLink()
{
    abortSession();
}

void NewDeviceLink::setWaitLimit(std::chrono::milliseconds limit)
{
    m_waitLimit = limit;
    if (m_wait.isActive())
        m_wait.start(m_waitLimit);
}

QString NewDeviceLink::spacedCode() const
{
    return ATORegistrationHelper::spacedCode(m_code);
}

QString NewDeviceLink::statusText() const
{
    switch (m_state) {
    case Waiting:
        return tr("On your other device, approve this computer when it shows the same code.");
    case Receiving:
        return tr("Approved. Receiving your conversations and messages...");
    case Adding:
        return tr("Adding this computer to your account...");
    case SigningIn:
        return m_hasBackup ? tr("Restoring %1 conversations and %2 messages...").arg(m_conversations).arg(m_messages)
                           : tr("Signing in...");
    // Idle and Failed have no status line; a failure is told through errorText().
    default:
        return QString();
    }
}

void NewDeviceLink::setState(State state)
{
    // changed() notifies for the code, the texts and the user as well as the state, and is emitted
    // even when the state stays the same. Callers therefore set those fields before they call
    // this, or the screens would read the old values.
    m_state = state;
    emit changed();
}

void NewDeviceLink::start(const QString &user)
{
    const QString name = user.trimmed();
    // A second start is ignored while a link is under way. Idle, SigningIn and Failed let one
    // through, which is why the backup, counts and error of an earlier attempt are cleared below.
    if (m_state == Waiting || m_state == Receiving || m_state == Adding || name.isEmpty())
        return;
    abortSession();
    m_backup.Clear();
    m_hasBackup = false;
    m_conversations = m_messages = 0;
    m_error.clear();
    m_user = name;
    m_keys = std::make_shared<DeviceLinkKeys>(name);
    // The transaction names this attempt to the server: the addition is
    // accepted only for the transaction whose session took a hand-over.
    const qint64 transaction = qint64(QRandomGenerator::system()->generate64() >> 1) | 1;
    // The transaction is a positive odd number: the shift clears the sign bit and the or sets the
    // lowest bit. A random 8 becomes 4 and then 5, and a random 0 gives 1, so zero cannot occur.
    auto *session = new ZemvoRequestNewDeviceContext(name, transaction, m_clientVersion, m_keys.get());
    session->maxReconnects = kReconnects;
    // The keys live until the session is gone, whichever way it ends.
    connect(session, &QObject::destroyed, this, [keys = m_keys] { Q_UNUSED(keys); }, Qt::QueuedConnection);
    // The session is compared as well as the state: a queued signal of an earlier session can
    // arrive after a new start() and must not move the new attempt to Receiving.
    connect(session, &ZemvoRequestNewDeviceContext::signalDeviceSyncStarted, this,
            [this, session] {
                if (session == m_session && m_state == Waiting)
                    setState(Receiving);
            },
            Qt::QueuedConnection);
    connect(session, &ZemvoRequestNewDeviceContext::signalRequestCompleted, this, &NewDeviceLink::sessionDone,
            Qt::QueuedConnection);
    m_session = session;
    m_code = m_keys->codeText();
    if (!ZemvoRuntime::makeRequest(session, false, 0)) {
        m_session = nullptr;
        delete session;
        m_code.clear();
        fail(tr("The link to your other device could not be started."));
        return;
    }
    qCInfo(lcSignIn).noquote() << "DEVICE LINK: waiting for a device of the account to approve this one.";
    m_wait.start(m_waitLimit);
    setState(Waiting);
}

void NewDeviceLink::cancel()
{
    // Adding and SigningIn cannot be cancelled here, because the session has already handed over
    // its keys by then. From Failed this clears the error and returns to Idle.
    if (m_state != Waiting && m_state != Receiving && m_state != Failed)
        return;
    m_wait.stop();
    abortSession();
    m_code.clear();
    m_error.clear();
    setState(Idle);
}

void NewDeviceLink::abortSession()
{
    if (!m_session)
        return;
    // The session lives on the task worker: it closes its socket and goes
    // there, completing no more.
    QMetaObject::invokeMethod(m_session.data(), "slotAbortSession", Qt::QueuedConnection, Q_ARG(bool, true));
    // Cleared at once, so that a completion still queued from this session no longer matches in
    // sessionDone() and leads just to its deletion.
    m_session = nullptr;
}

void NewDeviceLink::fail(const QString &text)
{
    m_wait.stop();
    m_error = text;
    qCWarning(lcSignIn).noquote() << "DEVICE LINK: " + text;
    setState(Failed);
}

// No approval came in time. A refusal on the other device says nothing to
// this one, so it ends here too.
void NewDeviceLink::waitExpired()
{
    // The timer is not stopped when the approval comes, so it may run out during Receiving. That
    // is ignored: the limit is for the approval, not for the transfer.
    if (m_state != Waiting)
        return;
    abortSession();
    m_code.clear();
    fail(tr("This computer was not approved in time: your other device refused it or did not answer. "
            "Try again to show a new code."));
}

// The session ended: with the root keys this computer adds itself, keeping
// the backup for the sign-in; without them the link failed.
void NewDeviceLink::sessionDone(ZemvoRequestNewDeviceContext *session)
{
    // The guard also releases an abandoned session, which returns just below. deleteLater() waits
    // for the event loop, so addDevice() can still read from the session.
    const auto release = qScopeGuard([session] { session->deleteLater(); });
    if (session != m_session)
        return;
    m_session = nullptr;
    m_wait.stop();
    m_code.clear();
    if (session->result != 1 || session->apiStatus != 0) {
        fail(session->resultText.isEmpty()
                 ? tr("The device information could not be retrieved from your other device.")
                 : tr("The device information could not be retrieved from your other device. Error = %1")
                       .arg(session->resultText));
        return;
    }
    // A session may report success and still hold no root keys; the reason is then taken from the
    // status of m_keys.
    if (!session->rootKeys) {
        fail(tr("The keys from your other device could not be opened. Error = %1")
                 .arg(DeviceLinkKeys::statusText(m_keys->status())));
        return;
    }
    if (session->backupReceived()) {
        m_backup = session->backup();
        m_hasBackup = true;
        // Rooms count as conversations in the status text: 3 convos and 2 rooms are shown as 5.
        m_conversations = m_backup.convobackup().convos_size() + m_backup.convobackup().rooms_size();
        m_messages = messageCount(m_backup.convobackup());
    }
    addDevice(session);
}

// This computer's device keys are made from the account's root keys, and
// the server learns it as a device of the user for the link's transaction.
void NewDeviceLink::addDevice(ZemvoRequestNewDeviceContext *session)
{
    setState(Adding);
    auto *registration = new ZemvoRegistrationContext(m_user, QString(), this);
    // release() takes the keys out of the session, which is deleted soon after this method
    // returns, while the registration is needed until the addition has ended.
    registration->rootKeys = session->rootKeys.release();
    if (!registration->createDeviceRecord(ZemvoAppContext::getDeviceIdentifier(), QByteArray())
        || !registration->generateKeys(true)) {
        registration->deleteLater();
        fail(tr("The keys of this computer could not be made."));
        return;
    }
    auto *device = new ZemvoRegistrationDevice(registration, ZemvoAppContext::getDeviceLabel());
    device->fallbackKey = new ZemvoRegistrationECKey(registration->fallbackKeyPair.get(), device);
    auto *context = new ZemvoAddDeviceContext(registration, device, m_user, session->transactionId);
    // The signal carries the context alone, so the lambda brings the registration along;
    // deviceAdded() reads its salt and then deletes it.
    connect(
        context, &ZemvoAddDeviceContext::signalRequestCompleted, this,
        [this, registration](ZemvoAddDeviceContext *added) { deviceAdded(added, registration); },
        Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        registration->deleteLater();
        fail(tr("This computer could not be added to your account."));
    }
}

// The addition left the store it created open; the sign-in that follows
// opens it from the key cache, as every later start does.
void NewDeviceLink::deviceAdded(ZemvoAddDeviceContext *added, ZemvoRegistrationContext *registration)
{
    const auto release = qScopeGuard([added, registration] {
        added->deleteLater();
        registration->deleteLater();
    });
    // The salt file is written after the server has accepted the device, since the && stops at the
    // first false. A failed write counts as a failed addition.
    const bool ok = added->apiStatus == 0 && added->result == 1
                    && ZemvoRegistrationContext::writeDeviceSaltFile(registration->deviceSalt());
    ZemvoRuntime::signOut();
    if (!ok) {
        // No sign-in follows a failed addition, so the backup has no taker and is dropped.
        m_backup.Clear();
        m_hasBackup = false;
        fail(added->resultText.isEmpty() ? tr("This computer could not be added to your account.")
                                         : tr("This computer could not be added to your account. Error = %1")
                                               .arg(added->resultText));
        return;
    }
    qCInfo(lcSignIn).noquote() << "DEVICE LINK: this computer is a device of the account now.";
    // The state is set before the signal: a directly connected receiver could call signInEnded()
    // during the emit, and that call is ignored outside SigningIn.
    setState(SigningIn);
    emit signalLinked(m_user);
}

bool NewDeviceLink::takeBackup(DeviceBackup *backup)
{
    if (!m_hasBackup)
        return false;
    // The swap leaves the caller's former contents in m_backup, and the clear drops them.
    // m_hasBackup stays set, so statusText() keeps its restoring text and counts until
    // signInEnded().
    backup->Swap(&m_backup);
    m_backup.Clear();
    return true;
}

void NewDeviceLink::signInEnded(bool ok)
{
    // A sign-in that ends in another state does not belong to a link, and must not wipe a waiting
    // code or a shown error.
    if (m_state != SigningIn)
        return;
    Q_UNUSED(ok);
    // A failed sign-in told its own error; the link itself is over.
    m_hasBackup = false;
    m_backup.Clear();
    setState(Idle);
}
