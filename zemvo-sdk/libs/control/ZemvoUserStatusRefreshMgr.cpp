/*
 * Queues user status requests and applies their answers to the user rows, the conversations'
 * member keys and a set of pending moderator actions. A request leaves through queue(); its
 * completed context enters processUserStatusResponse(), which writes the row of each answered user
 * and then decides whether the response is kept as an action. Room validations arrive separately
 * and are replayed against an unsent compose, which can raise the same kind of action. Kept
 * responses live in m_responses, which owns them, with the inactive and unverified lists pointing
 * into it; m_lock guards all three. Methods ending in Locked expect that mutex to be held, while
 * the public ones take it themselves.
 */
#include "ZemvoUserStatusRefreshMgr.h"

#include "ZemvoApp.h"
#include "ZemvoBodyContent.h"
#include "ZemvoComposeCtx.h"
#include "ZemvoControlLog.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoLogger.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoProfileJobContext.h"
#include "ZemvoRoomMembership.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserStatusResponse.h"
#include "ZemvoUserValidateUpdate.h"
#include "ZemvoRecipientNodes.h"

#include <QDebug>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

namespace {

// Request arguments: 40 marks the first refresh after sign-in, 41 the
// profile job started from an answer (it is released when it completes).
constexpr int kArgumentInitialRefresh = 40;
constexpr int kArgumentKeepJob = ZemvoProfileJobContext::ArgumentKeepJob;
// Key under which a validation context carries the vGroupID of the room it was made for.
constexpr int kArgumentVGroupID = 1;
// The trial compose of a room's validation: a text, never sent.
constexpr int kTrialMessageType = ZemvoBodyContent::MsgType_Text;
// What a compose answers for a recipient without devices.
constexpr int kNoDevices = -34;

// Gathers the conversations into a plain list, so callers can loop and reset member keys without
// handling the list's items themselves. Items that are not conversations are dropped by the cast.
QList<ZemvoConvo *> allConvos()
{
    QList<ZemvoConvo *> convos;
    for (ZemvoDBObject *item : ZemvoConvoList::instance().lockAndGetItems(true)) {
        if (auto *convo = dynamic_cast<ZemvoConvo *>(item))
            convos.append(convo);
    }
    return convos;
}

// Takes over the context whatever happens: it goes to the service, or is deleted here when there
// is no service. A caller must not touch it afterwards.
bool queue(ZemvoGetUserStatusContext *context)
{
    ZemvoTaskService *service = ZemvoTaskService::instance();
    if (!service) {
        delete context;
        return false;
    }
    return service->makeRequest(context, true, 0);
}

// The user must not be null. The ID is redacted because the result goes into log lines.
QString userIdText(ZemvoUser *user)
{
    return ZemvoLogger::redacted(user->getUserID());
}

}

ZemvoUserStatusRefreshMgr::ZemvoUserStatusRefreshMgr()
{
    // Queued connections can carry these pointer types only once they are registered. Answers are
    // applied on a worker thread, so a receiver living on another thread gets the signals queued.
    qRegisterMetaType<ZemvoCore::ZemvoUser *>("ZemvoCore::ZemvoUser*");
    qRegisterMetaType<ZemvoCore::ZemvoConvo *>("ZemvoCore::ZemvoConvo*");
}

ZemvoUserStatusRefreshMgr::~ZemvoUserStatusRefreshMgr()
{
    clearResponses();
}

// ---- requests ----

void ZemvoUserStatusRefreshMgr::slotSingleUserStatusRefreshRequest(ZemvoUser *user, bool forceKeyUpdate)
{
    if (!user)
        return;
    qCWarning(lcControl).noquote() << QStringLiteral("USER STATUS REQUEST: ") + userIdText(user)
                                          + (forceKeyUpdate ? QStringLiteral(", forcing key update") : QString());
    queue(new ZemvoGetUserStatusContext({user}, true, 0, forceKeyUpdate));
}

// The plain form of the request, for callers that do not need the key fetched again.
void ZemvoUserStatusRefreshMgr::slotSingleUserStatusRefreshRequest(ZemvoUser *user)
{
    slotSingleUserStatusRefreshRequest(user, false);
}

void ZemvoUserStatusRefreshMgr::slotSingleUserIdStatusRefreshRequest(QString userId)
{
    // An ID that matches no user queues nothing.
    if (ZemvoUser *user = ZemvoCore::getUserWithUserID(userId))
        slotSingleUserStatusRefreshRequest(user, false);
}

void ZemvoUserStatusRefreshMgr::checkConvoUsers(const QString &vGroupID)
{
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (!convo)
        return;
    if (convo->isStatusRefreshDue()) {
        // The context picks the users to ask about from the conversation, so whether anybody is
        // due is known only after it is built. With nobody due it was never queued and has to be
        // deleted here.
        auto *context = new ZemvoGetUserStatusContext(convo, 0);
        // The answer tells of the pending actions once it is applied.
        if (!context->users.isEmpty()) {
            queue(context);
            return;
        }
        delete context;
    }
    if (hasPendingUserActions(convo))
        emit signalUsersActionsPending(convo);
}

// ---- answers ----

void ZemvoUserStatusRefreshMgr::processUserStatusResponse(ZemvoGetUserStatusContext *context)
{
    if (!context)
        return;
    ZemvoConvo *convo = context->convo;
    // An answer counts only with apiStatus 0 and result 1 together. A failed request skips the
    // whole block but still reaches the pending check at the end, so actions kept earlier are
    // announced all the same.
    if (context->apiStatus == 0 && context->result == 1) {
        // Set only on success, so a failed request leaves the conversation's refresh time as it
        // was.
        if (convo)
            convo->setStatusRefreshTime(int(ZemvoCore::ZemvoMessageEnvironment::currentClockTime()));
        ZemvoUser *self = ZemvoCore::getSelfUser();
        QList<ZemvoUser *> profiles;
        bool levelChanged = false;
        // The loop takes kept responses out of context->responses, so it walks a copy of the list
        // instead of the one being changed.
        const QList<ZemvoUserStatusResponse *> answers = context->responses;
        for (ZemvoUserStatusResponse *response : answers) {
            ZemvoUser *user = response->user;
            if (!user)
                continue;
            // Collected before the check for self, so a changed profile of the signed-in user is
            // fetched too.
            if (response->hasProfileChanged)
                profiles.append(user);
            if (user == self) {
                // For the signed-in user only the security level is applied; key, activity and
                // pending actions are left alone. With a conversation the notify argument is
                // false, and one notification for that conversation follows after the loop.
                levelChanged |= user->setSecurityLevelId(response->securityLevelId, !convo, false);
                continue;
            }
            levelChanged |= applyToOtherUser(response, !convo);
            // Taken only after applyToOtherUser() returns: a key change in there reaches
            // addUnverifiedPendingAction(), which locks m_lock itself, and a QMutex is not
            // recursive, so holding it across that call would deadlock.
            QMutexLocker locker(&m_lock);
            if (retainResponseLocked(response)) {
                // Ownership moves here: the response leaves the context's list before it joins
                // m_responses. Responses that are not kept stay with the context.
                context->responses.removeOne(response);
                addResponseLocked(response);
            }
        }
        if (levelChanged && convo)
            ZemvoConvoList::instance().notifyChangedItem(convo);
        if (!profiles.isEmpty()) {
            auto *job = new ZemvoProfileJobContext(profiles, true);
            job->arguments = context->arguments;
            // The completion handler below disposes of the job, so the job is marked as kept until
            // then.
            job->arguments.insert(kArgumentKeepJob, true);
            const bool initial = context->arguments.value(kArgumentInitialRefresh).toBool();
            // The direct connection runs the handler in the thread that emits the completion. The
            // job is released with deleteLater() because it is still inside its own signal at that
            // moment.
            connect(job, &ZemvoProfileJobContext::signalJobCompleted, job,
                    [this, initial](ZemvoProfileJobContext *done) {
                        if (initial)
                            emit signalInitialLoginUserStatusRefreshComplete();
                        done->deleteLater();
                    },
                    Qt::DirectConnection);
            if (ZemvoTaskService *service = ZemvoTaskService::instance())
                service->makeJob(job, false);
            else
                delete job;
        }
    }
    // Runs with m_lock free, since hasPendingUserActions() takes it and receivers of the signal
    // may call back into this class.
    if (convo && hasPendingUserActions(convo))
        emit signalUsersActionsPending(convo);
}

// Writes one answer into the user's row. The caller must not hold m_lock and must have checked
// that response->user is set. The result tells whether the security level changed, not whether
// anything else did.
bool ZemvoUserStatusRefreshMgr::applyToOtherUser(ZemvoUserStatusResponse *response, bool notifyConvos)
{
    ZemvoUser *user = response->user;
    if (user->getNetworkId() != response->networkId)
        user->setNetworkId(response->networkId, true);
    if (response->hasKeyChanged) {
        // An empty key is logged and ignored, so the stored key survives; the remaining fields of
        // the answer are still applied.
        if (response->signingKey.isEmpty())
            qCWarning(lcControl).noquote() << QStringLiteral("ERROR: Signing key received for ") + userIdText(user)
                                                  + QStringLiteral(" is empty");
        else
            applyKeyChange(user, response->signingKey);
    }
    user->setInactive(!response->isActive, true);
    user->setNoDevices(response->hasNoDevices, true);
    user->setSuspended(response->isSuspended, true);
    user->setNotFederated(response->isNonFederated, true);
    return user->setSecurityLevelId(response->securityLevelId, notifyConvos, false);
}

// A user who had a key and now has another is to be verified again; a
// first key is only stored.
void ZemvoUserStatusRefreshMgr::applyKeyChange(ZemvoUser *user, const QByteArray &key)
{
    // Comes before the comparison, so rooms and groups holding an outdated member key are
    // corrected even when the user's own row already has the right one.
    clearIncorrectTransitiveKeysForUser(user, key);
    if (key == user->signingKey())
        return;
    // Has to be read before the new key is stored, because afterwards the row would look as if it
    // had a key in either case.
    const bool hadKey = !user->signingKey().isEmpty();
    user->setSigningKey(key, true);
    if (hadKey) {
        user->setSigningKeyChanged();
        addUnverifiedPendingAction(user);
    }
    // Sent for a first key as well as for a replaced one; an unchanged key has returned above.
    emit signalUserKeyChanged(user);
    qCWarning(lcControl).noquote() << QStringLiteral("USER SIGNING KEY CHANGED for ") + userIdText(user)
                                          + QStringLiteral("(")
                                          + ZemvoLogger::redacted(QString::fromLatin1(key.toBase64()))
                                          + QStringLiteral(")");
}

void ZemvoUserStatusRefreshMgr::clearIncorrectTransitiveKeysForUser(ZemvoUser *user, QByteArray correctKey)
{
    // No stored key equals an empty one, so going on would reset every non-empty member key of the
    // user.
    if (correctKey.isEmpty()) {
        qCWarning(lcControl, "ERROR: ZemvoKeyVerificationMgr::clearIncorrectTransitiveKeysForUser: Empty key provided");
        return;
    }
    if (!user)
        return;
    for (ZemvoConvo *convo : allConvos()) {
        if (convo->convoType != ZemvoConvo::Room && convo->convoType != ZemvoConvo::Group)
            continue;
        if (!convo->hasMember(user))
            continue;
        const auto entry = convo->getMemberSigningKeyEntry(user);
        // With correctKey K2, an entry holding K1 is reset, while an entry holding K2 or no entry
        // at all is left as it is.
        if (!entry || entry->signingKey == correctKey)
            continue;
        convo->resetMemberSigningKey(user);
        qCInfo(lcControl).noquote() << QStringLiteral("clearing key for ") + userIdText(user)
                                           + QStringLiteral(" in convo ") + ZemvoLogger::redacted(convo->getVGroupTag());
    }
}

// ---- validations of a room's members ----

void ZemvoUserStatusRefreshMgr::slotProcessValidationResponse(ZemvoUserValidateUpdate *context)
{
    if (!context)
        return;
    ZemvoConvo *room = ZemvoCore::getConvoWithVGroupID(context->getArgument(kArgumentVGroupID).toString());
    // Anything but a successful answer for a known room skips the trial, yet the context is still
    // released at the end.
    if (room && room->convoType == ZemvoConvo::Room && context->result == 1 && context->apiStatus == 0) {
        {
            ZemvoCore::ZemvoComposeCtx trial(kTrialMessageType, room, int(room->destructTime), 0);
            // The resolved users are on the node lists; the raw reply
            // records carry none.
            for (ZemvoCore::ZemvoRecipientNodes *nodes : std::as_const(context->userNodes)) {
                // A missing node list, one without a user, or one with a non-zero result code
                // takes no part in the trial.
                ZemvoUser *user = nodes ? nodes->user() : nullptr;
                if (!user || nodes->resultCode() != 0)
                    continue;
                tryValidatedMember(trial, room, user, context->resultsForUser(user->getServerIDHash()));
            }
            // The compose goes unsent: ending it wipes what it holds.
            trial.finishEncode();
        }
        // Asked after the trial has ended, because the trial is what may have added the actions.
        // For a room not moderated here this is false.
        if (hasPendingUserActions(room))
            emit signalUsersActionsPending(room);
    }
    context->deleteLater();
}

void ZemvoUserStatusRefreshMgr::tryValidatedMember(ZemvoCore::ZemvoComposeCtx &trial, ZemvoConvo *room, ZemvoUser *user,
                                                   const QList<ZemvoCore::ZemvoApp *> &devices)
{
    ZemvoUser *self = ZemvoCore::getSelfUser();
    // Compares ID hashes, not pointers. Without a signed-in user nobody counts as self.
    const bool isSelf = self && user->userIDHash == self->userIDHash;
    // A member other than self with no member key in the room has nothing to be verified against:
    // the entry is reset and the member is not offered to the trial.
    if (!isSelf && !room->hasMemberSigningKey(user)) {
        qCCritical(lcControl).noquote() << QStringLiteral("MESSAGE SEND: Member Verify Failure, ") + userIdText(user);
        room->resetMemberSigningKey(user);
        return;
    }
    if (devices.isEmpty())
        qCWarning(lcControl, "ERROR: Validator apps length is 0!");
    // Only the answer for no devices in a room moderated here goes further; any other result, or a
    // room moderated by someone else, ends the check.
    if (trial.addRecipient(user, devices) != kNoDevices || !room->masterOfRoom)
        return;
    const auto entry = room->getMemberSigningKeyEntry(user);
    // If the room and the user's row both hold K1, K1 itself no longer verifies a device, so the
    // user is marked and an action is added. If the room holds K0, the row K1 and the state is not
    // changed, neither happens. The reset below runs in both cases.
    if ((entry && entry->signingKey == user->signingKey()) || user->Verified == ZemvoUser::StateKeyChanged) {
        qCCritical(lcControl).noquote() << QStringLiteral("USER STATUS VERIFIED FAILED: ") + userIdText(user);
        user->setSigningKeyChanged();
        addUnverifiedPendingAction(user);
    }
    resetCurrentKeyInModeratedRooms(user);
}

// The rooms moderated here forget a key of the user that no longer
// verifies its devices, so their next send asks for it again. The walk
// holds the list's write lock: no room comes or goes meanwhile.
void ZemvoUserStatusRefreshMgr::resetCurrentKeyInModeratedRooms(ZemvoUser *user)
{
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (ZemvoDBObject *item : list.lockAndGetItems(false)) {
        auto *convo = dynamic_cast<ZemvoConvo *>(item);
        // Rooms that do not qualify are skipped with continue, never with a return: unlock() after
        // the loop has to be reached.
        if (!convo || convo->convoType != ZemvoConvo::Room || !convo->masterOfRoom || !convo->hasMember(user))
            continue;
        const auto entry = convo->getMemberSigningKeyEntry(user);
        // The opposite test to clearIncorrectTransitiveKeysForUser(): here the entry equal to the
        // user's current key is the one dropped, and a differing entry stays.
        if (entry && entry->signingKey == user->signingKey())
            convo->resetMemberSigningKey(user);
    }
    list.unlock();
}

// ---- pending actions ----

bool ZemvoUserStatusRefreshMgr::isMemberOfModeratedRoom(ZemvoUser *user) const
{
    // retainResponseLocked() calls this with m_lock held, so nothing in here may lock it again.
    if (!m_secureRoomManager)
        return false;
    for (ZemvoConvo *convo : allConvos()) {
        if (convo->convoType == ZemvoConvo::Room && convo->masterOfRoom && convo->hasMember(user))
            return true;
    }
    return false;
}

void ZemvoUserStatusRefreshMgr::removeUserFromSecureRooms(ZemvoUser *user)
{
    if (!user || !m_rooms)
        return;
    for (ZemvoConvo *convo : allConvos()) {
        if (convo->convoType == ZemvoConvo::Room && convo->masterOfRoom && convo->getMemberWithUserID(user->getUserID()))
            m_rooms->removeModeratedMember(convo->vGroupID, user->getServerIDHash());
    }
}

// An active user is no longer inactive; an active user whose key needs no
// action needs nothing else. Anything else is kept only for a user a room
// moderated here can act on.
bool ZemvoUserStatusRefreshMgr::retainResponseLocked(ZemvoUserStatusResponse *response)
{
    // Frees the user's old inactive entry even when the new response is then turned down, so a
    // returning user does not stay listed.
    if (response->isActive) {
        if (ZemvoUserStatusResponse *inactive = entryLocked(m_inactiveActions, response->user)) {
            m_responses.removeOne(inactive);
            m_inactiveActions.removeOne(inactive);
            m_unverifiedActions.removeOne(inactive);
            delete inactive;
        }
        // An active user with keyAccepted 1 is not kept, but an unverified entry that
        // applyKeyChange() has just added for the same user stays in place.
        if (response->keyAccepted == 1)
            return false;
    }
    return isMemberOfModeratedRoom(response->user);
}

void ZemvoUserStatusRefreshMgr::addResponseLocked(ZemvoUserStatusResponse *response)
{
    // Removing the older entry first keeps one response per user and leaves no dangling pointer in
    // the two sublists. Deleting null is harmless when there was none.
    delete takeLocked(response->user);
    m_responses.append(response);
    // Being inactive takes precedence: an inactive user whose key is not accepted either is listed
    // as inactive only.
    if (!response->isActive)
        m_inactiveActions.append(response);
    else if (response->keyAccepted == 0)
        m_unverifiedActions.append(response);
}

void ZemvoUserStatusRefreshMgr::addUnverifiedPendingAction(ZemvoUser *user)
{
    if (!user)
        return;
    // Locks here, so callers must not hold m_lock.
    QMutexLocker locker(&m_lock);
    if (ZemvoUserStatusResponse *entry = entryLocked(m_responses, user)) {
        // An entry already at 0 is not appended again, which keeps it from being listed twice. An
        // inactive user's entry that gets here with another value ends up in both sublists.
        if (entry->keyAccepted != 0) {
            entry->keyAccepted = 0;
            m_unverifiedActions.append(entry);
        }
        return;
    }
    auto *response = new ZemvoUserStatusResponse;
    response->user = user;
    response->uname = user->getServerIDHash();
    response->networkId = user->getNetworkId();
    response->isActive = !user->isInactive();
    response->keyAccepted = 0;
    response->securityLevelId = -1;
    // keyAccepted is 0 and no older entry exists, so the outcome depends only on whether a room
    // moderated here has the user as a member.
    if (retainResponseLocked(response)) {
        addResponseLocked(response);
        return;
    }
    delete response;
    qCWarning(lcControl, "ERROR: could not add unverified pending action.");
}

// Users are matched by pointer. The entry found stays in its list and keeps its owner.
ZemvoUserStatusResponse *ZemvoUserStatusRefreshMgr::entryLocked(const QList<ZemvoUserStatusResponse *> &list,
                                                                ZemvoUser *user) const
{
    for (ZemvoUserStatusResponse *response : list) {
        if (response->user == user)
            return response;
    }
    return nullptr;
}

// Removes the entry from all three lists and hands it over without deleting it; null when the user
// has none.
ZemvoUserStatusResponse *ZemvoUserStatusRefreshMgr::takeLocked(ZemvoUser *user)
{
    ZemvoUserStatusResponse *entry = entryLocked(m_responses, user);
    if (entry) {
        m_responses.removeOne(entry);
        m_inactiveActions.removeOne(entry);
        m_unverifiedActions.removeOne(entry);
    }
    return entry;
}

bool ZemvoUserStatusRefreshMgr::hasPendingUserActions(ZemvoConvo *convo)
{
    // Without a conversation the two action lists decide; with one, any response kept for a member
    // counts.
    if (!convo) {
        QMutexLocker locker(&m_lock);
        return !m_inactiveActions.isEmpty() || !m_unverifiedActions.isEmpty();
    }
    if (convo->convoType == ZemvoConvo::Room && !convo->masterOfRoom)
        return false;
    // The members are copied before the mutex is taken, so it is held just for the lookup.
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    QMutexLocker locker(&m_lock);
    for (ZemvoUser *member : members) {
        if (entryLocked(m_responses, member))
            return true;
    }
    return false;
}

bool ZemvoUserStatusRefreshMgr::hasPendingActionForUser(ZemvoUser *user)
{
    QMutexLocker locker(&m_lock);
    return entryLocked(m_responses, user) != nullptr;
}

bool ZemvoUserStatusRefreshMgr::hasUnverifiedAction(ZemvoUser *user)
{
    QMutexLocker locker(&m_lock);
    return entryLocked(m_unverifiedActions, user) != nullptr;
}

// The list returned is a copy, but its responses still belong to this manager and go away when
// they are replaced or cleared.
QList<ZemvoUserStatusResponse *> ZemvoUserStatusRefreshMgr::responsesInConvo(ZemvoConvo *convo, int actionType)
{
    QList<ZemvoUserStatusResponse *> entries;
    {
        QMutexLocker locker(&m_lock);
        if (actionType == UserInactive)
            entries = m_inactiveActions;
        else if (actionType == UserUnverified)
            entries = m_unverifiedActions;
    }
    if (!convo)
        return entries;
    QList<ZemvoUserStatusResponse *> inConvo;
    for (ZemvoUserStatusResponse *response : qAsConst(entries)) {
        if (response->user && convo->getMemberWithUserID(response->user->getUserID()))
            inConvo.append(response);
    }
    return inConvo;
}

// After this call the manager no longer knows the response, so the caller has to delete it.
ZemvoUserStatusResponse *ZemvoUserStatusRefreshMgr::removeUserResponse(ZemvoUser *user)
{
    QMutexLocker locker(&m_lock);
    return takeLocked(user);
}

// Changes the user's row only, and only for a response that reports the user inactive; the pending
// lists stay as they are.
void ZemvoUserStatusRefreshMgr::markResponseUserInactive(ZemvoUserStatusResponse *response)
{
    if (response && response->user && !response->isActive)
        response->user->setInactive(true, true);
}

void ZemvoUserStatusRefreshMgr::clearResponses()
{
    QMutexLocker locker(&m_lock);
    // Only m_responses is deleted through, because the other two lists point to the same objects
    // and would free them twice.
    qDeleteAll(m_responses);
    m_responses.clear();
    m_inactiveActions.clear();
    m_unverifiedActions.clear();
}
