#pragma once

#include <QAbstractListModel>
#include <QString>

#include <vector>

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoUser;
} // namespace ZemvoCore

// The members of one conversation as rows of people, each marked as a
// participant and, where it applies, as a moderator; optionally headed by
// an "All Users" row (the mention of everybody) and limited to people or to
// bots. The self user's row comes last (not in the bots' list).
class ConvoMembersModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum MemberKind { AllMembers = 0, People = 1, Bots = 2 };

    // The role numbers and names people lists share.
    enum Roles {
        FirstNameRole = Qt::UserRole + 1,
        LastNameRole = Qt::UserRole + 3,
        UserNameRole = Qt::UserRole + 5,
        DisplayNameRole = Qt::UserRole + 6,
        HashKeyRole = Qt::UserRole + 9,
        ParticipantRole = Qt::UserRole + 13,
        MasterRole = Qt::UserRole + 14,
        IsBotRole = Qt::UserRole + 26,
        MentionNameRole = Qt::UserRole + 33,
    };

    ConvoMembersModel(QObject *parent, bool withAllUsersRow, int memberKind);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void convoChanged();
    void countChanged();

public slots:
    // Clears the rows, then loads the conversation of that ID.
    virtual void setConvo(QString vgroupID);
    // Appends the conversation's members (nothing for null).
    void setZemvoConvo(ZemvoCore::ZemvoConvo *convo);
    void moderators() {}

protected:
    struct Row
    {
        QString hash;
        QString userName;
        QString displayName;
        QString firstName;
        QString lastName;
        QString mentionName;
        bool isBot = false;
        bool participant = false;
        bool moderator = false;
    };

    static Row rowFor(ZemvoCore::ZemvoUser *user, bool moderator);
    int rowOf(const QString &hash) const;
    void appendRow(const Row &row);
    void removeRowAt(int at);
    void removeAll();

    std::vector<Row> m_rows;
    ZemvoCore::ZemvoConvo *m_convo = nullptr;

private:
    bool m_withAllUsersRow;
    int m_memberKind;
};
