#include "ConvoMembersModel.h"

#include "ZemvoConvo.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <algorithm>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

ConvoMembersModel::ConvoMembersModel(QObject *parent, bool withAllUsersRow, int memberKind)
    : QAbstractListModel(parent)
    , m_withAllUsersRow(withAllUsersRow)
    , m_memberKind(memberKind)
{
    qRegisterMetaType<ConvoMembersModel *>("ConvoMembersModel*");
    connect(this, &QAbstractItemModel::rowsInserted, this, &ConvoMembersModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ConvoMembersModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ConvoMembersModel::countChanged);
}

int ConvoMembersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConvoMembersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case FirstNameRole:
        return row.firstName;
    case LastNameRole:
        return row.lastName;
    case UserNameRole:
        return row.userName;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return row.displayName;
    case HashKeyRole:
        return row.hash;
    case ParticipantRole:
        return row.participant;
    case MasterRole:
        return row.moderator;
    case IsBotRole:
        return row.isBot;
    case MentionNameRole:
        return row.mentionName;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConvoMembersModel::roleNames() const
{
    return {{FirstNameRole, "firstName"},       {LastNameRole, "lastName"},   {UserNameRole, "userName"},
            {DisplayNameRole, "displayName"},   {HashKeyRole, "hashKey"},     {ParticipantRole, "isRoomParticipant"},
            {MasterRole, "isRoomMaster"},       {IsBotRole, "isBot"},         {MentionNameRole, "mentionName"}};
}

ConvoMembersModel::Row ConvoMembersModel::rowFor(ZemvoUser *user, bool moderator)
{
    Row row;
    row.hash = user->getServerIDHash();
    row.userName = user->getUserID();
    row.displayName = user->getDisplayName(true);
    row.firstName = user->firstName.trimmed();
    row.lastName = user->lastName.trimmed();
    row.mentionName = QString(user->firstName + user->lastName).remove(QLatin1Char(' '));
    row.isBot = user->isBot;
    row.participant = true;
    row.moderator = moderator;
    return row;
}

int ConvoMembersModel::rowOf(const QString &hash) const
{
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row &row) { return row.hash == hash; });
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

void ConvoMembersModel::appendRow(const Row &row)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(row);
    endInsertRows();
}

void ConvoMembersModel::removeRowAt(int at)
{
    beginRemoveRows({}, at, at);
    m_rows.erase(m_rows.begin() + at);
    endRemoveRows();
}

void ConvoMembersModel::removeAll()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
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
    if (!convo)
        return;
    ZemvoUser *self = ZemvoCore::getSelfUser();
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    if (!members.isEmpty() && m_withAllUsersRow) {
        Row all;
        all.userName = tr("all");
        all.displayName = tr("All Users");
        all.mentionName = all.userName;
        appendRow(all);
    }
    for (ZemvoUser *user : members) {
        if (!user || user == self || (m_memberKind == People && user->isBot) || (m_memberKind == Bots && !user->isBot))
            continue;
        appendRow(rowFor(user, convo->isModerator(user->getUserID())));
    }
    if (m_memberKind != Bots && self)
        appendRow(rowFor(self, convo->isModerator(self->getUserID())));
    emit convoChanged();
}
