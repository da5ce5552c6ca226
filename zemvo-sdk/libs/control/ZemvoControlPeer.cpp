#include "ZemvoControlPeer.h"

#include "ZemvoControlContent.h"
#include "ZemvoConvo.h"
#include "ZemvoUser.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

void addOneToOnePeer(MessageBody &body, ZemvoConvo *convo, ZemvoControlMessage::CtlMsgType kind)
{
    if (!convo || !ZemvoControlContent::targetsPeer(kind, convo->vGroupID))
        return;
    const QList<ZemvoUser *> members = convo->memberSnapshot();
    if (!members.isEmpty() && members.first())
        body.add_targetusers(members.first()->getUserID().toStdString());
}

} // namespace ZemvoCore
