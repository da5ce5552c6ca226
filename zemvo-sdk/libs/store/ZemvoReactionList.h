#pragma once

#include "MessageBody.pb.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

class QSortFilterProxyModel;

namespace ZemvoCore {

class ZemvoReactionItem;

// The reactions of one message as the message view shows them, in the
// order of the body (new ones last), with a view sorted by reaction type
// and one sorted by votes. Owned by the message row; lives on the GUI
// thread, where every change happens. Identifiers are taken in either
// accepted form (the emoji or its decimal code point) and compared as the
// emoji, so both forms name the same reaction.
class ZemvoReactionList : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        SortKeyRole = Qt::UserRole + 1, // 257
        IsValidRole,
        SelfVotedRole,
        TotalVotedRole,
        UnicodeIDRole,
        DisplayIDRole,
        ShortcutRole,
        SortedUsersListRole,
        SortedModelRole, // 265
    };

    explicit ZemvoReactionList(QObject *parent = nullptr);
    ~ZemvoReactionList() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QSortFilterProxyModel *sortedByType() const { return m_byType; }
    QSortFilterProxyModel *sortedByVotes() const { return m_byVotes; }
    ZemvoReactionItem *at(int row) const { return m_items.value(row); }

    // The user's vote for a reaction added or removed; false (logged) when
    // nothing changed. msgID names the message in the log lines only.
    bool addReaction(const QString &msgID, const QString &identifier, const QString &userHash);
    bool removeReaction(const QString &msgID, const QString &identifier, const QString &userHash);
    bool hasSelfVoted(const QString &identifier) const;
    // The row of a reaction; -1 when it is not in the list.
    int indexOf(const QString &identifier) const;

    // Replaces the list by the body's valid reactions.
    void loadFromBody(const MessageBody *body);
    // Replaces the body's reactions by the list's, in list order.
    void writeToBody(MessageBody *body) const;
    void clearReactions();

private:
    void logSuccess(const char *what, const QString &msgID, const QString &identifier, const QString &userHash,
                    int votes) const;

    QSortFilterProxyModel *m_byType = nullptr;
    QSortFilterProxyModel *m_byVotes = nullptr;
    QList<ZemvoReactionItem *> m_items; // children
};

// A new reaction list for a message, handed to the application's main
// thread: filled from the body's reactions, or empty without a body. Null
// when the body carries no valid reaction (the message has no list then).
// Released with deleteLater.
ZemvoReactionList *buildReactionList(const MessageBody *body = nullptr);

} // namespace ZemvoCore
