#pragma once

#include "MessageBody.pb.h"

#include <QObject>
#include <QString>

namespace ZemvoCore {

class ZemvoReactionUserList;
class ZemvoUser;

// One reaction of a message: which of the six it is, how it is shown and
// who voted for it. Owned by its ZemvoReactionList; GUI thread.
class ZemvoReactionItem : public QObject
{
    Q_OBJECT
public:
    enum ReactionType { RED_HEART = 0, THUMBS_UP, THUMBS_DOWN, FACE_JOY, FACE_CRYING, FACE_POUT };
    Q_ENUM(ReactionType)
    // The state of the reaction menu's sub-menu.
    enum ReactionMenuState { NONE = 0, OPEN, CLOSE, TOGGLE };
    Q_ENUM(ReactionMenuState)

    explicit ZemvoReactionItem(QObject *parent = nullptr);

    // Takes the reaction of an identifier in either accepted form (the
    // emoji or its code point in decimal); false (logged) when it is not
    // one of the six.
    bool setReactionCode(const QString &identifier);
    // Adds the user of that server ID hash as the last voter; false when
    // the user is unknown or has voted already.
    bool addUser(const QString &serverIDHash);
    // The voter of that hash taken out; null when none.
    ZemvoUser *removeUser(const QString &serverIDHash);

    void loadFromReaction(const QString &identifier, const QStringList &serverIDHashes);
    void writeToReaction(MessageBody_Reaction *reaction) const;

    int type() const { return m_type; }
    bool isValid() const { return m_valid; }
    void setValid(bool valid) { m_valid = valid; }
    bool selfVoted() const { return m_selfVoted; }
    QString unicodeID() const { return m_unicodeID; }
    QString displayID() const { return m_displayID; }
    QString shortcut() const { return m_shortcut; }
    ZemvoReactionUserList *voters() const { return m_voters; }
    int voteCount() const;

private:
    int m_type = -1;
    bool m_valid = false;
    bool m_selfVoted = false;
    QString m_unicodeID;
    QString m_displayID;
    QString m_shortcut;
    ZemvoReactionUserList *m_voters; // child
};

} // namespace ZemvoCore

Q_DECLARE_METATYPE(ZemvoCore::ZemvoReactionItem *)
