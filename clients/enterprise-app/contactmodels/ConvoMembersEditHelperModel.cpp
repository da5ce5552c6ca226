/*
 * Keeps an edit of a conversation's members as two sets of hashes, added and removed, beside the
 * rows inherited from the members model. addMember and removeMember change the row and its set,
 * then emit a signal that recomputes the member count. The getters turn rows or sets into joined
 * strings for the caller. A hash with no known user takes a longer way: a contact request is
 * queued, and the row is appended when it completes. Loading a conversation leaves both sets
 * alone; reset() and saveComplete() empty them.
 */
#include "ConvoMembersEditHelperModel.h"

#include "ZemvoUserDirectoryModel.h"

#include "EnvironmentMgr.h"
#include "ZemvoContactCreateContext.h"
#include "ZemvoConvo.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QPointer>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

namespace {

ConvoMembersEditHelperModel::RequestQueue &requestQueue()
{
    // Built on first use, so a caller can set it without depending on the order of static
    // initialisation. While it is empty, requests go to the runtime.
    static ConvoMembersEditHelperModel::RequestQueue queue;
    return queue;
}

bool queueRequest(ZemvoRequestContext *context)
{
    if (requestQueue())
        return requestQueue()(context);
    return ZemvoCore::ZemvoRuntime::makeRequest(context, false, 0);
}

QString joined(const QStringList &parts, const QString &separator)
{
    return parts.join(separator);
}

} // namespace

ConvoMembersEditHelperModel::ConvoMembersEditHelperModel(QObject *parent)
    : ConvoMembersModel(parent, false, AllMembers)
{
    qRegisterMetaType<ConvoMembersEditHelperModel *>("ConvoMembersEditHelperModel*");
    connect(this, &ConvoMembersEditHelperModel::memberAdded, this, &ConvoMembersEditHelperModel::updateMemberCount);
    connect(this, &ConvoMembersEditHelperModel::memberRemoved, this, &ConvoMembersEditHelperModel::updateMemberCount);
    // No conversation is set yet, so the count goes from 0 to 1 for the self user.
    updateMemberCount();
}

void ConvoMembersEditHelperModel::setRequestQueue(RequestQueue queue)
{
    requestQueue() = std::move(queue);
}

bool ConvoMembersEditHelperModel::contains(QString hash) const
{
    return rowOf(hash) >= 0;
}

QString ConvoMembersEditHelperModel::selfHash()
{
    ZemvoUser *self = ZemvoCore::getSelfUser();
    return self ? self->getServerIDHash() : QString();
}

// The conversation's members with the self user, plus this edit's changes.
int ConvoMembersEditHelperModel::countWithEdits() const
{
    int n = 1;
    // Without a conversation only the self user is counted: a new room with two people added gives
    // 1 + 2 - 0 = 3.
    if (ZemvoConvo *convo = m_convoID.isEmpty() ? nullptr : ZemvoCore::getConvoWithVGroupID(m_convoID))
        n = int(convo->membership().memberSnapshot().size()) + 1;
    return n + int(m_added.size()) - int(m_removed.size());
}

void ConvoMembersEditHelperModel::updateMemberCount()
{
    const int n = countWithEdits();
    // An unchanged count emits nothing, so bindings are evaluated again only for a new value.
    if (n == m_memberCount)
        return;
    m_memberCount = n;
    emit memberCountChanged();
}

// NoError doesn't prove that a row was added: it is also the answer for the self user and for a
// contact whose creation has just been requested. The memberAdded signal is what tells of the
// member.
ConvoMembersEditHelperModel::AddMemberFailure ConvoMembersEditHelperModel::addMember(QString username, QString hash,
                                                                                   bool, bool isRoom,
                                                                                   bool ignoreMaxMember, bool)
{
    if (!ignoreMaxMember) {
        EnvironmentMgr *environment = EnvironmentMgr::instance();
        // A maximum of 0 means no limit, which is also the case without an environment. The test
        // runs before the member is added, hence >=: with 10 allowed, a count of 9 may grow to 10,
        // and a count of 10 is refused.
        const int maximum = !environment ? 0 : isRoom ? environment->maxRoomMembers() : environment->maxGroupMembers();
        if (maximum > 0 && countWithEdits() >= maximum)
            return ExceedsMaxMembers;
    }
    ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(hash);
    if (!user) {
        // Known to nobody here yet: the contact is made first, and the
        // member is added when it exists.
        auto *context = new ZemvoContactCreateContext(username, false, true, 0);
        // The request may complete after this model is gone, so the callback checks a guarded
        // pointer, and the hash is captured by value because the argument won't outlive this call.
        QPointer<ConvoMembersEditHelperModel> self(this);
        connect(context, &ZemvoContactCreateContext::signalRequestCompleted, this,
                [self, hash](ZemvoContactCreateContext *done) {
                    if (self)
                        self->addFoundUser(hash);
                    // Deferred, because the context is still emitting this very signal; a plain
                    // delete would destroy the sender in the middle of its call.
                    done->deleteLater();
                });
        // A request that wasn't queued won't complete, so the callback can't free the context and
        // it is deleted at once.
        if (!queueRequest(context))
            delete context;
        return NoError;
    }
    if (user->isSelf())
        return NoError;
    // Only rooms refuse a user in this state; for a group the same user goes on to be added. The
    // signal carries the display name, which the return value can't.
    if (isRoom && user->Verified == ZemvoUser::StateKeyChanged) {
        emit verifiedFailedUser(user->getDisplayName(true));
        return VerificationError;
    }
    // Someone removed earlier in this edit has no row any more: they get one again and leave the
    // removed set, so the hash isn't reported as both added and removed.
    if (rowOf(hash) < 0) {
        m_removed.remove(hash);
        m_added.insert(hash);
        appendMember(user);
    } else {
        // The row is there already, so only the set changes; appending again would show the person
        // twice.
        m_added.insert(hash);
    }
    emit memberAdded(hash, user->getUserID());
    return NoError;
}

void ConvoMembersEditHelperModel::addFoundUser(const QString &hash)
{
    // Finding the hash in the removed set means this addition cancels a removal, so it then goes
    // into neither set. Otherwise it counts as added.
    if (!m_removed.remove(hash))
        m_added.insert(hash);
    ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(hash);
    // If the user still can't be found there is nothing to build a row from, and no memberAdded is
    // emitted.
    if (!user)
        return;
    appendMember(user);
    emit memberAdded(hash, user->getUserID());
}

void ConvoMembersEditHelperModel::appendMember(ZemvoUser *user)
{
    appendItem(memberItem(user, false));
}

int ConvoMembersEditHelperModel::addMemberByName(QString text, bool isRoom)
{
    ZemvoUser *user = ZemvoCore::getUserWithUserIDOrName(text.trimmed());
    // kUserNotFound is -1 and the AddMemberFailure values start at 0, so one int can carry either
    // answer.
    if (!user)
        return kUserNotFound;
    return addMember(user->getUserID(), user->getServerIDHash(), false, isRoom, false, false);
}

QString ConvoMembersEditHelperModel::joinedExceptSelf(const QStringList &hashes) const
{
    // The hashes a, self, b give "a,b"; a list with only the self user gives an empty string.
    const QString self = selfHash();
    QStringList kept;
    for (const QString &hash : hashes) {
        if (hash != self)
            kept << hash;
    }
    return joined(kept, QStringLiteral(","));
}

QVariant ConvoMembersEditHelperModel::getUserNames()
{
    const QString self = selfHash();
    QStringList names;
    for (const UserItem *item : qAsConst(items)) {
        if (item->hashKey() != self)
            names << item->userName;
    }
    return joined(names, QStringLiteral(", "));
}

QVariant ConvoMembersEditHelperModel::getUserHashs()
{
    QStringList hashes;
    for (const UserItem *item : qAsConst(items))
        hashes << item->hashKey();
    return joinedExceptSelf(hashes);
}

// Also refreshes the moderator count from the rows, which is why setConvo calls it and ignores the
// answer. The count includes a self user who moderates while the string leaves them out: self and
// two others give a count of 3 but two hashes.
QVariant ConvoMembersEditHelperModel::getModeratorHashes()
{
    QStringList hashes;
    int count = 0;
    for (const UserItem *item : qAsConst(items)) {
        if (item->moderatorOfCurrentRoom) {
            hashes << item->hashKey();
            ++count;
        }
    }
    if (count != m_moderatorCount) {
        m_moderatorCount = count;
        emit moderatorCountChanged();
    }
    return joinedExceptSelf(hashes);
}

QVariant ConvoMembersEditHelperModel::getGroupModHashes()
{
    QString text;
    // Takes each row, moderator or not. The comma after each hash leaves room for the self hash at
    // the end: rows a and b give "a,b," and then the self hash.
    for (const UserItem *item : qAsConst(items))
        text += item->hashKey() + QLatin1Char(',');
    return text + selfHash();
}

QVariant ConvoMembersEditHelperModel::getAddedUserHashs()
{
    // A QSet has no fixed order, so callers can't rely on the order of these hashes.
    return joinedExceptSelf(m_added.values());
}

QVariant ConvoMembersEditHelperModel::getRemovedUserHashs()
{
    return joinedExceptSelf(m_removed.values());
}

bool ConvoMembersEditHelperModel::setModeratorOfRoom(QString hash, bool moderator)
{
    // The choice is recorded even when the hash has no row; the return value says only whether a
    // row changed.
    if (moderator)
        m_addedModerators.insert(hash);
    else
        m_addedModerators.remove(hash);
    const int at = rowOf(hash);
    if (at < 0 || items.at(at)->moderatorOfCurrentRoom == moderator)
        return false;
    items.at(at)->moderatorOfCurrentRoom = moderator;
    rowChanged(at);
    // Sent after both the set and the row are updated, because the pill box proxy filters again on
    // this signal and reads both.
    emit moderatorsChanged();
    return true;
}

void ConvoMembersEditHelperModel::toggleModeratorOfRoom(QString hash)
{
    const int at = rowOf(hash);
    if (at < 0)
        return;
    items.at(at)->moderatorOfCurrentRoom = !items.at(at)->moderatorOfCurrentRoom;
    rowChanged(at);
}

void ConvoMembersEditHelperModel::removeModerator(QString hash)
{
    if (rowOf(hash) < 0)
        return;
    emit moderatorCountChanged();
    for (int row = 0; row < items.size(); ++row) {
        UserItem *item = items.at(row);
        if (item->hashKey() != hash)
            continue;
        item->selected = false;
        emit item->itemChanged();
        item->moderatorOfCurrentRoom = false;
        rowChanged(row);
    }
    emit moderatorToggled(hash);
}

// Sets the selected flag of the items, which removeSelectedMembers reads. The m_selected map
// filled by selectMember and used by removeSelected is a separate selection.
void ConvoMembersEditHelperModel::selectModerators()
{
    for (int row = 0; row < items.size(); ++row) {
        UserItem *item = items.at(row);
        if (!item->moderatorOfCurrentRoom)
            continue;
        item->selected = true;
        emit item->itemChanged();
        emit moderatorCountChanged();
        emit dataChanged(index(row), index(row));
    }
}

void ConvoMembersEditHelperModel::removeMember(QString hash)
{
    const int at = rowOf(hash);
    if (at < 0)
        return;
    // Removing someone added in this edit only cancels the addition; anyone else is noted as
    // removed. Adding x and then removing x leaves x in neither set.
    if (!m_added.remove(hash))
        m_removed.insert(hash);
    // A row that goes leaves the selection too: nothing keeps its item.
    m_selected.remove(hash);
    removeItemAt(at);
    // Emitted last, since updateMemberCount runs on it and needs the final sizes of the sets.
    emit memberRemoved(hash);
}

void ConvoMembersEditHelperModel::selectMember(QString hash)
{
    const int at = rowOf(hash);
    if (at >= 0)
        m_selected.insert(hash, items.at(at));
}

void ConvoMembersEditHelperModel::unselectMember(QString hash)
{
    m_selected.remove(hash);
    // The directory has a selected flag of its own for this user, so it is cleared too when there
    // is a directory.
    if (UserListModel *directory = ZemvoUserDirectoryModel::applicationDirectory())
        directory->setDataForUser(hash, false, SelectedRole);
}

void ConvoMembersEditHelperModel::removeSelected()
{
    // The keys are copied first, because removeMember takes entries out of m_selected while the
    // loop runs.
    const QStringList keys = m_selected.keys();
    for (const QString &hash : keys)
        removeMember(hash);
    // removeMember returns early for a hash without a row and leaves its entry, so the rest is
    // dropped here.
    m_selected.clear();
}

void ConvoMembersEditHelperModel::clearSelected()
{
    m_selected.clear();
}

void ConvoMembersEditHelperModel::removeSelectedMembers()
{
    // Goes from the last row to the first, so that taking one out doesn't shift the rows still to
    // be visited.
    for (int row = int(items.size()) - 1; row >= 0; --row) {
        if (!items.at(row)->selected)
            continue;
        const QString hash = items.at(row)->hashKey();
        m_removed.insert(hash);
        m_selected.remove(hash);
        beginRemoveRows(QModelIndex(), row, row);
        UserItem *item = items.takeAt(row);
        endRemoveRows();
        // Deleted later by the event loop, so code still running on the removal can't be left with
        // a dead item.
        item->deleteLater();
    }
}

// Brings this edit in line with another one (the add-participants popup's).
void ConvoMembersEditHelperModel::merge(ConvoMembersEditHelperModel *source)
{
    if (!source || source == this)
        return;
    const QString self = selfHash();
    QSet<QString> toAdd = source->m_added;
    toAdd.remove(self);
    // People who already have a row here are left out, as is the self user, so the merge doesn't
    // add them a second time.
    for (const UserItem *item : qAsConst(items))
        toAdd.remove(item->hashKey());
    const QSet<QString> addedBefore = m_added;
    m_added.unite(toAdd);
    // Only what this merge brings in: with {a} before and {a, b} from the source, the difference
    // is {b}, and just b goes through addMember.
    const QSet<QString> newlyAdded = m_added - addedBefore;
    QSet<QString> sourceModerators;
    for (const UserItem *item : qAsConst(source->items)) {
        const QString hash = item->hashKey();
        if (item->moderatorOfCurrentRoom)
            sourceModerators.insert(hash);
        // isRoom is passed as true and ignoreMaxMember as false, so the room maximum and the key
        // check apply to merged members too.
        if (newlyAdded.contains(hash))
            addMember(item->userName, hash, item->isServerContactRow(), true, false, false);
    }
    QSet<QString> toRemove = source->m_removed;
    toRemove.remove(self);
    const QSet<QString> removedBefore = m_removed;
    m_removed.unite(toRemove);
    const QSet<QString> newlyRemoved = m_removed - removedBefore;
    // removeMember changes items, so the loop walks a copy of the list.
    const QList<UserItem *> snapshot = items;
    for (const UserItem *item : snapshot) {
        if (newlyRemoved.contains(item->hashKey()))
            removeMember(item->hashKey());
    }
    // The source decides who moderates: rows are promoted or demoted to match it, and a member who
    // isn't a moderator there loses the mark here.
    for (int row = 0; row < items.size(); ++row) {
        const bool moderator = sourceModerators.contains(items.at(row)->hashKey());
        if (items.at(row)->moderatorOfCurrentRoom == moderator)
            continue;
        items.at(row)->moderatorOfCurrentRoom = moderator;
        rowChanged(row);
    }
}

void ConvoMembersEditHelperModel::setConvo(QString vgroupID)
{
    // Stored before updateMemberCount runs, which looks the conversation up by this ID.
    m_convoID = vgroupID;
    ConvoMembersModel::setConvo(vgroupID);
    emit invalidated();
    // Has to follow the base call, as it counts moderators in the rows just loaded.
    getModeratorHashes();
    updateMemberCount();
}

void ConvoMembersEditHelperModel::reset()
{
    // The selection goes before the rows, because it holds bare pointers to their items.
    m_selected.clear();
    m_added.clear();
    m_removed.clear();
    m_memberCount = 0;
    m_convoID.clear();
    removeAll();
    emit invalidated();
}

void ConvoMembersEditHelperModel::saveComplete()
{
    // Rows and selection stay as they are; only the record of changes starts afresh, so what was
    // saved isn't handed out again as new.
    m_added.clear();
    m_removed.clear();
}
