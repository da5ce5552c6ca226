#include "TableWidgetModel.h"

#include "BotListModel.h"

#include <algorithm>

TableWidgetModel::TableWidgetModel(BotListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSourceModel(source);
}

void TableWidgetModel::setTableName(const QString &name)
{
    if (name == m_tableName)
        return;
    m_tableName = name;
    emit tableNameChanged();
}

int TableWidgetModel::pageCount() const
{
    const int choices = sourceModel() ? std::max(0, sourceModel()->rowCount() - 1) : 0;
    return std::max(1, (choices + pageSize - 1) / pageSize);
}

void TableWidgetModel::setPage(int page)
{
    const int bounded = std::clamp(page, 0, pageCount() - 1);
    if (bounded == m_page)
        return;
    m_page = bounded;
    invalidateFilter();
    emit pageChanged();
}

bool TableWidgetModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (sourceRow == 0)
        return true; // the header row
    const int choice = sourceRow - 1;
    return choice / pageSize == m_page;
}
