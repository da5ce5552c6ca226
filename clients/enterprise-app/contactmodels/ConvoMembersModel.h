#pragma once

#include "UserListModel.h"

#include <QString>

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoUser;
} // namespace ZemvoCore

// The members of one conversation as rows of people, each marked as a
// participant and, where it applies, as a moderator; optionally headed by
// an "All Users" row (the mention of everybody) and limited to people or to
// bots. The self user's row comes last (not in the bots' list).
class ConvoMembersModel : public UserListModel
{
    Q_OBJECT
public:
    enum MemberKind { AllMembers = 0, People = 1, Bots = 2 };

    ConvoMembersModel(QObject *parent, bool withAllUsersRow, int memberKind);

signals:
    void convoChanged();

public slots:
    // Clears the rows, then loads the conversation of that ID.
    virtual void setConvo(QString vgroupID);
    // Appends the conversation's members (nothing for null).
    void setZemvoConvo(ZemvoCore::ZemvoConvo *convo);
    void moderators() {}

protected:
    // A member's row, marked as participant and as moderator when it is.
    static UserItem *memberItem(ZemvoCore::ZemvoUser *user, bool moderator);
    // The first row of that hash key, -1 when there is none.
    int rowOf(const QString &hash) const;

    ZemvoCore::ZemvoConvo *m_convo = nullptr;

private:
    bool m_withAllUsersRow;
    int m_memberKind;
};
