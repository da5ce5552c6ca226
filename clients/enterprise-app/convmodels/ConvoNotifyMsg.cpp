/*
 * Keeps the notice bits, the dismissal and the wording of the notice bar, and tells QML through
 * signals when they change. The setters do nothing when the value is already held, while reset
 * announces the type in any case. Both notices share one bit field and one dismissal, so an
 * arriving notice brings back a bar dismissed for the other.
 */
#include "ConvoNotifyMsg.h"

void ConvoNotifyMsg::setMsgAck(bool ack)
{
    if (ack == m_msgAck)
        return;
    m_msgAck = ack;
    emit convoNotifyMsgAckChanged();
}

void ConvoNotifyMsg::reset()
{
    m_msgType = 0;
    setGuardTexts(QString(), QString());
    emit convoNotifyMsgTypeChanged();
    // The dismissal is cleared last, when the type is already 0, so the old notice cannot reappear
    // for a moment.
    clearAck();
}

void ConvoNotifyMsg::setGuardNotice(bool warning, const QString &label, const QString &bgColor)
{
    const bool shown = m_msgType & GuardNotifyMsg;
    if (warning == shown)
        return;
    // The bit is known to differ, so the toggle sets or clears it and leaves the other alone: 3
    // becomes 2 when the warning goes.
    m_msgType ^= GuardNotifyMsg;
    setGuardTexts(label, bgColor);
    // A warning that goes away leaves the dismissal in force for a remaining bot notice.
    if (warning)
        clearAck();
    emit convoNotifyMsgTypeChanged();
}

void ConvoNotifyMsg::setBotModeratorNotice(bool on)
{
    const bool shown = m_msgType & BotModeratorNotifyMsg;
    if (on == shown)
        return;
    m_msgType ^= BotModeratorNotifyMsg;
    if (on)
        clearAck();
    emit convoNotifyMsgTypeChanged();
}

void ConvoNotifyMsg::setGuardTexts(const QString &label, const QString &bgColor)
{
    if (label != m_guardLabel) {
        m_guardLabel = label;
        emit guardLabelChanged();
    }
    if (bgColor != m_guardBgColor) {
        m_guardBgColor = bgColor;
        emit guardBgColorChanged();
    }
}

void ConvoNotifyMsg::clearAck()
{
    if (!m_msgAck)
        return;
    m_msgAck = false;
    emit convoNotifyMsgAckChanged();
}

void ConvoNotifyMsg::setConversationIsRoom(bool room)
{
    if (room == m_room)
        return;
    m_room = room;
    // The three texts below are worked out on each read, and this signal makes QML read them
    // again.
    emit conversationKindChanged();
}

QString ConvoNotifyMsg::guardLeadText() const
{
    return m_room ? tr("Members of this room may have a lower security level: ")
                  : tr("The other member of this conversation may have a lower security level: ");
}

QString ConvoNotifyMsg::guardAdviceText() const
{
    return m_room ? tr("Don't share any sensitive information in this room.")
                  : tr("Don't share any sensitive information in this conversation.");
}

QString ConvoNotifyMsg::botNoticeText() const
{
    return m_room ? tr("A bot moderates this room. What is said here may be recorded.")
                  : tr("A bot takes part in this conversation. What is said here may be recorded.");
}
