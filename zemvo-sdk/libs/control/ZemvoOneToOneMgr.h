#pragma once

#include "ZemvoMsgSubscriber.h"

#include <QPointer>
#include <QString>

class ZemvoUserValidateUpdate;

namespace ZemvoCore {

class ZemvoControlMessage;
class ZemvoRoomExit;

// Conversations between the signed-in user and one other user: made after
// the server validated the other user, deleted and pinned on the user's
// own devices only (never the other member's), their verification state
// reset, and the control messages that arrive for them applied. Lives on
// the GUI thread; received messages reach it on the commit worker, the
// user's own confirmed sends on the push-channel worker.
class ZemvoOneToOneMgr : public ZemvoMsgSubscriber
{
    Q_OBJECT
public:
    // Request arguments.
    enum Argument { ArgVGroupID = 1, ArgMember = 8, ArgTTL = 10, ArgBOR = 18, ArgPinned = 39 };

    explicit ZemvoOneToOneMgr(QObject *parent = nullptr);
    ~ZemvoOneToOneMgr() override;

    bool handlesMessageType(int convoKind, int messageType, bool selfSentCopy) override;
    bool processControlMessage(ZemvoMessage *message) override;
    // The user's own control message once the push channel confirmed it
    // (run on the channel's thread); other than one-to-one ones are left
    // to the secure room manager.
    bool processSentControlMessage(ZemvoMessage *message);

    // Where a group's delete goes (the secure room manager); none: groups
    // are left alone.
    void setRoomExit(ZemvoRoomExit *exit) { m_roomExit = exit; }

    // The conversation with a validated user, found or made; a new one
    // gets the signed-in user as creator and today as its date, an
    // existing one keeps its own. Null when it cannot be made.
    ZemvoConvo *openOneToOne(ZemvoUser *user, int ttl, int bor);

    void onRecvDeleteOneToOne(const QString &vGroupID, bool isLocal);
    void onRecvModifyPrivateProperty(ZemvoUser *sender, const QString &vGroupID,
                                     const ZemvoControlMessage *property);

signals:
    void oneToOneCreated(QString vGroupID);

public slots:
    void createOneToOne(QString member, int ttl, int bor);
    void slotCreateOneToOneUserCheckComplete(ZemvoUserValidateUpdate *context);
    void deleteOneToOneStart(QString vGroupID);
    void deleteOneToOneStart(ZemvoCore::ZemvoConvo *convo);
    void deleteOneToOneDone(ZemvoSendContext *context);
    void slotClearVerifState(QString vGroupID);
    void modifyPrivatePropertiesStart(QString vgroupID, bool pinned);
    void modifyPrivatePropertiesDone(ZemvoSendContext *context);

private:
    bool applyControlMessage(ZemvoMessage *message);
    bool applyControlMessage(ZemvoMessage *message, ZemvoUser *sender);
    // The validation's verdict on the member; empty when it may go on.
    QString validationFailure(ZemvoUserValidateUpdate *context, const QString &member) const;

    ZemvoRoomExit *m_roomExit = nullptr;
};

} // namespace ZemvoCore
