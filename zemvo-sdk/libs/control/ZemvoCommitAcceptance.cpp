/*
 * Decides whether an inbound message is kept, by passing it through a chain of checks that stops
 * at the first refusal. The entry point settles the message's class, drops traffic for tombstoned
 * rooms, looks up the conversation and tests recovered control messages, then branches on whether
 * a conversation exists. With one, sender and membership are checked before the class, and control
 * messages go on to per-type rules that rest on moderator or creator rights. The verdict is the
 * returned bool, but there are side effects too: a message can be flagged for recovery, a
 * conversation set pending, or a member added.
 */
#include "ZemvoCommitAcceptance.h"

#include "ZemvoBodyContent.h"
#include "ZemvoControlCommands.h"
#include "ZemvoControlLog.h"
#include "ZemvoControlMessageFactory.h"
#include "ZemvoConvo.h"
#include "ZemvoInbox.h"
#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoRoomTombstones.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <memory>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoMessage;
using ZemvoCore::ZemvoUser;

namespace {

using T = ZemvoBodyContent;

// The types that can be kept when no conversation exists yet, and the ones whose recovered copy
// must list the signed-in user.
bool isRoomState(int type)
{
    return type == T::MsgType_Ctrl_CreateRoom || type == T::MsgType_Ctrl_ModifyRoomMembers
           || type == T::MsgType_Ctrl_ModifyRoomParams;
}

// A null on either side never matches, so a conversation without a known creator gives nobody
// creator rights. Two distinct objects still match when their ID hashes are equal.
bool sameUser(ZemvoUser *a, ZemvoUser *b)
{
    return a && b && (a == b || a->userIDHash == b->userIDHash);
}

QString senderID(ZemvoUser *sender)
{
    return sender ? ZemvoLogger::redacted(sender->getUserID()) : QStringLiteral("<unknown user>");
}

// Both parts start with the kind, so "Room" gives a "Room Info:" line followed by a "Room
// Members:" line. The conversation must not be null.
QString convoInfo(ZemvoConvo *convo, const char *kind)
{
    return QLatin1String(kind) + QStringLiteral(" Info: (") + ZemvoLogger::redacted(convo->getVGroupTag())
           + QStringLiteral(", ") + convo->vGroupID + QStringLiteral(")\n") + QLatin1String(kind)
           + QStringLiteral(" Members: { ") + ZemvoLogger::redacted(convo->getMemberUserIDs()) + QStringLiteral(" }");
}

// The body would show message content: only the type is logged.
void logUnsupported(const ZemvoMessage *message)
{
    qCWarning(lcControl).noquote() << "MESSAGE COMMIT: Invalid/Unsupported message class, Protobuf = <redacted>, type"
                                   << message->type;
}

// Only sets the flag and logs; the callers still accept the message.
void markForRecovery(ZemvoMessage *message, const char *line)
{
    qCInfo(lcControl) << line;
    message->needsRecovery = true;
}

// Ends with a closing parenthesis whose opening one is in the caller's text. The conversation is
// dereferenced unchecked, so call it only where one exists.
QString senderApp(const ZemvoMessage *message, ZemvoConvo *convo, ZemvoUser *sender)
{
    return senderID(sender) + QStringLiteral(", ") + message->getSenderAppID() + QStringLiteral(", ")
           + ZemvoLogger::redacted(convo->getVGroupTag()) + QStringLiteral(")");
}

} // namespace

// A class already stored on the message wins; the type is consulted only while the class is
// Unsupported.
int ZemvoCommitAcceptance::classOf(const ZemvoMessage *message)
{
    return message->msgClass == ZemvoCore::MsgClass_Unsupported ? ZemvoCore::getMsgClass(message->type)
                                                                 : message->msgClass;
}

bool ZemvoCommitAcceptance::accept(ZemvoMessage *message, const ZemvoRoomTombstones *tombstones)
{
    if (!message || message->isDeleted())
        return false;
    const int cls = classOf(message);
    const bool control = cls == ZemvoCore::MsgClass_Control;
    // These two types get past a tombstone, since they can bring a deleted room back. A settings
    // change is a room state as well but is not exempt, so for a tombstoned room it is dropped.
    const bool recreates = control
                           && (message->type == T::MsgType_Ctrl_CreateRoom
                               || message->type == T::MsgType_Ctrl_ModifyRoomMembers);
    if (!recreates && tombstones && tombstones->isTombstoned(message->vGroupID)) {
        qCDebug(lcControl).noquote() << "vgroup id:" << message->vGroupID
                                     << "has been deleted and this message will be ignored";
        return false;
    }
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(message->vGroupID);
    // Runs before the branch on a missing conversation, because that branch accepts every room
    // state. Tested later, a recovered state that leaves the user out would be kept for an unknown
    // room. The conversation may therefore still be null here.
    if (message->fetchedByJob && control && !fetchedStateListsSelf(message, convo))
        return false;
    if (!convo)
        return acceptWithoutConversation(message, cls);
    return acceptInConversation(message, convo, cls);
}

// Applies to recovered control messages only. A refusal over the member list also sets an existing
// conversation pending, while a body that cannot be parsed is refused without touching it.
bool ZemvoCommitAcceptance::fetchedStateListsSelf(ZemvoMessage *message, ZemvoConvo *convo)
{
    std::unique_ptr<ZemvoCore::ZemvoControlMessage> control(
        ZemvoCore::ZemvoControlMessageFactory::controlMessageFromBody(message->getBody(), message->vGroupID));
    if (!control)
        return false;
    // Control messages that are not room states have no member list to test, so parsing is enough
    // for them.
    if (!isRoomState(message->type) || control->selfInUserList())
        return true;
    qCWarning(lcControl).noquote()
        << "MESSAGE COMMIT: ignoring secure room control recovery message because SELF is not a member of "
           "room/group, CtlMsgType = "
               + ZemvoCore::controlMessageTypeName(message->type);
    // An old state may predate the user's joining: the room stays and
    // waits for a newer one.
    if (convo)
        convo->setPendingRecovery(1, true);
    return false;
}

// With no conversation there are no members or moderators to check, so the class and type alone
// decide. Room states pass because they can establish the room; other control messages have
// nothing to act on.
bool ZemvoCommitAcceptance::acceptWithoutConversation(ZemvoMessage *message, int cls)
{
    switch (cls) {
    case ZemvoCore::MsgClass_Control:
        if (isRoomState(message->type))
            return true;
        qCWarning(lcControl).noquote() << "MESSAGE COMMIT: ignoring secure room control message for non-existing "
                                          "convo, CtlMsgType = "
                                                 + ZemvoCore::controlMessageTypeName(message->type) + ", Sender = "
                                                 + senderID(message->getSenderUser());
        return false;
    // Kept without a recovery mark, unlike the content classes below.
    case ZemvoCore::MsgClass_DecryptError:
        return true;
    case ZemvoCore::MsgClass_Text:
    case ZemvoCore::MsgClass_KeyVerification:
    case ZemvoCore::MsgClass_File:
    case ZemvoCore::MsgClass_Call:
    case ZemvoCore::MsgClass_Location:
    case ZemvoCore::MsgClass_Edit:
        // A one-to-one conversation has no room state to fetch, so just the other conversations
        // are marked. The message is kept either way.
        if (!T::isOneToOne(message->vGroupID))
            markForRecovery(message, "MESSAGE COMMIT: received secure room message for non-existing convo, "
                                     "recovering room via Recovery Request.");
        return true;
    default:
        logUnsupported(message);
        return false;
    }
}

// Membership is settled before the class is looked at, so the later rules can assume a member, or
// a sender in a room or group that has no sync events yet.
bool ZemvoCommitAcceptance::acceptInConversation(ZemvoMessage *message, ZemvoConvo *convo, int cls)
{
    ZemvoUser *sender = message->getSenderUser();
    if (!sender) {
        qCWarning(lcControl) << "MESSAGE COMMIT: ignoring message from invalid sender: <unknown user>";
        return false;
    }
    const bool fromSelf = sameUser(sender, ZemvoCore::getSelfUser());
    // The signed-in user counts as a member even when the list lacks them, so their own messages
    // are not refused over a stale list.
    const bool member = fromSelf || convo->getMemberWithUserID(sender->getUserID());
    const bool oneToOne = convo->convoType == ZemvoConvo::OneToOne;
    // Without sync events the member list may be incomplete, so an unlisted sender is let through.
    // Once there are events, the same sender is refused.
    if (!member && !oneToOne && convo->hasRoomSyncEvents()) {
        qCWarning(lcControl).noquote() << "MESSAGE COMMIT: ignoring message from sender, not in secure room: "
                                              + senderID(sender) + "\n" + convoInfo(convo, "Room");
        return false;
    }
    // One-to-one conversations have no such grace period: key verification is the single class an
    // outsider may get accepted, and then only under the condition tested in the callee.
    if (!member && oneToOne) {
        if (cls == ZemvoCore::MsgClass_KeyVerification)
            return acceptKeyVerificationFromOutside(convo, sender);
        qCWarning(lcControl).noquote() << "MESSAGE COMMIT: ignoring message from sender, not in 1-To-1: "
                                              + senderID(sender) + "\n" + convoInfo(convo, "1-To-1");
        return false;
    }
    switch (cls) {
    case ZemvoCore::MsgClass_DecryptError:
    case ZemvoCore::MsgClass_KeyVerification:
        return true;
    case ZemvoCore::MsgClass_Control:
        return acceptControl(message, convo, sender, fromSelf);
    case ZemvoCore::MsgClass_Text:
    case ZemvoCore::MsgClass_File:
    case ZemvoCore::MsgClass_Call:
    case ZemvoCore::MsgClass_Location:
    case ZemvoCore::MsgClass_Edit:
        // Narrower than the case without a conversation: a group without sync events is not
        // marked, only a room.
        if (convo->convoType == ZemvoConvo::Room && !convo->hasRoomSyncEvents())
            markForRecovery(message, "MESSAGE COMMIT: received room message for unsynced convo, recovering room "
                                     "via Recovery Request.");
        return true;
    default:
        logUnsupported(message);
        return false;
    }
}

// Accepts the outsider only while the member list is empty, and then adds them to it. If even one
// member is listed, the conversation already has its party and the sender is refused.
bool ZemvoCommitAcceptance::acceptKeyVerificationFromOutside(ZemvoConvo *convo, ZemvoUser *sender)
{
    if (!convo->membership().memberSnapshot().isEmpty()) {
        qCWarning(lcControl).noquote()
            << "MESSAGE COMMIT: ERROR, ignoring verification message from sender, not in 1-To-1: " + senderID(sender)
                   + "\n" + convoInfo(convo, "1-To-1");
        return false;
    }
    qCWarning(lcControl).noquote() << "MESSAGE COMMIT: WARNING, 1-To-1 convo for received verification message from "
                                          + senderID(sender) + " is empty.\n" + convoInfo(convo, "1-To-1")
                                          + " }, convo will be patched.";
    convo->addMember(sender);
    return true;
}

// Moderators replace the creator rather than join them: if A is the only moderator and B created
// the room, B is refused. The creator counts only while the moderator list is empty.
bool ZemvoCommitAcceptance::mayChangeRoom(ZemvoConvo *convo, ZemvoUser *sender)
{
    if (!convo || !sender)
        return false;
    if (!convo->membership().moderatorSnapshot().isEmpty())
        return convo->isModerator(sender->getUserID());
    return sameUser(convo->createdBy, sender);
}

// A room state change or deletion in a room: from a moderator or, before
// the room has any, its creator. States fetched for a recovery answer to
// the same rule: the answer only names them, anybody could.
bool ZemvoCommitAcceptance::acceptRoomChange(ZemvoMessage *message, ZemvoConvo *convo, ZemvoUser *sender)
{
    if (mayChangeRoom(convo, sender))
        return true;
    qCWarning(lcControl).noquote() << "MESSAGE COMMIT: Error, Non-Master attempting to modify secure room. ("
                                          + senderApp(message, convo, sender);
    return false;
}

// Expects a sender who has passed the membership checks. One-to-one conversations refuse the room
// operations, and groups skip the moderator rule that rooms apply.
bool ZemvoCommitAcceptance::acceptControl(ZemvoMessage *message, ZemvoConvo *convo, ZemvoUser *sender, bool fromSelf)
{
    const bool oneToOne = convo->convoType == ZemvoConvo::OneToOne;
    const bool room = convo->convoType == ZemvoConvo::Room;
    // False for every one-to-one conversation, so the cases that return it refuse those as well as
    // unsynced rooms.
    const bool synced = !oneToOne && convo->hasRoomSyncEvents();
    switch (message->type) {
    case T::MsgType_Ctrl_CreateRoom:
        // A create is only useful until the first sync events exist; after that, changes must come
        // as modifications.
        if (oneToOne || synced)
            return false;
        return !room || acceptRoomChange(message, convo, sender);
    case T::MsgType_Ctrl_ModifyRoomMembers:
    case T::MsgType_Ctrl_ModifyRoomParams:
        if (oneToOne)
            return false;
        return !room || acceptRoomChange(message, convo, sender);
    // Leaving needs no moderator rights.
    case T::MsgType_Ctrl_LeaveRoom:
        return !oneToOne;
    case T::MsgType_Ctrl_DeleteRoom:
        // Outside a room there are no moderators to ask, so only the user's own deletion counts.
        return room ? acceptRoomChange(message, convo, sender) : fromSelf;
    // A response is taken only while state is missing, so a late one cannot disturb a synced room.
    case T::MsgType_Ctrl_RecoveryResponse:
        if (!oneToOne && !synced)
            return true;
        qCWarning(lcControl).noquote() << "MESSAGE COMMIT: Recovery Response Ignored, room already synced. ("
                                              + senderApp(message, convo, sender);
        return false;
    // The reverse of the response rule: these need a room that already has sync events.
    case T::MsgType_Ctrl_RecoveryRequest:
    case T::MsgType_Ctrl_HistoryRequest:
    case T::MsgType_Ctrl_HistoryResponse:
        return synced;
    default:
        return true; // recalls, attributes and private properties: their handlers check the sender
    }
}
