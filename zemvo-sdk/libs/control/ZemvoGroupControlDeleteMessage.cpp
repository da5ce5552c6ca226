/*
 * Carries a request to recall or delete one message, read from a received body or built from a
 * conversation for sending. Both actions share one request type, and the isRecall flag alone tells
 * them apart.
 */
#include "ZemvoGroupControlDeleteMessage.h"

#include "ZemvoControlPeer.h"
#include "ZemvoConvo.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

ZemvoGroupControlDeleteMessage::ZemvoGroupControlDeleteMessage(const MessageBody_Control_DeleteMsgRequest &request,
                                                               const QString &vGroupID)
    : ZemvoControlMessage(CtlDeleteMessage, vGroupID),
      msgID(QString::fromStdString(request.msgid())),
      isRecall(request.isrecallmsg())
{
}

// A null convo gives an empty group ID. The pointer is kept and used again by buildControlBody, so
// the conversation must outlive this object.
ZemvoGroupControlDeleteMessage::ZemvoGroupControlDeleteMessage(ZemvoConvo *convo, const QString &msgID,
                                                               bool isRecall)
    : ZemvoControlMessage(CtlDeleteMessage, convo ? convo->vGroupID : QString()),
      convo(convo),
      msgID(msgID),
      isRecall(isRecall)
{
}

QByteArray ZemvoGroupControlDeleteMessage::serialize() const
{
    return serializeAs("RECALL/DELETE MESSAGE");
}

void ZemvoGroupControlDeleteMessage::buildControlBody(MessageBody &body) const
{
    ZemvoControlMessage::buildControlBody(body);
    // Names the peer of a one-to-one conversation, so the user's other devices can tell which
    // conversation is meant.
    addOneToOnePeer(body, convo, ctlMsgType);
    MessageBody_Control_DeleteMsgRequest *request = body.mutable_control()->mutable_deletemsgrequest();
    request->set_msgid(msgID.toStdString());
    request->set_isrecallmsg(isRecall);
}

} // namespace ZemvoCore
