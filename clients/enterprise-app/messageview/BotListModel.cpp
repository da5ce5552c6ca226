#include "BotListModel.h"

BotListModel::BotListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void BotListModel::setHeaderRow(const QString &first, const QString &second, const QString &action,
                                const QString &response)
{
    const Row header{first, second, action, response, true};
    if (!m_rows.isEmpty() && m_rows.first().header) {
        m_rows.first() = header;
        emit dataChanged(index(0, 0), index(0, columns - 1));
        return;
    }
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.prepend(header);
    endInsertRows();
}

void BotListModel::addRow(const QString &first, const QString &second, const QString &action,
                          const QString &response)
{
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    m_rows.append(Row{first.isEmpty() ? QStringLiteral(" ") : first, second, action, response, false});
    endInsertRows();
}

int BotListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int BotListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant BotListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return row.first;
        case 1:
            return row.second;
        case 2:
            return row.action;
        default:
            return QVariant();
        }
    }
    switch (role) {
    case FirstRole:
        return row.first;
    case SecondRole:
        return row.second;
    case ActionRole:
        return row.action;
    case ResponseRole:
        return row.response;
    case IsHeaderRole:
        return row.header;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> BotListModel::roleNames() const
{
    return {{FirstRole, "firstValue"}, {SecondRole, "secondValue"}, {ActionRole, "action"},
            {ResponseRole, "response"}, {IsHeaderRole, "isHeader"}};
}
