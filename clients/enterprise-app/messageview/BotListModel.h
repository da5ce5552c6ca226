#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

// The rows of a bot's table of choices: a header row first, then one row
// per choice with its two values, the action label and the response a
// selection sends. Roles: "firstValue", "secondValue", "action",
// "response", "isHeader".
class BotListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles { FirstRole = Qt::UserRole + 1, SecondRole, ActionRole, ResponseRole, IsHeaderRole };
    static constexpr int columns = 3;

    explicit BotListModel(QObject *parent = nullptr);

    // Puts the header row first (replacing an earlier header).
    void setHeaderRow(const QString &first, const QString &second, const QString &action, const QString &response);
    // Appends a row; an empty first value shows as one space.
    void addRow(const QString &first, const QString &second, const QString &action, const QString &response);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QString first, second, action, response;
        bool header = false;
    };
    QVector<Row> m_rows;
};
