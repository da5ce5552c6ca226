#include "ConvoMembersEditHelperModel.h"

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
    if (ZemvoConvo *convo = m_convoID.isEmpty() ? nullptr : ZemvoCore::getConvoWithVGroupID(m_convoID))
        n = int(convo->membership().memberSnapshot().size()) + 1;
    return n + int(m_added.size()) - int(m_removed.size());
}

void ConvoMembersEditHelperModel::updateMemberCount()
{
    const int n = countWithEdits();
    if (n == m_memberCount)
        return;
    m_memberCount = n;
    emit memberCountChanged();
}

ConvoMembersEditHelperModel::AddMemberFailure ConvoMembersEditHelperModel::addMember(QString username, QString hash,
                                                                                   bool, bool isRoom,
                                                                                   bool ignoreMaxMember, bool)
{
    if (!ignoreMaxMember) {
        EnvironmentMgr *environment = EnvironmentMgr::instance();
        const int maximum = !environment ? 0 : isRoom ? environment->maxRoomMembers() : environment->maxGroupMembers();
        if (maximum > 0 && countWithEdits() >= maximum)
            return ExceedsMaxMembers;
    }
    ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(hash);
    if (!user) {
        // Known to nobody here yet: the contact is made first, and the
        // member is added when it exists.
        auto *context = new ZemvoContactCreateContext(username, false, true, 0);
        QPointer<ConvoMembersEditHelperModel> self(this);
        connect(context, &ZemvoContactCreateContext::signalRequestCompleted, this,
                [self, hash](ZemvoContactCreateContext *done) {
                    if (self)
                        self->addFoundUser(hash);
                    done->deleteLater();
                });
        if (!queueRequest(context))
            delete context;
        return NoError;
    }
    if (user->isSelf())
        return NoError;
    if (isRoom && user->Verified == ZemvoUser::StateKeyChanged) {
        emit verifiedFailedUser(user->getDisplayName(true));
        return VerificationError;
    }
    if (rowOf(hash) < 0) {
        m_removed.remove(hash);
        m_added.insert(hash);
        appendRow(rowFor(user, false));
    } else {
        m_added.insert(hash);
    }
    emit memberAdded(hash, user->getUserID());
    return NoError;
}

void ConvoMembersEditHelperModel::addFoundUser(const QString &hash)
{
    if (!m_removed.remove(hash))
        m_added.insert(hash);
    ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(hash);
    if (!user)
        return;
    appendRow(rowFor(user, false));
    emit memberAdded(hash, user->getUserID());
}

int ConvoMembersEditHelperModel::addMemberByName(QString text, bool isRoom)
{
    ZemvoUser *user = ZemvoCore::getUserWithUserIDOrName(text.trimmed());
    if (!user)
        return kUserNotFound;
    return addMember(user->getUserID(), user->getServerIDHash(), false, isRoom, false, false);
}

QString ConvoMembersEditHelperModel::joinedExceptSelf(const QStringList &hashes) const
{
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
    for (const Row &row : m_rows) {
        if (row.hash != self)
            names << row.userName;
    }
    return joined(names, QStringLiteral(", "));
}

QVariant ConvoMembersEditHelperModel::getUserHashs()
{
    QStringList hashes;
    for (const Row &row : m_rows)
        hashes << row.hash;
    return joinedExceptSelf(hashes);
}

QVariant ConvoMembersEditHelperModel::getModeratorHashes()
{
    QStringList hashes;
    int count = 0;
    for (const Row &row : m_rows) {
        if (row.moderator) {
            hashes << row.hash;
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
    for (const Row &row : m_rows)
        text += row.hash + QLatin1Char(',');
    return text + selfHash();
}

QVariant ConvoMembersEditHelperModel::getAddedUserHashs()
{
    return joinedExceptSelf(m_added.values());
}

QVariant ConvoMembersEditHelperModel::getRemovedUserHashs()
{
    return joinedExceptSelf(m_removed.values());
}

bool ConvoMembersEditHelperModel::setModeratorOfRoom(QString hash, bool moderator)
{
    if (moderator)
        m_addedModerators.insert(hash);
    else
        m_addedModerators.remove(hash);
    const int at = rowOf(hash);
    if (at < 0 || m_rows[size_t(at)].moderator == moderator)
        return false;
    m_rows[size_t(at)].moderator = moderator;
    emit dataChanged(index(at), index(at), {});
    emit moderatorsChanged();
    return true;
}

void ConvoMembersEditHelperModel::toggleModeratorOfRoom(QString hash)
{
    const int at = rowOf(hash);
    if (at < 0)
        return;
    m_rows[size_t(at)].moderator = !m_rows[size_t(at)].moderator;
    emit dataChanged(index(at), index(at), {});
}

void ConvoMembersEditHelperModel::removeMember(QString hash)
{
    const int at = rowOf(hash);
    if (at < 0)
        return;
    if (!m_added.remove(hash))
        m_removed.insert(hash);
    removeRowAt(at);
    emit memberRemoved(hash);
}

void ConvoMembersEditHelperModel::setConvo(QString vgroupID)
{
    m_convoID = vgroupID;
    ConvoMembersModel::setConvo(vgroupID);
    emit invalidated();
    getModeratorHashes();
    updateMemberCount();
}

void ConvoMembersEditHelperModel::reset()
{
    m_added.clear();
    m_removed.clear();
    m_memberCount = 0;
    m_convoID.clear();
    removeAll();
    emit invalidated();
}

void ConvoMembersEditHelperModel::saveComplete()
{
    m_added.clear();
    m_removed.clear();
}
