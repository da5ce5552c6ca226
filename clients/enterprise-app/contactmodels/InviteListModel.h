#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

struct InviteListItem;

// The people the contact finder offers to invite, sorted and grouped by
// name, with the drawer's load status. Nothing fills it: the system's
// contacts are not read, so the list stays empty and its status is
// "unavailable", which the drawer shows as such.
class InviteListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString loadStatus READ loadStatus WRITE setLoadStatus NOTIFY loadStatusChanged)
    Q_PROPERTY(int count READ count NOTIFY signalCountChanged)
public:
    enum Roles {
        FirstNameRole = Qt::UserRole + 1,
        LastNameRole,
        DisplayNameRole,
        EmailRole,
        CellphoneRole,
        SortKeyRole,
        SectionRole
    };

    explicit InviteListModel(QObject *parent = nullptr);
    ~InviteListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString loadStatus() const { return m_loadStatus; }
    void setLoadStatus(const QString &status);
    int count() const { return int(m_items.size()); }

    // The name key of a candidate: first name, last name and e-mail
    // address, each trimmed, joined, upper-cased; "0" before it when it
    // starts with a Latin capital, else "1"; the section is that letter or
    // "Other".
    static QString sortKeyOf(const InviteListItem &item);
    static QString sectionOf(const InviteListItem &item);

signals:
    void signalCountChanged();
    void loadStatusChanged();

private:
    QList<InviteListItem *> m_items;
    QString m_loadStatus;
};
