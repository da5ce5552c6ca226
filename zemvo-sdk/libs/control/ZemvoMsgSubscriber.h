#pragma once

#include "ZemvoGroupControlMessageAttributes.h"

#include <QList>
#include <QObject>
#include <QString>

class ZemvoMessageSender;
class ZemvoSendContext;

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoMessage;
class ZemvoUser;
} // namespace ZemvoCore

// Base of the managers that apply received control messages (room and
// group changes, key verification, locations, edits, call signalling).
// Each is registered once with the message service's ZemvoMsgSubscriberMgr,
// which offers it every kept message whose type it handles. Dispatch runs
// on the commit thread; a manager that touches GUI objects passes the work
// on through queued signals.
//
// The base also recalls or deletes a message on every device and copies
// the starred flags of messages to the user's other devices: the start
// slots send the control message (through the sender the registry hands
// over), the done slots run on this object's thread once the send is over.
class ZemvoMsgSubscriber : public QObject
{
    Q_OBJECT
public:
    // The conversation kind a vGroupID names: 1 room ("S"), 2 group ("G"),
    // 0 one-to-one (anything else).
    enum ConvoKind { OneToOne = 0, Room = 1, Group = 2 };
    static int convoKindOf(const QString &vGroupID);

    // Request arguments of the recall/delete and attribute sends.
    enum Argument { ArgVGroupID = 1, ArgMsgID = 29, ArgIsRecall = 33 };

    explicit ZemvoMsgSubscriber(QObject *parent = nullptr);

    // Run once by the runtime after it has started; nothing in the base.
    virtual void connectServices() {}
    virtual bool handlesMessageType(int convoKind, int messageType, bool selfSentCopy) = 0;
    // Applies a received message; false reports a failure.
    virtual bool processControlMessage(ZemvoCore::ZemvoMessage *message) = 0;

    // Where the start slots hand their sends; set at registration.
    void setMessageSender(ZemvoMessageSender *sender) { m_sender = sender; }

    // A recall (only from the message's own sender) or a delete (only from
    // the signed-in user's own devices) of a message of the conversation:
    // its body is wiped and it is deleted. False (logged) when the
    // conversation or message is unknown or the sender may not.
    bool onRecvDeleteMessage(ZemvoCore::ZemvoUser *sender, const QString &vGroupID, const QString &msgID,
                             bool isRecall);
    // Starred flags from the signed-in user's other devices, all written in
    // one update or none (when a message is unknown).
    bool onRecvMessageAttributes(ZemvoCore::ZemvoUser *sender, const QString &vGroupID,
                                 const QList<ZemvoCore::ZemvoMessageAttributes> &attributes);

public slots:
    void deleteMessageStart(QString vGroupID, QString msgID, bool isRecall);
    void deleteMessageStart(ZemvoCore::ZemvoConvo *convo, QString msgID, bool isRecall);
    void deleteMessageDone(ZemvoSendContext *context);
    bool messageAttributesStart(QString vGroupID, QList<ZemvoCore::ZemvoMessageAttributes> msgAttribs);
    bool messageAttributesStart(ZemvoCore::ZemvoConvo *convo, QList<ZemvoCore::ZemvoMessageAttributes> msgAttribs);
    void messageAttributesDone(ZemvoSendContext *context);

signals:
    void signalError(QString errorMsg, QString detail);
    void signalCreationFailure(QString errorMsg);

protected:
    // Hands a send over with its completion slot connected; false (and the
    // context released) when nobody takes it.
    bool send(ZemvoSendContext *context, void (ZemvoMsgSubscriber::*done)(ZemvoSendContext *));
    ZemvoMessageSender *messageSender() const { return m_sender; }
    // A send failed when the server or the send itself reports it.
    static bool sendFailed(const ZemvoSendContext *context);
    // A send nobody took never completes, so its Done slot never runs: its
    // row, listed in the conversation when the send was made, ends as
    // failed instead of showing as pending for ever.
    static void failRefusedSend(ZemvoSendContext *context);

private:
    static QList<ZemvoCore::ZemvoMessageAttributes> sentAttributes(ZemvoSendContext *context);
    static void setNeedsSync(ZemvoCore::ZemvoConvo *convo, const QList<ZemvoCore::ZemvoMessageAttributes> &attributes,
                             bool needsSync, bool notify);

    ZemvoMessageSender *m_sender = nullptr;
};
