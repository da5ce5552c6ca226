#pragma once

#include <QObject>
#include <QString>

class IncomingCallActions;

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoUser;
}

// State of the call banner over the main window and of the call sounds:
// the status lines, the caller, whether a call rings, whether it is a
// meeting, whether the ring-back tone plays. GUI thread only.
class IncomingCallHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString callStatusMsg READ callStatusMsg WRITE setCallStatusMsg NOTIFY callStatusMsgChanged)
    Q_PROPERTY(QString callSubStatusMsg READ callSubStatusMsg WRITE setCallSubStatusMsg NOTIFY callSubStatusMsgChanged)
    Q_PROPERTY(bool callRinging READ callRinging WRITE setCallRinging NOTIFY callRingingChanged)
    Q_PROPERTY(bool callRingBack READ callRingBack WRITE setCallRingBack NOTIFY callRingBackChanged)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(bool callMeeting READ callMeeting WRITE setCallMeeting NOTIFY callMeetingChanged)
public:
    // `actions` (the front controller) answers accept and decline; it may be
    // null, and must outlive the helper otherwise.
    explicit IncomingCallHelper(IncomingCallActions *actions, QObject *parent = nullptr);

    QString callStatusMsg() const { return statusMsg; }
    void setCallStatusMsg(const QString &value);
    QString callSubStatusMsg() const { return subStatusMsg; }
    void setCallSubStatusMsg(const QString &value);
    bool callRinging() const { return ringing; }
    void setCallRinging(bool value);
    bool callRingBack() const { return ringBack; }
    void setCallRingBack(bool value);
    QString userId() const { return callerId; }
    void setUserId(const QString &value);
    bool callMeeting() const { return meeting; }
    void setCallMeeting(bool value);

    Q_INVOKABLE void callAccepted();
    Q_INVOKABLE void callDeclined();

    // Front controller: a call rings. Without a caller nothing changes.
    void showIncomingCall(const QString &statusMsg, const QString &subStatusMsg, ZemvoCore::ZemvoUser *caller,
                          ZemvoCore::ZemvoConvo *convo, bool invitation);
    // Front controller, at sign-out: no texts, no ringing.
    void clear();

signals:
    void callStatusMsgChanged();
    void callSubStatusMsgChanged();
    void callRingingChanged();
    void userIdChanged();
    void callRingBackChanged();
    void playJoinCallSound();
    void playLeaveCallSound();
    void callMeetingChanged();

private:
    IncomingCallActions *const actions;
    QString statusMsg;
    QString subStatusMsg;
    bool ringing = false;
    bool ringBack = false;
    bool meeting = false;
    QString callerId;
};
