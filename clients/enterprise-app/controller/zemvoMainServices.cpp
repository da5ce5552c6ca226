// The runtime's services report their states here: the push channel's
// state becomes the server-connected indicator, forced logouts and, at the
// end of a sign-in's first synchronisation, the room recovery; the message
// and file transfer services are kept in the session's running-services
// list.
#include "zemvoMain.h"

#include "DashboardData.h"
#include "ProductIdentity.h"
#include "ZemvoAppLog.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoLogger.h"
#include "ZemvoRuntime.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoSession.h"
#include "ZemvoSettings.h"
#include "ZemvoUtil.h"

using ZemvoCore::ZemvoRuntime;
using Session = ZemvoCore::ZemvoSession;

namespace {
// A room in this state gets one more request from reviewUnrecoveredRooms, which then stores
// kRecoveryRetried; since 2 no longer equals 1, the next pass logs the room without asking again.
constexpr int kRecoveryPending = 1;
constexpr int kRecoveryRetried = 2;
// One hour. Passing it adds "(EXPIRED)" to the log line and does not stop the retry.
constexpr qint64 kRecoveryExpirySeconds = 3600;

// The running-services list is keyed by these strings, so adding and removing a service must use
// the same constant.
const QString kMessageService = QStringLiteral("MessageService");
const QString kFileTransferService = QStringLiteral("FileTransferService");

// The conversations of the list, taken under its lock; what is done with
// them runs after it.
QList<ZemvoCore::ZemvoConvo *> allConvos(ZemvoConvoList *list)
{
    // The pointers are borrowed: the conversations still belong to the list, and callers must not
    // delete them.
    QList<ZemvoCore::ZemvoConvo *> convos;
    // lockAndGetItems leaves the list locked, so nothing in this loop may return early past the
    // unlock below. Objects that are not conversations fail the cast and are skipped.
    for (ZemvoDBObject *object : list->lockAndGetItems(false))
        if (auto *convo = dynamic_cast<ZemvoCore::ZemvoConvo *>(object))
            convos.append(convo);
    list->unlock();
    return convos;
}

// The room's name passes through ZemvoLogger::redacted before it reaches the log, while the id is
// written as it stands so that a room can still be traced.
QString roomLines(ZemvoCore::ZemvoConvo *convo)
{
    return QStringLiteral("\n\tROOM NAME        : ") + ZemvoLogger::redacted(convo->getVGroupTag())
           + QStringLiteral("\n\tROOM VGROUP-ID   : ") + convo->vGroupID;
}
} // namespace

// Splits the seconds by whole-number division, taking the larger units off again. For 93784: days
// 1, hours 26 - 24 = 2, minutes 1563 - 60 * 26 = 3, seconds 4 padded to two digits, giving "* 1d
// 2h 3m 04s".
QString zemvoMain::unsyncedTimeText(qint64 seconds)
{
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds / 3600 - 24 * days;
    const qint64 minutes = seconds / 60 - 60 * (seconds / 3600);
    return ZemvoUtil::tr("* %1d %2h %3m %4s")
        .arg(days)
        .arg(hours)
        .arg(minutes)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The three checks are independent, not alternatives: one report can start the room recovery and
// also complete the message synchronisation.
void zemvoMain::slotSwitchboardServiceState(ZemvoServiceState state, SBSessionStatus sessionStatus, QString text,
                                            qlonglong flowCtlSeqNum)
{
    Q_UNUSED(text);
    Q_UNUSED(flowCtlSeqNum);
    if (state == ZemvoServiceStates::LoggedIn && sessionStatus == StatusSyncEnd && !m_networkRefreshPending) {
        // The flag must be read before it is cleared below. A first sign-in asks for every room;
        // later synchronisation ends take the narrower path for rooms that still lack their state.
        if (ZemvoSettings::getFirstLogin(*m_userSettings))
            recoverAllRooms();
        else
            reviewUnrecoveredRooms();
        ZemvoSettings::setFirstLogin(*m_userSettings, false);
    }
    if (state == ZemvoServiceStates::LoggedOut)
        switchboardDisconnected(sessionStatus);
    // The message service's end of the download may not reach the
    // controller (it is wired with the window); the push channel's does.
    if (sessionStatus == StatusSyncEnd && m_appState == LOGIN_COMPLETE)
        slotOnLoginMsgSynchronizationComplete(0);
}

void zemvoMain::switchboardDisconnected(SBSessionStatus sessionStatus)
{
    // A lost connection just turns the indicator off, and a disconnect also resets the task and
    // message networks. The remaining cases can end in a forced logout.
    switch (sessionStatus) {
    case StatusConnectionLost:
        m_dashboard->slotIsServerConnected(false);
        return;
    case StatusDisconnected:
        m_dashboard->slotIsServerConnected(false);
        ZemvoRuntime::resetTaskNetwork();
        ZemvoRuntime::resetMessageNetwork();
        return;
    // Unlike the default case this one does not look at the application state: the user is logged
    // out even when the sign-in has not completed.
    case StatusValidationFailure:
        showError(tr("Server connectivity error has occurred, you are being logged out. No data loss."), QString());
        ZemvoRuntime::logoutSwitchboard(false);
        completeLogout(false, ZemvoLoginMode::LOGIN_NATIVE, QString());
        return;
    // Turns the indicator off, then shares the default handling, so a completed sign-in is logged
    // out here as well.
    case StatusUserLogout:
        m_dashboard->slotIsServerConnected(false);
        [[fallthrough]];
    default:
        // Before the sign-in is complete there is nothing to log out of, and the message would
        // disturb a login still under way.
        if (m_appState != LOGIN_COMPLETE)
            return;
        showError(tr("Switchboard currently unavailable, you are being logged out."), QString());
        ZemvoRuntime::logoutSwitchboard(false);
        completeLogout(false, ZemvoLoginMode::LOGIN_NATIVE, QString());
    }
}

void zemvoMain::slotMessageServiceState(ZemvoServiceState state, int reason)
{
    Q_UNUSED(reason);
    // The push channel is signed in from here, after the message service, and needs an active
    // session. States other than LoggedIn and LoggedOut change nothing.
    if (state == ZemvoServiceStates::LoggedIn) {
        Session::addRunningService(kMessageService);
        if (Session::activeSession())
            loginPushChannel();
    } else if (state == ZemvoServiceStates::LoggedOut) {
        Session::removeRunningService(kMessageService);
        messageServiceLoggedOut();
    }
}

void zemvoMain::slotFileTransferServiceState(ZemvoServiceState state)
{
    if (state == ZemvoServiceStates::LoggedIn)
        Session::addRunningService(kFileTransferService);
    else if (state == ZemvoServiceStates::LoggedOut)
        Session::removeRunningService(kFileTransferService);
}

// Reached from the message service's signal and, with 0, from slotSwitchboardServiceState; the
// rate is not used, so both count the same.
void zemvoMain::slotOnLoginMsgSynchronizationComplete(double messagesPerSecond)
{
    Q_UNUSED(messagesPerSecond);
    // applyLoginSuccess sets this flag and a sign-in that did not reach the server clears it, so
    // the indicator does not claim a connection after an offline unlock.
    if (m_loginSynchronisation)
        m_dashboard->slotIsServerConnected(true);
    if (m_appState == LOGIN_COMPLETE)
        enterStarted();
}

// A device new to the account asks the members of every room and group
// for its state.
void zemvoMain::recoverAllRooms()
{
    ZemvoConvoList *list = ZemvoCore::getConvoList();
    if (!list) {
        qCCritical(lcApp).noquote() << "RECOVER ROOMS : convo list not initialized.";
        return;
    }
    ZemvoCore::ZemvoSecureRoomMgr *rooms = ZemvoRuntime::getSecureRoomMgr();
    if (!rooms) {
        qCCritical(lcApp).noquote() << "RECOVER ROOMS : SECURE ROOM MANAGER not initialized.";
        return;
    }
    // Picks rooms by their id, a leading 'S' or id type 2, whereas reviewUnrecoveredRooms picks
    // them by convoType. Requests go out after allConvos has released the list's lock.
    for (ZemvoCore::ZemvoConvo *convo : allConvos(list))
        if (convo->vGroupID.startsWith(QLatin1Char('S')) || vgroupIdType(convo->vGroupID) == 2)
            rooms->sendRoomRecoveryRequest(convo, QString());
}

// A known device asks again, once, for the rooms whose state it still
// lacks.
void zemvoMain::reviewUnrecoveredRooms()
{
    ZemvoConvoList *list = ZemvoCore::getConvoList();
    if (!list) {
        qCCritical(lcApp).noquote() << "RECOVER ROOMS : convo list not initialized.";
        return;
    }
    // May be null: the unrecovered rooms are still logged then, and just the retry is skipped.
    ZemvoCore::ZemvoSecureRoomMgr *rooms = ZemvoRuntime::getSecureRoomMgr();
    const qint64 now = ZemvoGetUserStatusContext::clockNow();
    bool anyUnrecovered = false;
    for (ZemvoCore::ZemvoConvo *convo : allConvos(list)) {
        const bool room = convo->convoType == ZemvoCore::ZemvoConvo::Room || convo->convoType == ZemvoCore::ZemvoConvo::Group;
        if (!room || convo->hasRoomSyncEvents())
            continue;
        anyUnrecovered = true;
        // Both values must be in seconds, as the expiry and unsyncedTimeText expect. A timestamp
        // of 0 makes the whole clock value the unsynced time, which shows as expired.
        const qint64 unsynced = now - convo->lastRecoverTimestamp;
        qCInfo(lcApp).noquote() << QStringLiteral("UNRECOVERED ROOM:") + roomLines(convo)
                                       + QStringLiteral("\n\tLast Recover Date: ")
                                       + ZemvoUtil::dateTimeDisplayString(convo->lastRecoverTimestamp)
                                       + QStringLiteral(", Unsynced Time: ") + unsyncedTimeText(unsynced)
                                       + (unsynced > kRecoveryExpirySeconds ? QStringLiteral(" (EXPIRED)") : QString())
                                       + QStringLiteral("\n\tRecovery state   : ")
                                       + QString::number(convo->getPendingRecovery());
        if (rooms && convo->getPendingRecovery() == kRecoveryPending) {
            qCInfo(lcApp).noquote() << QStringLiteral("Retrying recovery on room:") + roomLines(convo);
            rooms->sendRoomRecoveryRequest(convo, QString());
            // Recorded after the request so that the next synchronisation end finds state 2 and
            // does not ask again.
            convo->setPendingRecovery(kRecoveryRetried, true);
        }
    }
    if (!anyUnrecovered)
        qCInfo(lcApp).noquote() << "All rooms are synched";
}
