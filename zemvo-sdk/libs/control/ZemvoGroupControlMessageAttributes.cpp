/*
 * Carries the star state of one or more messages between the user's devices, turning the protobuf
 * entries into a list and back. Order and duplicates are kept in both directions.
 */
#include "ZemvoGroupControlMessageAttributes.h"

#include "ZemvoControlPeer.h"
#include "ZemvoConvo.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

ZemvoGroupControlMessageAttributes::ZemvoGroupControlMessageAttributes(
    const MessageBody_Control_MessageAttributesMsg &message, const QString &vGroupID)
    : ZemvoControlMessage(CtlMessageAttributes, vGroupID)
{
    // An empty message leaves the list empty, and isValid still accepts it.
    for (const auto &entry : message.attributes())
        attributes.append({QString::fromStdString(entry.messageid()), entry.isstarred()});
}

// A null convo gives an empty group ID; otherwise the conversation must outlive this object,
// because buildControlBody uses the pointer.
ZemvoGroupControlMessageAttributes::ZemvoGroupControlMessageAttributes(
    ZemvoConvo *convo, const QList<ZemvoMessageAttributes> &attributes)
    : ZemvoControlMessage(CtlMessageAttributes, convo ? convo->vGroupID : QString()),
      convo(convo),
      attributes(attributes)
{
}

QByteArray ZemvoGroupControlMessageAttributes::serialize() const
{
    return serializeAs("RECALL/DELETE MESSAGE");
}

void ZemvoGroupControlMessageAttributes::buildControlBody(MessageBody &body) const
{
    ZemvoControlMessage::buildControlBody(body);
    addOneToOnePeer(body, convo, ctlMsgType);
    // Creates the submessage even when the list is empty, so the body still shows its kind.
    MessageBody_Control_MessageAttributesMsg *message = body.mutable_control()->mutable_messageattributesmsg();
    for (const ZemvoMessageAttributes &attribute : attributes) {
        auto *entry = message->add_attributes();
        entry->set_messageid(attribute.msgID.toStdString());
        // Written for false as well: removing a star is sent as an entry with false, not by
        // leaving the message out.
        entry->set_isstarred(attribute.isStarred);
    }
}

} // namespace ZemvoCore
