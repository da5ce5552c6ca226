/*
 * Holds the state that the call banner shows and passes the user's answer on to the front
 * controller. showIncomingCall fills in the state and starts the ringing; callAccepted or
 * callDeclined ends it. The setters emit only on a real change, so setting the same value again
 * notifies nobody.
 */
#include "IncomingCallHelper.h"

#include "CallWindowLog.h"
#include "IncomingCallActions.h"

#include <ZemvoConvo.h>
#include <ZemvoUser.h>

IncomingCallHelper::IncomingCallHelper(IncomingCallActions *actions, QObject *parent)
    : QObject(parent), actions(actions)
{
}

void IncomingCallHelper::setCallStatusMsg(const QString &value)
{
    if (statusMsg == value)
        return;
    statusMsg = value;
    emit callStatusMsgChanged();
}

void IncomingCallHelper::setCallSubStatusMsg(const QString &value)
{
    if (subStatusMsg == value)
        return;
    subStatusMsg = value;
    emit callSubStatusMsgChanged();
}

void IncomingCallHelper::setCallRinging(bool value)
{
    if (ringing == value)
        return;
    ringing = value;
    emit callRingingChanged();
    qCInfo(lcCallWindow) << "[VV ICH] CALL RINGING CHANGED TO" << value;
}

void IncomingCallHelper::setCallRingBack(bool value)
{
    if (ringBack == value)
        return;
    ringBack = value;
    emit callRingBackChanged();
    qCInfo(lcCallWindow) << "[VV ICH] CALL RINGBACK CHANGED TO" << value;
}

void IncomingCallHelper::setUserId(const QString &value)
{
    if (callerId == value)
        return;
    callerId = value;
    emit userIdChanged();
}

void IncomingCallHelper::setCallMeeting(bool value)
{
    if (meeting == value)
        return;
    meeting = value;
    emit callMeetingChanged();
    qCInfo(lcCallWindow) << "[VV ICH] CALL MEETING CHANGED TO" << value;
}

void IncomingCallHelper::callAccepted()
{
    // A second click on a call no longer ringing accepts nothing.
    if (!ringing)
        return;
    qCInfo(lcCallWindow) << "[VV ICH] call accepted";
    // Runs while `ringing` is still true; the flag drops only after the controller has returned.
    if (actions)
        actions->handleAcceptCall(meeting);
    setCallRinging(false);
}

void IncomingCallHelper::callDeclined()
{
    // Here the ringing ends before the controller is told, the reverse of accepting. The
    // controller is called even when nothing rings.
    if (ringing) {
        qCInfo(lcCallWindow) << "[VV ICH] call declined";
        setCallRinging(false);
    }
    if (actions)
        actions->handleDeclineCall();
}

void IncomingCallHelper::showIncomingCall(const QString &status, const QString &subStatus,
                                          ZemvoCore::ZemvoUser *caller, ZemvoCore::ZemvoConvo *convo,
                                          bool invitation)
{
    if (!caller) {
        qCDebug(lcCallWindow) << "[VV ICH] Caller is NULL";
        return;
    }
    setUserId(caller->getUserID());
    setCallStatusMsg(status);
    setCallSubStatusMsg(subStatus);
    // Only a one-to-one conversation without an invitation counts as a plain call; a missing
    // conversation counts as a meeting.
    setCallMeeting(!convo || convo->convoType != ZemvoCore::ZemvoConvo::OneToOne || invitation);
    qCDebug(lcCallWindow) << "[VV ICH] Ringing is true";
    // Comes last, so whoever reacts to callRingingChanged finds the caller, the texts and the
    // meeting flag already set.
    setCallRinging(true);
}

void IncomingCallHelper::clear()
{
    // The meeting flag keeps its value; showIncomingCall sets it again before the next ringing.
    setUserId(QString());
    setCallRinging(false);
    setCallStatusMsg(QString());
    setCallSubStatusMsg(QString());
}
