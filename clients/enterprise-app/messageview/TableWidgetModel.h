#pragma once

#include <QSortFilterProxyModel>

class BotListModel;

// A bot table for its widget in the message list: the header row of its
// BotListModel always, and one page of eight data rows at a time.
class TableWidgetModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString tableName READ tableName NOTIFY item_changed)
    Q_PROPERTY(int pageSize READ pageSize NOTIFY item_changed)
    Q_PROPERTY(int pageNo READ pageNo NOTIFY item_changed)
    Q_PROPERTY(int noPages READ noPages NOTIFY item_changed)
public:
    TableWidgetModel(BotListModel *source, QObject *parent = nullptr);

    QString tableName() const { return m_tableName; }
    // The table's title, set once by the message item that builds it.
    void setTableName(const QString &name);
    int pageSize() const { return m_pageSize; }
    int pageNo() const { return m_pageNo; }
    int noPages() const { return m_noPages; }

    Q_INVOKABLE void prevPage();
    Q_INVOKABLE void nextPage();
    // Choosing a row is sent by the table's screen through the main window
    // (its buttonResponse); this does nothing.
    Q_INVOKABLE void sendResponse(const QString &response);

signals:
    // Also after a page change, so that the widget's page texts follow.
    void item_changed();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_tableName;
    int m_pageSize = 8;
    int m_dataRowCount = 0;
    int m_noPages = 0;
    int m_pageNo = 1;
    int m_firstRow = 1;
};
