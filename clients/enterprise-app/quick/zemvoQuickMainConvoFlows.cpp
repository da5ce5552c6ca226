// The front controller's side of the conversation flows the window starts,
// and of the changes of users it follows.
#include "zemvoQuickMain.h"

#include "ActiveConvoController.h"
#include "ConvoItem.h"
#include "UnverifiedUsersHelper.h"
#include "AnalyticsManager.h"
#include "Branding.h"
#include "DashboardData.h"
#include "ZemvoQuickLog.h"
#include "ZemvoUserStatusAction.h"

#include "EnvironmentMgr.h"
#include "ZemvoConvo.h"
#include "ZemvoLogger.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserList.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "ZemvoUserStatusResponse.h"
#include "ZemvoUserValidateUpdate.h"
#include "ZemvoUserValidationResponseAndResult.h"

namespace {

// Request arguments of a group creation.
constexpr int kArgMembers = 8;
constexpr int kArgTTL = 10;
constexpr int kArgBOR = 18;

} // namespace

bool zemvoQuickMain::queueTaskRequest(ZemvoRequestContext *context)
{
    return m_taskQueue ? m_taskQueue(context) : ZemvoCore::ZemvoRuntime::makeRequest(context, false, 0);
}

void zemvoQuickMain::setTaskQueue(RequestQueue queue)
{
    m_taskQueue = std::move(queue);
}

// A user ID that mixes Latin, Greek and Cyrillic letters can pass for
// another user's: the user is told and may block them at once (Return
// blocks, Escape ignores).
void zemvoQuickMain::slotConvoDetectSuspectUsers(QList<ZemvoCore::ZemvoUser *> users)
{
    QStringList ids;
    for (ZemvoCore::ZemvoUser *user : users) {
        if (user)
            ids << user->getUserID();
    }
    if (ids.isEmpty())
        return;
    m_analytics->addEvent(QStringLiteral("suspected homograph attack"));
    const EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment || !environment->showHomographWarning())
        return;
    const QString support = m_branding->property("links_supportURL").toString();
    // The box shows markup; the user names are chosen by their owners.
    const QString text =
        ids.size() == 1
            ? tr("%1 has been flagged for potential spoofing by using mixed encoded characters in their username. "
                 "We recommend you verify this user before engaging in sensitive communication, or block them. "
                 "Learn more about <a href=\"%2\">Homograph Attacks</a>")
                  .arg(ids.first().toHtmlEscaped(), support.toHtmlEscaped())
            : tr("%1 have been flagged for potential spoofing by using mixed encoded characters in their usernames. "
                 "We recommend you verify these users before engaging in sensitive communication, or block them. "
                 "Learn more about <a href=\"%2\">Homograph Attacks</a>")
                  .arg(ids.join(QStringLiteral(", ")).toHtmlEscaped(), support.toHtmlEscaped());
    // The answer may come after a sign-out: the users are found again.
    showMarkupMessageBox(text, tr("Warning"), {tr("OK"), tr("BLOCK")}, [ids](int answer) {
        if (answer == 0) {
            qCDebug(lcQuick).noquote() << "IGNORE SUSPECT USERS: " + ids.join(QStringLiteral(", "));
            return;
        }
        qCDebug(lcQuick).noquote() << "BLOCK SUSPECT USERS: " + ids.join(QStringLiteral(", "));
        for (const QString &id : ids) {
            if (ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithUserID(id))
                user->setBlocked(true);
        }
    });
}

QString zemvoQuickMain::userValidationErrors(const ZemvoUserValidateUpdate *context)
{
    QString upgrades;
    QString errors;
    for (const ZemvoUserValidationResponseAndResult *result : context->results) {
        const int code = result ? result->response.value(QStringLiteral("ret_code")).toInt() : 0;
        if (code == 0)
            continue;
        const QString id = result->user ? result->user->getUserID() : result->searchedId;
        qCDebug(lcQuick).noquote() << QStringLiteral("Error adding user: errorcode=%1, user=%2")
                                          .arg(code)
                                          .arg(ZemvoLogger::redacted(id));
        (code == 51 ? upgrades : errors) += id + QLatin1Char('\n');
    }
    QString text;
    if (!upgrades.isEmpty())
        text += tr("The following users need to upgrade their Zemvo Me app for you to communicate with them:")
                + QLatin1Char('\n') + upgrades;
    if (!errors.isEmpty())
        text += tr("Error verifying the following users:") + QLatin1Char('\n') + errors;
    return text;
}

void zemvoQuickMain::slotCreationFailure(QString msg)
{
    qCDebug(lcQuick).noquote() << msg;
    showMessageBox(msg, QString());
    invokeMainWindow("createConvoCreateFailed");
}

void zemvoQuickMain::slotEditConvoFailure(QString msg)
{
    if (!msg.isEmpty()) {
        qCDebug(lcQuick).noquote() << msg;
        showMessageBox(msg, QString());
    }
    invokeMainWindow("editConvoEditFailed");
}

// A group with exactly these members opens again instead of a second one;
// a new one needs its members validated first.
void zemvoQuickMain::slotCreateGroupConvo(QString members, int destructionTime, int burnOnRead)
{
    const QStringList hashes = members.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (hashes.isEmpty()) {
        slotCreationFailure(tr("Error creating conversation"));
        return;
    }
    QList<ZemvoCore::ZemvoUser *> users;
    for (const QString &hash : hashes) {
        ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(hash);
        if (!user) {
            slotCreationFailure(tr("Error finding user record for %1").arg(hash));
            return;
        }
        users << user;
    }
    const QString existing = ZemvoCore::ZemvoConvo::findGroupConvoWithMembers(users);
    if (!existing.isEmpty()) {
        m_convoActivator->activateConvo(existing, true);
        invokeMainWindow("createConvoCreateSucceeded");
        return;
    }
    QList<ZemvoCore::ZemvoUser *> distinct;
    for (ZemvoCore::ZemvoUser *user : users) {
        if (!distinct.contains(user))
            distinct << user;
    }
    auto *validation = new ZemvoUserValidateUpdate(distinct, false, true, 0);
    validation->setArgument(kArgTTL, destructionTime);
    validation->setArgument(kArgBOR, burnOnRead);
    validation->setArgument(kArgMembers, members);
    connect(validation, &ZemvoUserValidateUpdate::signalRequestCompleted, this,
            &zemvoQuickMain::slotCreateGroupConvoUserCheckComplete);
    if (!queueTaskRequest(validation)) {
        delete validation;
        slotCreationFailure(tr("Error verifying users!"));
    }
}

void zemvoQuickMain::slotCreateGroupConvoUserCheckComplete(ZemvoUserValidateUpdate *context)
{
    if (!context || context->apiStatus != 0 || context->result != 1) {
        if (context)
            context->deleteLater();
        slotCreationFailure(tr("Error verifying users!"));
        return;
    }
    context->deleteLater();
    const QString errors = userValidationErrors(context);
    if (!errors.isEmpty()) {
        slotCreationFailure(errors);
        return;
    }
    createValidatedGroup(context->getArgument(kArgMembers).toString(), context->getArgument(kArgTTL).toInt(),
                         context->getArgument(kArgBOR).toInt());
}

void zemvoQuickMain::slotBeginCreateRoom()
{
    m_convoActivator->deactivateAllConvos();
}

void zemvoQuickMain::slotBeginCreateConvo()
{
    m_convoActivator->deactivateAllConvos();
}

// One-to-one conversations keep their expiry here, rooms and groups change
// it for all their members; a burn-on-read longer than the new time-to-live
// is lowered with it.
void zemvoQuickMain::slotChangeTTL(QString vgroupID, int destructionTime)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vgroupID);
    if (!convo)
        return;
    if (convo->convoType != ZemvoCore::ZemvoConvo::OneToOne) {
        if (int(convo->destructTime) != destructionTime)
            editRoomExpiry(convo, destructionTime, convo->bor);
        return;
    }
    const int before = convo->destructTime;
    if (!convo->setDestructTime(quint32(qMax(0, destructionTime))))
        return;
    if (convo->destructTime < convo->bor) {
        convo->bor = convo->destructTime;
        convo->saveAndNotifyChanged();
    }
    if (convo->destructTime != before)
        m_convoActivator->refreshConvoProperties();
}

void zemvoQuickMain::slotChangeBOR(QString vgroupID, int selectedBOR)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vgroupID);
    if (!convo)
        return;
    if (convo->convoType != ZemvoCore::ZemvoConvo::OneToOne) {
        if (convo->bor != selectedBOR)
            editRoomExpiry(convo, int(convo->destructTime), selectedBOR);
        return;
    }
    if (convo->bor != selectedBOR) {
        convo->bor = selectedBOR;
        convo->saveAndNotifyChanged();
    }
    m_convoActivator->refreshConvoProperties();
}

void zemvoQuickMain::slotSetConvoNotification(QString vgroupID, bool meOnly)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vgroupID);
    if (!convo)
        return;
    convo->setNotifyMe(meOnly);
    m_convoActivator->refreshConvoProperties();
}

// Only the conversation on screen changes the window: it goes to the
// landing page, with a word when someone else deleted the room or removed
// the user from it.
void zemvoQuickMain::slotConvoDeleted(ZemvoCore::ZemvoConvo *convo, bool isActiveConvo)
{
    if (!convo || !isActiveConvo)
        return;
    switch (convo->deleteReason) {
    case ZemvoCore::ZemvoConvo::OneToOneDeleted:
    case ZemvoCore::ZemvoConvo::LeftRoom:
        m_convoActivator->activateLandingPage();
        break;
    case ZemvoCore::ZemvoConvo::RoomDeleted:
        m_convoActivator->activateLandingPage();
        if (!convo->deletedLocally)
            showMessageBox(tr("This room has been deleted"), QString());
        break;
    case ZemvoCore::ZemvoConvo::RemovedFromRoom:
        m_convoActivator->activateLandingPage();
        showMessageBox(tr("You've been removed from this room"), QString());
        break;
    default:
        break;
    }
}

// A conversation made on this device opens; one left with a single
// moderator gets the warning that nobody else can manage it.
void zemvoQuickMain::onNewLocalConvoAdded(const QString &vgroupID)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vgroupID);
    if (convo && convo->membership().moderatorSnapshot().size() == 1 && !convo->membership().memberSnapshot().isEmpty()) {
        qCDebug(lcQuick) << "convoModelMgr show single mod warning";
        emit m_convoActivator->showSingleModeratorWarning();
    }
    m_convoActivator->activateConvo(vgroupID, true);
}

// The own names and picture follow the user's row.
void zemvoQuickMain::slotUserChanged(ZemvoCore::ZemvoUser *user)
{
    if (!user || user != ZemvoCore::getSelfUser() || !m_dashboard)
        return;
    publishProfilePicture();
    const QString first = user->firstName.trimmed();
    const QString last = user->lastName.trimmed();
    const QString display = user->getDisplayName(true);
    if (m_dashboard->myFirstName() != first)
        m_dashboard->setMyFirstName(first);
    if (m_dashboard->myLastName() != last)
        m_dashboard->setMyLastName(last);
    if (m_dashboard->myDisplayName() != display)
        m_dashboard->setMyDisplayName(display);
}

void zemvoQuickMain::slotStateKeyMismatch(bool isLocalOperation)
{
    Q_UNUSED(isLocalOperation)
    qCDebug(lcQuick) << "COUNTLY: reporting room state key mismatch";
    m_analytics->addEvent(QStringLiteral("Room State Key Mismatch"));
}

void zemvoQuickMain::setUserStatusRefreshMgr(ZemvoUserStatusRefreshMgr *manager)
{
    m_userStatus = manager;
    m_convoActivator->setUserStatusRefreshMgr(manager);
    m_unverifiedUsers->setUserStatusRefreshMgr(manager);
}

// A room lists its members only once it has room-sync events; a room
// lists them as its moderator sees them.
void zemvoQuickMain::checkForUnverified()
{
    const QPointer<ConvoItem> current = m_convoActivator->currentItem();
    ZemvoCore::ZemvoConvo *convo = current ? current->getConvo() : nullptr;
    if (!convo)
        return;
    const bool room = convo->convoType == ZemvoCore::ZemvoConvo::Room;
    if (room && !convo->hasRoomSyncEvents())
        return;
    m_unverifiedUsers->setConvo(convo, convo->membership().memberSnapshot(), room ? convo->masterOfRoom : true);
}

void zemvoQuickMain::slotUsersActionsPending(ZemvoCore::ZemvoConvo *convo)
{
    const QPointer<ConvoItem> current = m_convoActivator->currentItem();
    if (convo && current && current->getConvo() == convo)
        checkForUnverified();
}

void zemvoQuickMain::slotUserKeyChanged(ZemvoCore::ZemvoUser *user)
{
    const QPointer<ConvoItem> current = m_convoActivator->currentItem();
    ZemvoCore::ZemvoConvo *convo = current ? current->getConvo() : nullptr;
    if (user && convo && convo->hasMember(user))
        checkForUnverified();
}

// The users of the conversation whose state asks something of the user
// (inactive, to verify again, moved to another network), for the window's
// manage-users list.
void zemvoQuickMain::slotUsersActionsRefresh(const QString &vgroupId)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vgroupId);
    if (!m_userStatus || !m_dashboard || !convo || !m_userStatus->hasPendingUserActions(convo))
        return;
    for (int type : {int(ZemvoUserStatusAction::USER_INACTIVE), int(ZemvoUserStatusAction::USER_UNVERIFIED),
                     int(ZemvoUserStatusAction::USER_NETWORK_CHANGE)}) {
        for (ZemvoUserStatusResponse *response : m_userStatus->responsesInConvo(convo, type)) {
            ZemvoCore::ZemvoUser *user = response ? response->user : nullptr;
            if (!user)
                continue;
            const QString hash = type == ZemvoUserStatusAction::USER_UNVERIFIED ? user->userIDHash : response->uname;
            emit m_dashboard->userActionAdded(type, hash, user->getUserID(), user->getDisplayName(true));
        }
    }
}

// The window's remove of a member with a pending action: the user leaves
// every room the user moderates and is marked inactive. The window is told
// either way; without such an action nothing else happens.
void zemvoQuickMain::slotUsersActionsRemove(const QString &userHashId, int actionType)
{
    ZemvoCore::ZemvoUser *user = dynamic_cast<ZemvoCore::ZemvoUser *>(ZemvoUserList::instance().getItem(userHashId));
    if (!user)
        user = ZemvoCore::getUserWithServerIDHash(userHashId);
    ZemvoUserStatusRefreshMgr *manager = m_userStatus.data();
    ZemvoUserStatusResponse *response = manager && user ? manager->removeUserResponse(user) : nullptr;
    if (response) {
        manager->removeUserFromSecureRooms(user);
        ZemvoUserStatusRefreshMgr::markResponseUserInactive(response);
        response->deleteLater();
    }
    if (m_dashboard)
        emit m_dashboard->userActionRemoved(actionType, userHashId, user ? user->getUserID() : QString(),
                                            response != nullptr);
}
