/*
 * Appends the peer of a one-to-one conversation to a body's target lists, in a short and a fuller
 * form. Both functions take the first entry of a member snapshot as the peer and leave the body
 * untouched when there is none.
 */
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
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    if (!members.isEmpty() && members.first())
        body.add_targetusers(members.first()->getUserID().toStdString());
}

void addOneToOneTargetUsers(MessageBody &body, ZemvoConvo *convo)
{
    if (!convo || convo->convoType != ZemvoConvo::OneToOne)
        return;
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    ZemvoUser *peer = members.isEmpty() ? nullptr : members.first();
    if (!peer)
        return;
    // Both target lists are repeated fields, so a second call on the same body would name the peer
    // twice.
    body.add_targetusers(peer->getUserID().toStdString());
    MessageBody_User *user = body.add_targetusersv2();
    user->set_userid(peer->getServerIDHash().toStdString());
    user->set_username(peer->getUserID().toStdString());
}

} // namespace ZemvoCore
