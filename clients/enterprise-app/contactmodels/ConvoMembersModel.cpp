/*
 * Fills the inherited rows from a conversation. setConvo clears them and looks the conversation
 * up, then setZemvoConvo appends an optional heading row, the members of the wanted kind and
 * finally the self user. memberItem builds each person's row, and derived models find a row again
 * by its hash with rowOf.
 */
#include "ConvoMembersModel.h"

#include "ZemvoConvo.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

ConvoMembersModel::ConvoMembersModel(QObject *parent, bool withAllUsersRow, int memberKind)
    : UserListModel(parent)
    , m_withAllUsersRow(withAllUsersRow)
    , m_memberKind(memberKind)
{
    qRegisterMetaType<ConvoMembersModel *>("ConvoMembersModel*");
}

UserItem *ConvoMembersModel::memberItem(ZemvoUser *user, bool moderator)
{
    auto *item = new UserItem(user);
    item->moderatorOfCurrentRoom = moderator;
    emit item->itemChanged();
    item->participantOfCurrentRoom = true;
    emit item->itemChanged();
    return item;
}

int ConvoMembersModel::rowOf(const QString &hash) const
{
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row)->hashKey() == hash)
            return row;
    }
    return -1;
}

void ConvoMembersModel::setConvo(QString vgroupID)
{
    removeAll();
    if (!vgroupID.isEmpty())
        setZemvoConvo(ZemvoCore::getConvoWithVGroupID(vgroupID));
}

void ConvoMembersModel::setZemvoConvo(ZemvoConvo *convo)
{
    m_convo = convo;
    // Without a conversation no rows are appended and convoChanged isn't emitted.
    if (!convo)
        return;
    ZemvoUser *self = ZemvoCore::getSelfUser();
    // A copy taken under the conversation's read lock.
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    if (!members.isEmpty() && m_withAllUsersRow)
        appendItem(new UserItem(tr("all"), tr("All Users")));
    for (ZemvoUser *user : members) {
        // The self user is skipped because they are appended after the loop; otherwise they could
        // get two rows. Null entries are passed over, as are bots in a People list and people in a
        // Bots list.
        if (!user || user == self || (m_memberKind == People && user->isBot) || (m_memberKind == Bots && !user->isBot))
            continue;
        appendItem(memberItem(user, convo->isModerator(user->getUserID())));
    }
    if (m_memberKind != Bots && self)
        appendItem(memberItem(self, convo->isModerator(self->getUserID())));
    emit convoChanged();
}
