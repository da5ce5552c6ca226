#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

class QSortFilterProxyModel;

namespace ZemvoCore {

class ZemvoReactionUser;
class ZemvoUser;

// The voters of one reaction in the order they voted, with a view sorted
// by their sort key (the signed-in user first, then by name). Lives on the
// GUI thread.
class ZemvoReactionUserList : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        UserSortKeyRole = Qt::UserRole + 1, // 257
        CustomNameRole,
        FullNameRole,
        UserNameRole,
        DisplayNameRole,
        InNetworkRole,
        IsInactiveRole,
        IsBotRole, // 264
    };

    explicit ZemvoReactionUserList(QObject *parent = nullptr);
    ~ZemvoReactionUserList() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QSortFilterProxyModel *sortedModel() const { return m_sorted; }
    int count() const { return m_voters.size(); }
    bool contains(const ZemvoUser *user) const;
    // The voters' server ID hashes in the order they voted.
    QStringList serverIDHashes() const;

    // Appends a voter (announced as an inserted row).
    void appendUser(ZemvoUser *user);
    // Removes the voter of that server ID hash; the user, or null when the
    // hash names no voter.
    ZemvoUser *removeUser(const QString &serverIDHash);
    // Removes every voter in one reset.
    void clear();

    // The voters' display names in sort order: "Ann, Ben, and Cleo.", at
    // most 20 names, then " + N others.".
    QString votersText() const;

private:
    QSortFilterProxyModel *m_sorted = nullptr;
    QList<ZemvoReactionUser *> m_voters; // owned
};

} // namespace ZemvoCore
