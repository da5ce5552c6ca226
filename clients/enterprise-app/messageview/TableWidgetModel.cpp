/*
 * Filters a bot table by source row: the header row passes, and so does a window of one page of
 * data rows that starts at m_firstRow. Paging moves the window, refilters and signals the change.
 */
#include "TableWidgetModel.h"

#include "BotListModel.h"

TableWidgetModel::TableWidgetModel(BotListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSourceModel(source);
    m_dataRowCount = source ? source->rowCount() - 1 : 0;
    if (m_dataRowCount < 0)
        m_dataRowCount = 0;
    // Counted once, from the rows the source holds now: 9 rows give 9 / 8 + 1 = 2 pages.
    m_noPages = m_dataRowCount / m_pageSize + (m_dataRowCount % m_pageSize ? 1 : 0);
    invalidateFilter();
}

void TableWidgetModel::setTableName(const QString &name)
{
    if (name == m_tableName)
        return;
    m_tableName = name;
    emit item_changed();
}

void TableWidgetModel::nextPage()
{
    if (!sourceModel() || m_firstRow + m_pageSize > sourceModel()->rowCount() - 1)
        return;
    m_firstRow += m_pageSize;
    ++m_pageNo;
    invalidateFilter();
    emit item_changed();
}

void TableWidgetModel::prevPage()
{
    // On page 1 this gives 1 - 8 = -7, so the row goes back to 1 and the page number stays.
    m_firstRow -= m_pageSize;
    if (m_firstRow > 0)
        --m_pageNo;
    else
        m_firstRow = 1;
    invalidateFilter();
    emit item_changed();
}

void TableWidgetModel::sendResponse(const QString &)
{
}

bool TableWidgetModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (sourceRow == 0)
        return true; // the header row
    return sourceRow >= m_firstRow && sourceRow < m_firstRow + m_pageSize;
}
