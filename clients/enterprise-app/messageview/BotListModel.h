#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVariantMap>

// The table a bot's message carries: a header row first, then one row per
// choice, each a map of "col1Value", "col2Value", "selColValue" (the label
// of the select column) and "response" (what choosing the row sends).
// Roles: "header", "tableData" (the column's value), "response",
// "dataColumns" (which columns any data row fills: 1 first, 2 second,
// 4 response).
class BotListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles { HeaderRole = Qt::UserRole, TableDataRole, ResponseRole, DataColumnsRole };

    explicit BotListModel(QObject *parent = nullptr);

    // Puts the header row in front of the rows, its texts as given.
    void setHeader(const QString &firstColumnName, const QString &secondColumnName, const QString &actionColumnName,
                   const QString &response);
    // Appends a data row, unless its two values and its response are all
    // empty; an empty first value shows as one blank.
    void addRow(const QString &firstColumnValue, const QString &secondColumnValue, const QString &selectText,
                const QString &response);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void item_changed();

private:
    QList<QVariantMap> m_rows;
    int m_dataColumns = 0;
};
