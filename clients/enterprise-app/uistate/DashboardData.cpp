/*
 * Implements the state object behind the dashboard screens: setters store a value and announce it,
 * and QML reads it back through the properties. Two parts do more than store. The device scan runs
 * on a worker thread and hands its result to setDevices() through a future watcher. The connection
 * notice is worked out by updateConnectionNotice() from the login state, the connection state and
 * a memory of an earlier loss, and a single-shot timer takes the "connected again" text away.
 */
#include "DashboardData.h"

#include "ChangeNotify.h"
#include "UiStateLog.h"

#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserStatusRefreshMgr.h"

#include <QAudioDeviceInfo>
#include <QCameraInfo>
#include <QDate>
#include <QLocale>
#include <QtConcurrent>

namespace {

// The order of the parts is fixed, while the month name follows the default locale: 5 March 2024
// reads "March 5, 2024" in English.
QString dateText(const QDate &date)
{
    return QLocale().toString(date, QStringLiteral("MMMM d, yyyy"));
}

} // namespace

// Runs on a worker thread, so it is static and touches no member; the result travels back by
// value. The loops don't stop at the first hit, because each device found is also logged.
DashboardData::Devices DashboardData::findDevices()
{
    Devices found;
    for (const QCameraInfo &camera : QCameraInfo::availableCameras()) {
        qCInfo(lcUiState).noquote() << "DASHBOARD: Found camera device: " + camera.description();
        found.camera = true;
    }
    for (const QAudioDeviceInfo &input : QAudioDeviceInfo::availableDevices(QAudio::AudioInput)) {
        qCInfo(lcUiState).noquote() << "DASHBOARD: Found audio input device: " + input.deviceName();
        found.microphone = true;
    }
    return found;
}

// The device scan asks the sound system and the camera plugins, which takes
// a noticeable part of the start; it runs on a worker, and the two flags
// follow (with their change signals) when it is done.
DashboardData::DashboardData(QObject *parent) : QObject(parent)
{
    qCDebug(lcUiState) << "DASHBOARD: created DashboardData";
    // Both flags start as false, so a reader sees no camera and no microphone until the scan has
    // finished.
    init(Devices());
    // Connected before setFuture(), so that a scan that ends quickly can't finish unnoticed. The
    // watcher reports through this object's event loop, so the flags change on its own thread.
    connect(&m_deviceScan, &QFutureWatcher<Devices>::finished, this,
            [this] { setDevices(m_deviceScan.result()); });
    m_deviceScan.setFuture(QtConcurrent::run(&DashboardData::findDevices));
}

DashboardData::~DashboardData()
{
    // Blocks until a running scan is over, so that it doesn't outlive this object. When the
    // devices were passed in, no scan was started and this returns at once.
    m_deviceScan.waitForFinished();
}

void DashboardData::setDevices(const Devices &devices)
{
    storeAndNotify(this, m_cameraExists, devices.camera, &DashboardData::cameraExistsChanged);
    storeAndNotify(this, m_microphoneExists, devices.microphone, &DashboardData::microphoneExistsChanged);
}

// Starts no scan, so the flags keep the values given here for the life of the object.
DashboardData::DashboardData(const Devices &devices, QObject *parent) : QObject(parent)
{
    qCDebug(lcUiState) << "DASHBOARD: created DashboardData";
    init(devices);
}

void DashboardData::init(const Devices &devices)
{
    // Assigned directly, without signals: this runs inside the constructor, before anyone can have
    // connected.
    m_cameraExists = devices.camera;
    m_microphoneExists = devices.microphone;
    setDates(QDate::currentDate());
    m_restoredNoticeTimer.setSingleShot(true);
    m_restoredNoticeTimer.setInterval(4000);
    // The timer only clears the notice. updateConnectionNotice() must therefore stop it whenever
    // another state takes over.
    connect(&m_restoredNoticeTimer, &QTimer::timeout, this, [this]() { setConnectionNotice(QString(), false); });
}

void DashboardData::setIsServerConnected(bool v)
{
    storeAndNotify(this, m_isServerConnected, v, &DashboardData::isServerConnectedChanged);
    updateConnectionNotice();
}

// Only a signed-in window shows the bar; a connection that comes back after
// it was lost says so, briefly.
void DashboardData::updateConnectionNotice()
{
    // Signing out also forgets the loss, so a connection that returns while signed out isn't
    // announced at the next sign-in.
    if (!m_loginCompleted) {
        m_connectionLost = false;
        m_restoredNoticeTimer.stop();
        setConnectionNotice(QString(), false);
    } else if (!m_isServerConnected) {
        m_connectionLost = true;
        // A timeout still pending from an earlier "Connected again." would otherwise wipe the
        // outage text while the server is still away.
        m_restoredNoticeTimer.stop();
        setConnectionNotice(tr("The server cannot be reached. Trying again\u2026"), false);
    } else if (m_connectionLost) {
        m_connectionLost = false;
        setConnectionNotice(tr("Connected again."), true);
        m_restoredNoticeTimer.start();
    }
}

void DashboardData::setConnectionNotice(const QString &text, bool restored)
{
    if (text == m_connectionNotice && restored == m_connectionRestored)
        return;
    // Text and flag are both set before the one signal they share, so a reader never sees the new
    // text with the old colour of flag.
    m_connectionNotice = text;
    m_connectionRestored = restored;
    emit connectionNoticeChanged();
}

// Emits on every call, so two operations that end with the same text are both announced.
void DashboardData::reportLogsOperation(const QString &text)
{
    m_logsOperationText = text;
    emit logsOperationComplete();
}

void DashboardData::setMyUserId(const QString &v) { storeAndNotify(this, m_myUserId, v, &DashboardData::myUserIdChanged); }
void DashboardData::setLoginAnimation(bool v) { storeAndNotify(this, m_loginAnimation, v, &DashboardData::loginAnimationChanged); }
void DashboardData::setRestCallAnimation(bool v) { storeAndNotify(this, m_restCallAnimation, v, &DashboardData::restCallAnimationChanged); }
void DashboardData::setLegacyUserMigrating(bool v) { storeAndNotify(this, m_legacyUserMigrating, v, &DashboardData::loginLegacyMigrationChanged); }
// The value is stored first because updateConnectionNotice() reads it. Signing in while the server
// is away shows the notice at once; signing out removes it.
void DashboardData::setLoginCompleted(bool v)
{
    storeAndNotify(this, m_loginCompleted, v, &DashboardData::loginCompletedChanged);
    updateConnectionNotice();
}
void DashboardData::setBrandedProdName(const QString &v) { storeAndNotify(this, m_brandedProdName, v, &DashboardData::brandedProdNameChanged); }
void DashboardData::setMyFirstName(const QString &v) { storeAndNotify(this, m_myFirstName, v, &DashboardData::myFirstNameChanged); }
void DashboardData::setMyLastName(const QString &v) { storeAndNotify(this, m_myLastName, v, &DashboardData::myLastNameChanged); }
void DashboardData::setMyDisplayName(const QString &v) { storeAndNotify(this, m_myDisplayName, v, &DashboardData::myDisplayNameChanged); }
void DashboardData::setVersion(const QString &v) { storeAndNotify(this, m_version, v, &DashboardData::versionChanged); }
void DashboardData::setProfilePic(const QString &v) { storeAndNotify(this, m_profilePic, v, &DashboardData::profilePicChanged); }
void DashboardData::setJoinedNetworkName(const QString &v) { storeAndNotify(this, m_joinedNetworkName, v, &DashboardData::joinedNetworkNameChanged); }
void DashboardData::setJoinedNetworkAdmin(const QString &v) { storeAndNotify(this, m_joinedNetworkAdmin, v, &DashboardData::joinedNetworkAdminChanged); }
void DashboardData::setJoinedNetworkImage(const QString &v) { storeAndNotify(this, m_joinedNetworkImage, v, &DashboardData::joinedNetworkImageChanged); }
void DashboardData::setLoginProgressTimeRemaining(const QString &v) { storeAndNotify(this, m_loginProgressTimeRemaining, v, &DashboardData::loginProgressTimeRemainingChanged); }
void DashboardData::setChangePasswordInProgress(bool v) { storeAndNotify(this, m_changePasswordInProgress, v, &DashboardData::changePasswordInProgressChanged); }
// Shares inCallChanged with the inCall property, so a handler of that signal can run when only the
// identifier has changed.
void DashboardData::setCallID(const QString &v) { storeAndNotify(this, m_callID, v, &DashboardData::inCallChanged); }
void DashboardData::setBroadCastCallHost(bool v) { storeAndNotify(this, m_broadCastCallHost, v, &DashboardData::broadCastCallHostChanged); }
void DashboardData::setShowDebugToolTips(bool v) { storeAndNotify(this, m_showDebugToolTips, v, &DashboardData::showDebugToolTipsChanged); }
void DashboardData::setCallDuration(int v) { storeAndNotify(this, m_callDuration, v, &DashboardData::callDurationChanged); }
void DashboardData::setUpdateAvailable(bool v) { storeAndNotify(this, m_updateAvailable, v, &DashboardData::updateAvailableChanged); }
void DashboardData::slotIsServerConnected(bool isConnected) { setIsServerConnected(isConnected); }

// A percentage past 100 is a full bar; storing it as 0 would show a
// finished download as not started.
void DashboardData::setLoginProgress(int value)
{
    storeAndNotify(this, m_loginProgress, qBound(-1, value, 100), &DashboardData::loginProgressChanged);
}

// A repeated value returns early and leaves the hosting flag alone. The call identifier and
// duration are not reset here.
void DashboardData::setInCall(bool value)
{
    if (m_inCall == value)
        return;
    qCInfo(lcUiState) << "[VV DD] in call" << value;
    m_inCall = value;
    // Emitted before the hosting flag is cleared, so a directly connected handler can still see
    // broadCastCallHost as true.
    emit inCallChanged();
    if (!value && m_broadCastCallHost) {
        m_broadCastCallHost = false;
        emit broadCastCallHostChanged();
    }
}

void DashboardData::setSsoError(const QString &value)
{
    m_ssoError = value;
    emit ssoErrorChanged();
}

void DashboardData::setCallShuttingDown(bool value)
{
    if (m_callShuttingDown == value)
        return;
    qCInfo(lcUiState) << "[VV DD] call shutting down" << value;
    m_callShuttingDown = value;
    emit callShuttingDownChanged();
}

// Both texts come from the one date passed in, so they can't straddle midnight. The day before is
// found by calendar: 1 March 2024 gives 29 February 2024.
void DashboardData::setDates(const QDate &today)
{
    storeAndNotify(this, m_todaysDate, dateText(today), &DashboardData::todaysDateChanged);
    storeAndNotify(this, m_yesterdaysDate, dateText(today.addDays(-1)), &DashboardData::yesterdaysDateChanged);
}

// Returns both login progress values to their initial state: -1 for no progress, and no remaining
// time.
void DashboardData::resetLoginProgress()
{
    setLoginProgress(-1);
    setLoginProgressTimeRemaining(QString());
}

// Emits even when the flag is unchanged, so handlers must cope with repeats.
void DashboardData::slotOnlineFlag(bool inOnlineFlag)
{
    m_online = inOnlineFlag;
    emit sigOnlineChanged();
}

// Gives an empty string while no session is active.
QString DashboardData::getAppID()
{
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    return session ? session->appID() : QString();
}

// An unknown user or an absent refresh manager counts as nothing pending, so false doesn't prove
// that the user was found.
bool DashboardData::hasPendingUserActions(const QString &userId)
{
    ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithUserID(userId);
    ZemvoUserStatusRefreshMgr *refresh = ZemvoCore::ZemvoRuntime::getUserStatusRefreshMgr();
    return user && refresh && refresh->hasPendingActionForUser(user);
}

// Only a result of exactly 1 is a match; any other value, and having no active session, gives
// false.
bool DashboardData::checkPassword(const QString &password)
{
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    return session && session->verifyPasswordWithActiveSession(password) == 1;
}
