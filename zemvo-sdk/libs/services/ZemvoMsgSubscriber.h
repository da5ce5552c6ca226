#pragma once

#include <QObject>
#include <QString>

namespace ZemvoCore {
class ZemvoMessage;
}

// Base of the managers that apply received control messages (room and
// group changes, key verification, locations, edits, call signalling).
// Each is registered once with the message service's ZemvoMsgSubscriberMgr,
// which offers it every kept message whose type it handles. Dispatch runs
// on the commit thread; a manager that touches GUI objects passes the work
// on through queued signals.
class ZemvoMsgSubscriber : public QObject
{
    Q_OBJECT
public:
    // The conversation kind a vGroupID names: 1 room ("S"), 2 group ("G"),
    // 0 one-to-one (anything else).
    enum ConvoKind { OneToOne = 0, Room = 1, Group = 2 };
    static int convoKindOf(const QString &vGroupID);

    explicit ZemvoMsgSubscriber(QObject *parent = nullptr);

    // A hook the managers may override; the base does nothing.
    virtual void subscriberHook() {}
    virtual bool handlesMessageType(int convoKind, int messageType, bool isReference) = 0;
    // Applies a received message; false reports a failure.
    virtual bool processControlMessage(ZemvoCore::ZemvoMessage *message) = 0;

signals:
    void signalError(QString errorMsg, QString detail);
    void signalCreationFailure(QString errorMsg);
};
