#pragma once

#include <QObject>
#include <QString>

// The notice bar above the message entry of the open conversation: the
// security-level warning (bit 1), the notice that a bot moderates the room
// and may record it (bit 2), or both. The user dismisses it with `msgAck`;
// a notice that appears anew clears the dismissal. QML shows the bar while
// `msgType` is not 0 and `msgAck` is false. Owned by the active
// conversation controller; GUI thread only.
class ConvoNotifyMsg : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int msgType READ msgType NOTIFY convoNotifyMsgTypeChanged)
    Q_PROPERTY(bool msgAck READ msgAck WRITE setMsgAck NOTIFY convoNotifyMsgAckChanged)
    Q_PROPERTY(QString guardLabel READ guardLabel NOTIFY guardLabelChanged)
    Q_PROPERTY(QString guardBgColor READ guardBgColor NOTIFY guardBgColorChanged)
    Q_PROPERTY(QString guardLeadText READ guardLeadText NOTIFY conversationKindChanged)
    Q_PROPERTY(QString guardAdviceText READ guardAdviceText NOTIFY conversationKindChanged)
    Q_PROPERTY(QString botNoticeText READ botNoticeText NOTIFY conversationKindChanged)
public:
    enum ConvoNotifyMsgType { GuardNotifyMsg = 1, BotModeratorNotifyMsg = 2 };
    Q_ENUM(ConvoNotifyMsgType)

    using QObject::QObject;

    int msgType() const { return m_msgType; }
    bool msgAck() const { return m_msgAck; }
    void setMsgAck(bool ack);
    QString guardLabel() const { return m_guardLabel; }
    QString guardBgColor() const { return m_guardBgColor; }
    // The warning's sentence around the level tag, and the bot notice: a
    // room is called a room, a one-to-one conversation a conversation.
    QString guardLeadText() const;
    QString guardAdviceText() const;
    QString botNoticeText() const;

    // A conversation is being opened: no notice, nothing dismissed.
    void reset();
    // What the open conversation is; the notice's wording follows it.
    void setConversationIsRoom(bool room);
    // The label and colour follow only when the warning comes or goes.
    void setGuardNotice(bool warning, const QString &label, const QString &bgColor);
    void setBotModeratorNotice(bool on);

signals:
    void convoNotifyMsgTypeChanged();
    void convoNotifyMsgAckChanged();
    void guardLabelChanged();
    void guardBgColorChanged();
    void conversationKindChanged();

private:
    void setGuardTexts(const QString &label, const QString &bgColor);
    void clearAck();

    int m_msgType = 0;
    QString m_guardLabel;
    QString m_guardBgColor;
    bool m_msgAck = false;
    bool m_room = true;
};
