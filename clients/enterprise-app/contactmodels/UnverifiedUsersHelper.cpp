/*
 * Builds its rows in setConvo() from the members handed in and from the pending responses the
 * status manager holds, and drops a row once its action is done. A change in the watched user list
 * comes through slotUserAdded(), which closes settled actions, may run setConvo() again and
 * refreshes the security code on show. Actions by user name go through a one-to-one conversation,
 * while lookups by hash use the watched list and find nobody until setUserList() has supplied one.
 * Requests finish later, so their handlers look users up again by hash instead of keeping
 * pointers.
 */
#include "UnverifiedUsersHelper.h"

#include "UnverifiedUsersHelperModelItem.h"

#include "EnvironmentMgr.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoFind.h"
#include "ZemvoKeyVerificationMgr.h"
#include "ZemvoConvoRecords.h"
#include "ZemvoConvoDirectory.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoNotifyList.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "ZemvoUserStatusResponse.h"
#include "ZemvoNotNowVerificationContext.h"
#include "ZemvoUserFingerprint.h"
#include "ZemvoUserValidateUpdate.h"

#include <QDebug>

#include <algorithm>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

UnverifiedUsersHelper::UnverifiedUsersHelper(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Only the row objects are freed here; the users they point to belong elsewhere.
UnverifiedUsersHelper::~UnverifiedUsersHelper()
{
    qDeleteAll(m_items);
}

int UnverifiedUsersHelper::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : count();
}

QVariant UnverifiedUsersHelper::data(const QModelIndex &index, int role) const
{
    return index.isValid() ? getData(index.row(), role) : QVariant();
}

QVariant UnverifiedUsersHelper::getData(int row, int role) const
{
    // Callers can pass a row number directly, without a model index, so the range is checked here;
    // a row outside it gives an invalid QVariant.
    if (row < 0 || row >= m_items.size())
        return QVariant();
    const UnverifiedUsersHelperModelItem *item = m_items.at(row);
    switch (role) {
    case UserIdRole: return item->user->getUserID();
    case UserHashRole: return item->user->userIDHash;
    case DisplayNameRole: return item->user->getDisplayName(true);
    case ActionTypeRole: return item->actionType;
    case SortKeyRole: return item->sortKey;
    default: return QVariant();
    }
}

QHash<int, QByteArray> UnverifiedUsersHelper::roleNames() const
{
    return {{UserIdRole, "uuh_UserId"},
            {UserHashRole, "uuh_UserHash"},
            {DisplayNameRole, "uuh_DisplayName"},
            {ActionTypeRole, "uuh_ActionType"},
            {SortKeyRole, "uuh_SortKeyRole"}};
}

// Counts rows, not members: someone listed both as inactive and as unverified has two rows, which
// makes count() 2 and this 1.
int UnverifiedUsersHelper::unverifiedUserCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(),
                             [](const UnverifiedUsersHelperModelItem *item) { return item->actionType == USER_UNVERIFIED; }));
}

void UnverifiedUsersHelper::setActionCount(int count)
{
    // An unchanged value emits nothing, which keeps a binding that writes the count back from
    // looping.
    if (m_actionCount == count)
        return;
    m_actionCount = count;
    emit actionCountChanged();
}

QString UnverifiedUsersHelper::vgroupId() const
{
    return m_convo ? m_convo->vGroupID : QString();
}

// The flag records that a manager was set, even a null one. After setUserStatusRefreshMgr(nullptr)
// statusManager() returns null and does not fall back to the runtime's manager, so callers have to
// check the result.
void UnverifiedUsersHelper::setUserStatusRefreshMgr(ZemvoUserStatusRefreshMgr *manager)
{
    m_statusManager = manager;
    m_statusManagerSet = true;
}

ZemvoUserStatusRefreshMgr *UnverifiedUsersHelper::statusManager() const
{
    // The pointer is a QPointer: if the manager that was set is destroyed, this gives null, not a
    // dangling pointer.
    return m_statusManagerSet ? m_statusManager.data() : ZemvoCore::ZemvoRuntime::getUserStatusRefreshMgr();
}

// Works like setUserStatusRefreshMgr(): setting null switches the manager off instead of choosing
// the runtime's.
void UnverifiedUsersHelper::setKeyVerificationMgr(ZemvoCore::ZemvoKeyVerificationMgr *manager)
{
    m_keyVerification = manager;
    m_keyVerificationSet = true;
}

ZemvoCore::ZemvoKeyVerificationMgr *UnverifiedUsersHelper::keyVerificationManager() const
{
    return m_keyVerificationSet ? m_keyVerification.data() : ZemvoCore::ZemvoRuntime::getKeyVerificationMgr();
}

// The one-to-one conversation with the user named, found or made (with the
// network's longest expiry); null, with the refusal logged, for a name the
// finder refuses.
ZemvoConvo *UnverifiedUsersHelper::oneToOneWith(const QString &username, const char *refusal) const
{
    ZemvoConvoFind finder;
    finder.createIfMissing = true;
    // Without an environment the finder keeps its own defaults for both limits; a setting that
    // does not convert to a number becomes 0.
    if (EnvironmentMgr *environment = EnvironmentMgr::instance()) {
        finder.ttl = environment->maxMessageTTL().toInt();
        finder.bor = environment->maxMessageBOR().toInt();
    }
    if (!finder.addUserName(username)) {
        qDebug().noquote() << refusal;
        return nullptr;
    }
    return finder.serviceExecute();
}

// Approves the key through the one-to-one conversation, then closes the pending action by the
// member's hash, since the status manager and the rows are keyed by user and not by conversation.
void UnverifiedUsersHelper::verifyUser(QString username)
{
    ZemvoConvo *convo = oneToOneWith(username, "error finding user to verify");
    if (!convo)
        return;
    convo->setKeyVerLastMsgType(2);
    if (ZemvoCore::ZemvoKeyVerificationMgr *manager = keyVerificationManager())
        manager->keyVerificationApprove(convo);
    // The pending action is closed only when the snapshot holds exactly one member; with none or
    // several it would be unclear whose action is done.
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    if (members.size() == 1 && members.first())
        slotUsersActionsVerify(members.first()->userIDHash);
}

void UnverifiedUsersHelper::notnowUnverifiedUser(QString username, bool manuallyUnverified)
{
    ZemvoConvo *convo = oneToOneWith(username, "error attempting to send NotNow Verification for user: ");
    if (!convo)
        return;
    // The request concerns one person, so a conversation without exactly one usable member ends
    // here, before any state is changed.
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    if (members.size() != 1 || !members.first())
        return;
    ZemvoUser *member = members.first();
    member->setUnverified();
    // From here until makeRequest() accepts it, the request belongs to this method.
    auto *request = new ZemvoNotNowVerificationContext(convo, manuallyUnverified, 0);
    request->setKeyVerificationMgr(keyVerificationManager());
    ZemvoCore::ZemvoKeyVerificationMgr::setKeyVerState(convo, 0);
    // The member and the conversation are found again on completion: either
    // may be gone by then.
    const QString memberHash = member->userIDHash;
    // Both identifiers are copied into the handler by value, so it does not depend on the two
    // objects staying alive.
    const QString vGroupID = convo->vGroupID;
    connect(request, &ZemvoNotNowVerificationContext::signalRequestCompleted, this,
            [this, memberHash, vGroupID](ZemvoNotNowVerificationContext *done) {
                // Deletion is deferred because the request is still emitting its signal; it
                // therefore stays valid for the notNowCompleted() call that follows.
                done->deleteLater();
                notNowCompleted(done, userWithHash(memberHash),
                                ZemvoCore::getConvoWithVGroupID(vGroupID));
            });
    // The deferred deletion happens only in the completion handler, so a request that was not
    // accepted is deleted here.
    if (!ZemvoCore::ZemvoRuntime::makeRequest(request, false, 0))
        delete request;
}

// Finishes a not-now request. The lookups that supply member and convo give null when either has
// gone, and then nothing is done.
void UnverifiedUsersHelper::notNowCompleted(ZemvoNotNowVerificationContext *context, ZemvoUser *member,
                                            ZemvoConvo *convo)
{
    // Only result 1 together with API status 0 counts as success; after any other outcome the
    // pending action and its row stay.
    if (context->result != 1 || context->apiStatus != 0 || !member || !convo)
        return;
    if (ZemvoUserStatusRefreshMgr *manager = statusManager()) {
        // removeUserResponse() hands the response over to the caller, who deletes it. It is
        // deleted last because marking it and removing the row both still read it.
        if (ZemvoUserStatusResponse *response = manager->removeUserResponse(member)) {
            ZemvoUserStatusRefreshMgr::markResponseUserInactive(response);
            removeItem(response->user, USER_UNVERIFIED);
            delete response;
        }
    }
    convo->setKeyVerLastMsgType(2);
    if (ZemvoCore::ZemvoKeyVerificationMgr *manager = keyVerificationManager())
        manager->readdUserToRooms(member);
}

ZemvoUser *UnverifiedUsersHelper::userWithHash(const QString &userHash) const
{
    // The list holds general database objects, so the cast gives null for an entry that is not a
    // user, just as for a missing list.
    return m_userList ? dynamic_cast<ZemvoUser *>(m_userList->getItem(userHash)) : nullptr;
}

void UnverifiedUsersHelper::getFingerPrint(QString userHash)
{
    if (userHash.isEmpty())
        return;
    showFingerPrint(userWithHash(userHash));
}

// The texts stay empty (the screen shows it is busy) until the user's keys
// are refreshed from the server.
void UnverifiedUsersHelper::showFingerPrint(ZemvoUser *user)
{
    // A hash that matched nobody arrives here as null and empties the fingerprint fields, so the
    // previous user's code does not stay on screen.
    if (!user) {
        clearFingerPrint();
        return;
    }
    auto *refresh = new ZemvoUserValidateUpdate({user}, false, false, 0);
    const QString hash = user->userIDHash;
    connect(refresh, &ZemvoUserValidateUpdate::signalRequestCompleted, this,
            [this, hash](ZemvoUserValidateUpdate *done) {
                done->deleteLater();
                // The screen may have moved to another user, or been cleared, while the request
                // ran. The result is used only if the user found by hash is still the one shown;
                // otherwise it is dropped.
                ZemvoUser *shown = userWithHash(hash);
                if (shown && shown == m_fingerPrintUser)
                    fingerPrintKeysRefreshed(shown);
            });
    // This is set before the request starts, because the completion handler compares against it.
    m_fingerPrintUser = user;
    m_fingerPrintUserId = user->getUserID();
    m_fingerPrintUserDisplayName = user->getDisplayName(true);
    switch (user->Verified) {
    case ZemvoUser::StateKeyChanged: m_fingerPrintUserVerification = Failed; break;
    case ZemvoUser::StateUnverified: m_fingerPrintUserVerification = Unverified; break;
    case ZemvoUser::StateRequested: m_fingerPrintUserVerification = Pending; break;
    case ZemvoUser::StateVerified: m_fingerPrintUserVerification = Verified; break;
    // A state outside the four above leaves the previous verification value in place.
    default: break;
    }
    emit fingerPrintUserIdChanged();
    emit fingerPrintUserDisplayNameChanged();
    emit fingerPrintUserVerificationChanged();
    m_fingerPrintHumanReadable.clear();
    m_fingerPrintQR.clear();
    emit fingerPrintHumanReadableChanged();
    emit fingerPrintQRChanged();
    // If the refresh cannot start, no completion will fill the texts, so they are computed at once
    // from the keys already held.
    if (!ZemvoCore::ZemvoRuntime::makeRequest(refresh, false, 0)) {
        delete refresh;
        fingerPrintKeysRefreshed(user);
    }
}

// Whatever the refresh's outcome: the keys held now.
void UnverifiedUsersHelper::fingerPrintKeysRefreshed(ZemvoUser *user)
{
    ZemvoUser *self = ZemvoCore::getSelfUser();
    // With no signed-in user, an empty hash and an empty key are passed for that side.
    const ZemvoUserFingerprint fingerprint(self ? self->getServerIDHash() : QString(),
                                           self ? self->signingKey() : QByteArray(), user->getServerIDHash(),
                                           user->signingKey());
    m_fingerPrintHumanReadable = fingerprint.securityCode();
    m_fingerPrintQR = fingerprint.qrText();
    emit fingerPrintQRChanged();
    emit fingerPrintHumanReadableChanged();
}

// The snapshot is taken and the connections made under the list's lock, so
// no change of the list is missed or seen twice.
void UnverifiedUsersHelper::setUserList(ZemvoNotifyList *list)
{
    // The stored handles remove exactly the connections made by an earlier call; without this a
    // second call would have each change handled twice.
    for (const QMetaObject::Connection &connection : qAsConst(m_userListConnections))
        disconnect(connection);
    m_userListConnections.clear();
    m_userList = list;
    // Undoes shutdown(), so the same helper can be used again with a new list.
    m_disabled = false;
    if (!list)
        return;
    // The list stays locked from this call until unlock() below, so every path between the two
    // must reach the unlock.
    const QList<ZemvoDBObject *> users = list->lockAndGetItems(false);
    for (ZemvoDBObject *user : users)
        slotUserAdded(user);
    // Queued delivery runs the slots later from this object's event loop, not inside the list's
    // own emit, whichever thread changed the list.
    m_userListConnections
        << connect(list, &ZemvoNotifyList::addedItem, this, &UnverifiedUsersHelper::slotUserAdded, Qt::QueuedConnection)
        << connect(list, &ZemvoNotifyList::changedItem, this, &UnverifiedUsersHelper::slotUserChanged,
                   Qt::QueuedConnection)
        << connect(list, &ZemvoNotifyList::deletedItem, this, &UnverifiedUsersHelper::slotUserDeleted,
                   Qt::QueuedConnection);
    list->unlock();
}

// Rebuilds all rows from scratch. slotUserAdded() calls it again with the current conversation, so
// it has to give a correct result when nothing else has changed.
void UnverifiedUsersHelper::setConvo(ZemvoConvo *convo, const QList<ZemvoUser *> &users, bool roomModerator)
{
    m_convo = convo;
    emit vgroupIdChanged();
    m_canTakeAction = false;
    // A null conversation or an unknown type becomes None; in the loop below only the inactive
    // test can then list a member.
    const ConvoType type = !convo                                   ? None
                           : convo->convoType == ZemvoConvo::OneToOne ? OneOnOne
                           : convo->convoType == ZemvoConvo::Room     ? Room
                           : convo->convoType == ZemvoConvo::Group    ? Group
                                                                      : None;
    if (type != m_convoType) {
        m_convoType = type;
        emit convoTypeChanged();
    }
    if (roomModerator != m_roomModerator) {
        m_roomModerator = roomModerator;
        emit roomModeratorChanged();
    }
    beginResetModel();
    releaseItems();
    ZemvoUserStatusRefreshMgr *manager = statusManager();
    for (ZemvoUser *user : users) {
        if (m_convoType == Room || m_convoType == Group) {
            // In rooms and groups an entry with an empty signing key marks a member as unverified;
            // a member with no entry at all is not listed for it.
            const auto entry = convo->getMemberSigningKeyEntry(user);
            if (entry && entry->signingKey.isEmpty()) {
                addItem(user, USER_UNVERIFIED);
                if (convo->masterOfRoom)
                    m_canTakeAction = true;
            }
        } else if (m_convoType == OneOnOne && user->Verified == ZemvoUser::StateKeyChanged) {
            // A one-to-one conversation goes by the user's own state instead. The action is also
            // recorded with the manager, where slotUsersActionsVerify() and notNowCompleted()
            // later look for it.
            addItem(user, USER_UNVERIFIED);
            if (manager)
                manager->addUnverifiedPendingAction(user);
        }
        // Tested apart from the key, so one member can get both an unverified and an inactive row.
        if (user->isInactive()) {
            addItem(user, USER_INACTIVE);
            // The type is checked first because convo may be null here; Room is set only for a
            // conversation that exists.
            if (m_convoType == Room && convo->masterOfRoom)
                m_canTakeAction = true;
        }
    }
    // Runs after the members' own rows are in, so a pending response for someone already listed
    // with the same action adds no second row.
    addPendingActions(manager);
    endResetModel();
    emit countChanged();
    emit canTakeActionChanged();
    emit convoTypeChanged();
}

// What the status manager holds for the conversation's members.
void UnverifiedUsersHelper::addPendingActions(ZemvoUserStatusRefreshMgr *manager)
{
    if (!manager || !m_convo || !manager->hasPendingUserActions(m_convo))
        return;
    const int before = count();
    for (ZemvoUserStatusResponse *response : manager->responsesInConvo(m_convo, USER_INACTIVE)) {
        // A response can lack a user, and a row cannot: its constructor reads the user's display
        // name.
        if (response->user)
            addItem(response->user, USER_INACTIVE);
    }
    for (ZemvoUserStatusResponse *response : manager->responsesInConvo(m_convo, USER_UNVERIFIED)) {
        ZemvoUser *user = response->user;
        if (!user || listed(user, USER_UNVERIFIED))
            continue;
        // A pending response alone is not enough: the member's signing key entry must still be
        // empty, so someone who has a key by now is left out.
        const auto entry = m_convo->getMemberSigningKeyEntry(user);
        if (entry && entry->signingKey.isEmpty())
            addItem(user, USER_UNVERIFIED);
    }
    if (count() != before) {
        emit countChanged();
        emit unverifiedUserCountChanged();
    }
}

void UnverifiedUsersHelper::clear()
{
    emit unverifiedUserCountChanged();
    // Cleared before the signal, because vgroupId() reads this pointer and then returns an empty
    // string to the views.
    m_convo = nullptr;
    emit vgroupIdChanged();
    beginResetModel();
    releaseItems();
    endResetModel();
    emit countChanged();
    if (m_convoType != None) {
        m_convoType = None;
        emit convoTypeChanged();
    }
    // This also forgets the user on show, so a key refresh still under way finds no match and
    // leaves the fields empty.
    clearFingerPrint();
    m_canTakeAction = false;
}

void UnverifiedUsersHelper::shutdown()
{
    // Calls already queued are still delivered after a disconnect; with this flag set,
    // slotUserAdded() returns without acting on them.
    m_disabled = true;
    clear();
    for (const QMetaObject::Connection &connection : qAsConst(m_userListConnections))
        disconnect(connection);
    m_userListConnections.clear();
    m_userList = nullptr;
}

void UnverifiedUsersHelper::clearFingerPrint()
{
    m_fingerPrintUser = nullptr;
    m_fingerPrintQR.clear();
    m_fingerPrintHumanReadable.clear();
    m_fingerPrintUserId.clear();
    m_fingerPrintUserDisplayName.clear();
    m_fingerPrintUserVerification = Unverified;
    emit fingerPrintQRChanged();
    emit fingerPrintUserIdChanged();
    emit fingerPrintUserDisplayNameChanged();
    emit fingerPrintUserVerificationChanged();
    emit fingerPrintHumanReadableChanged();
}

// A user whose key is now verified leaves the manager's pending actions; a
// change of a listed conversation's member lists the conversation again.
void UnverifiedUsersHelper::slotUserAdded(ZemvoDBObject *item)
{
    auto *user = dynamic_cast<ZemvoUser *>(item);
    if (m_disabled || !user)
        return;
    ZemvoUserStatusRefreshMgr *manager = statusManager();
    // Unverified settles a key change just as verified does, so both states drop the pending
    // action. A user still in StateKeyChanged keeps it. Deleting a null response is harmless.
    if (manager && manager->hasUnverifiedAction(user)
        && (user->Verified == ZemvoUser::StateUnverified || user->Verified == ZemvoUser::StateVerified))
        delete manager->removeUserResponse(user);
    // Rebuilds only when rows exist and the user belongs to the conversation, so other changes in
    // the user list do not reset the model.
    if (m_convo && !m_items.isEmpty() && m_convo->hasMember(user))
        setConvo(m_convo, m_convo->membership().memberSnapshot(), convoModerator());
    // The screen follows a key change of the user it shows.
    if (user == m_fingerPrintUser)
        showFingerPrint(user);
}

void UnverifiedUsersHelper::slotUserDeleted(ZemvoDBObject *)
{
}

void UnverifiedUsersHelper::slotUserChanged(ZemvoDBObject *item)
{
    // Changes and additions need the same checks, so both take one path.
    slotUserAdded(item);
}

// Removes the member from the secure rooms and drops the row even when no response was pending;
// the response only decides whether the user is marked inactive here.
void UnverifiedUsersHelper::slotUsersActionsRemove(QString userHashId, UnverifiedUsersHelper::ActionType type)
{
    ZemvoUserStatusRefreshMgr *manager = statusManager();
    ZemvoUser *user = m_userList ? dynamic_cast<ZemvoUser *>(m_userList->getItem(userHashId)) : nullptr;
    if (!manager || !user)
        return;
    ZemvoUserStatusResponse *response = manager->removeUserResponse(user);
    manager->removeUserFromSecureRooms(user);
    if (response) {
        ZemvoUserStatusRefreshMgr::markResponseUserInactive(response);
        delete response;
    }
    removeItem(user, type);
}

void UnverifiedUsersHelper::slotUsersActionsVerify(QString userHashId)
{
    ZemvoUserStatusRefreshMgr *manager = statusManager();
    ZemvoUser *user = m_userList ? dynamic_cast<ZemvoUser *>(m_userList->getItem(userHashId)) : nullptr;
    if (!manager || !user)
        return;
    ZemvoUserStatusResponse *response = manager->removeUserResponse(user);
    // With no pending response there is nothing to close, and the rows stay as they are.
    if (!response)
        return;
    ZemvoUserStatusRefreshMgr::markResponseUserInactive(response);
    // The row goes before the response is deleted, since the user pointer is read from it.
    removeItem(response->user, USER_UNVERIFIED);
    delete response;
}

// Conversations other than rooms count as moderated, a room only when masterOfRoom is set, and no
// conversation gives false. This yields the roomModerator value that setConvo() expects.
bool UnverifiedUsersHelper::convoModerator() const
{
    return m_convo && (m_convo->convoType != ZemvoConvo::Room || m_convo->masterOfRoom);
}

// A row is identified by user and action together, so an inactive row does not block an unverified
// one for the same user.
bool UnverifiedUsersHelper::listed(ZemvoUser *user, ActionType type) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [user, type](const UnverifiedUsersHelperModelItem *item) {
        return item->user == user && item->actionType == type;
    });
}

void UnverifiedUsersHelper::addItem(ZemvoUser *user, ActionType type)
{
    if (listed(user, type))
        return;
    // New rows go at the end: with three rows present, count() is 3 and the new row's index is 3.
    // It is read before the append, as beginInsertRows() needs the future position.
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(new UnverifiedUsersHelperModelItem(user, type));
    endInsertRows();
    emit countChanged();
    if (type == USER_UNVERIFIED)
        emit unverifiedUserCountChanged();
}

// Compares the user pointer without reading through it, and does nothing when no row matches.
void UnverifiedUsersHelper::removeItem(ZemvoUser *user, ActionType type)
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row)->user != user || m_items.at(row)->actionType != type)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        delete m_items.takeAt(row);
        endRemoveRows();
        emit countChanged();
        if (type == USER_UNVERIFIED)
            emit unverifiedUserCountChanged();
        // addItem() allows one row per user and action, so the search can stop at the first match,
        // before the shifted indexes matter.
        return;
    }
}

// Sends no row signals of its own, so callers must wrap it in a model reset, as setConvo() and
// clear() do.
void UnverifiedUsersHelper::releaseItems()
{
    qDeleteAll(m_items);
    m_items.clear();
}
