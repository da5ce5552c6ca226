#pragma once

#include <QSortFilterProxyModel>

class BotListModel;

// A bot table for QML: the header row of its BotListModel and one page of
// its choices at a time (pageSize rows per page).
class TableWidgetModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString tableName READ tableName WRITE setTableName NOTIFY tableNameChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageChanged)
public:
    static constexpr int pageSize = 5;

    TableWidgetModel(BotListModel *source, QObject *parent = nullptr);

    QString tableName() const { return m_tableName; }
    void setTableName(const QString &name);
    int page() const { return m_page; }
    void setPage(int page);
    int pageCount() const;

signals:
    void tableNameChanged();
    void pageChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_tableName;
    int m_page = 0;
};
