/*
 * Rows are kept as maps from fixed keys to texts, and data() picks a value by role and, for the
 * table data, by column. Adding rows also collects which value columns hold something, so a view
 * can ask any row for that mask. The header is a row like the others, known only by being first.
 */
#include "BotListModel.h"

#include <QDebug>

namespace {

const QString kFirst = QStringLiteral("col1Value");
const QString kSecond = QStringLiteral("col2Value");
const QString kSelect = QStringLiteral("selColValue");
const QString kResponse = QStringLiteral("response");

QVariantMap rowMap(const QString &first, const QString &second, const QString &select, const QString &response)
{
    return {{kFirst, first}, {kSecond, second}, {kSelect, select}, {kResponse, response}};
}

} // namespace

BotListModel::BotListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void BotListModel::setHeader(const QString &firstColumnName, const QString &secondColumnName,
                             const QString &actionColumnName, const QString &response)
{
    // The header goes in at row 0 and pushes down the rows already there, so it may be set after
    // them. A second call would add another row and not replace the first.
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.prepend(rowMap(firstColumnName, secondColumnName, actionColumnName, response));
    endInsertRows();
}

void BotListModel::addRow(const QString &firstColumnValue, const QString &secondColumnValue,
                          const QString &selectText, const QString &response)
{
    // The select text is not looked at: a row with nothing but a label is dropped.
    if (firstColumnValue.isEmpty() && secondColumnValue.isEmpty() && response.isEmpty())
        return;
    // The mask gathers bits over all data rows: one row with a first value and another with a
    // response give 1 | 4 = 5. Header texts do not count.
    if (!firstColumnValue.isEmpty())
        m_dataColumns |= 1;
    if (!secondColumnValue.isEmpty())
        m_dataColumns |= 2;
    if (!response.isEmpty())
        m_dataColumns |= 4;
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    m_rows.append(rowMap(firstColumnValue.isEmpty() ? QStringLiteral(" ") : firstColumnValue, secondColumnValue,
                         selectText, response));
    endInsertRows();
}

int BotListModel::rowCount(const QModelIndex &parent) const
{
    // A table has no rows below its cells, so a valid parent answers 0.
    return parent.isValid() ? 0 : m_rows.size();
}

int BotListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant BotListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const QVariantMap &row = m_rows.at(index.row());
    switch (role) {
    case HeaderRole:
        // The position alone decides, whether or not setHeader() was called.
        return index.row() == 0;
    case TableDataRole: {
        // The order of the keys is the order of the columns: 0 first value, 1 second value, 2
        // select label.
        static const QString keys[] = {kFirst, kSecond, kSelect, kResponse};
        return index.column() >= 0 && index.column() < 4 ? row.value(keys[index.column()]) : QVariant();
    }
    case ResponseRole:
        return row.value(kResponse);
    case DataColumnsRole:
        // The mask belongs to the whole table, so each row and column gives the same answer.
        return m_dataColumns;
    default:
        qDebug() << "BotListModel::data(): Unknown";
        return QVariant();
    }
}

QHash<int, QByteArray> BotListModel::roleNames() const
{
    static const QHash<int, QByteArray> names = {
        {HeaderRole, "header"}, {TableDataRole, "tableData"}, {ResponseRole, "response"},
        {DataColumnsRole, "dataColumns"}};
    return names;
}
