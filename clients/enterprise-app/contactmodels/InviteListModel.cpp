/*
 * Presents invite candidates as a flat list and derives a sort key and a section from each one's
 * names and e-mail. Both come from the same nameKey, so sorting by the key keeps each section's
 * rows together. The model owns the items it points to and deletes them in its destructor.
 */
#include "InviteListModel.h"

#include "InviteListItem.h"

namespace {

// Trimming comes before joining, so stray spaces cannot change the first letter: " ann" and "lee "
// without an e-mail give "ANNLEE".
QString nameKey(const InviteListItem &item)
{
    return (item.firstName.trimmed() + item.lastName.trimmed() + item.email.trimmed()).toUpper();
}

bool startsWithLatinCapital(const QString &key)
{
    return !key.isEmpty() && key.at(0) >= QLatin1Char('A') && key.at(0) <= QLatin1Char('Z');
}

} // namespace

InviteListModel::InviteListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

InviteListModel::~InviteListModel()
{
    // An empty list would make the removal range 0 to -1.
    if (m_items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, count() - 1);
    qDeleteAll(m_items);
    // The list is emptied before endRemoveRows, so a view reacting to it cannot reach a deleted
    // item.
    m_items.clear();
    endRemoveRows();
    emit signalCountChanged();
}

int InviteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant InviteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return QVariant();
    const InviteListItem &item = *m_items.at(index.row());
    switch (role) {
    case FirstNameRole: return item.firstName;
    case LastNameRole: return item.lastName;
    case DisplayNameRole: return item.displayName;
    case EmailRole: return item.email;
    case CellphoneRole: return item.cellphone;
    case SortKeyRole: return sortKeyOf(item);
    case SectionRole: return sectionOf(item);
    default: return QVariant();
    }
}

QHash<int, QByteArray> InviteListModel::roleNames() const
{
    return {{FirstNameRole, "firstName"}, {LastNameRole, "lastName"}, {DisplayNameRole, "displayName"},
            {EmailRole, "email"},         {CellphoneRole, "cellphone"}, {SortKeyRole, "sortKey"},
            {SectionRole, "section"}};
}

void InviteListModel::setLoadStatus(const QString &status)
{
    if (status == m_loadStatus)
        return;
    m_loadStatus = status;
    emit loadStatusChanged();
}

QString InviteListModel::sortKeyOf(const InviteListItem &item)
{
    const QString key = nameKey(item);
    // "ANNLEE" becomes "0ANNLEE" and "ÉMILE" becomes "1ÉMILE", so names outside A to Z sort after
    // the rest. An empty key gives "1" alone.
    return (startsWithLatinCapital(key) ? QStringLiteral("0") : QStringLiteral("1")) + key;
}

QString InviteListModel::sectionOf(const InviteListItem &item)
{
    const QString key = nameKey(item);
    return startsWithLatinCapital(key) ? QString(key.at(0)) : tr("Other");
}
