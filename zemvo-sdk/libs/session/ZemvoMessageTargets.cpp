/*
 * Decides whether an unlocked message may be kept, judging the users it names against the stored
 * users and conversations. checkTargets takes the group or the one-to-one path by the first letter
 * of the vGroupID, then compares the sender's name, then its place in the conversation, and stops
 * at the first failure. The checks also change state: they fill the message's targetUsers, can
 * give a nameless sender its user ID, create users, or remove a sender found to be forged. The
 * sender travels by reference, so a later check sees what an earlier one changed, and the order of
 * the checks matters.
 */
#include "ZemvoMessageTargets.h"

#include "ZemvoAppContext.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoInbox.h"
#include "ZemvoLoginServices.h"
#include "ZemvoOneToOneIds.h"
#include "ZemvoSession.h"
#include "ZemvoSessionLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

namespace {

constexpr int codeNotInConvo = 11;
constexpr int codeNoUserName = 12;
constexpr int codeTooManyTargets = 13;
constexpr int codeNoTarget = 14;
constexpr int codeForgedSender = 35;

const ZemvoMessageResult accepted{1, 0, 0, false};

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// Empty when no user is signed in. The two target checks refuse an empty name before comparing
// with it, so an empty hash cannot match there.
QString selfServerIDHash()
{
    ZemvoUser *self = getSelfUser();
    return self ? self->getServerIDHash() : QString();
}

void requestProfile(ZemvoUser *user)
{
    // The request is forced, so a cached profile does not stop it.
    if (user)
        ZemvoLoginServices::current().requestProfile(user, true);
}

// A sender whose user ID is not known yet takes the body's sender name when
// the message is from that name; otherwise the name is forged and the
// sender is dropped. False for a forgery.
bool adoptPeerName(ZemvoInbox *message, ZemvoUser *&sender, const QString &peerName)
{
    // A sender that already has a user ID passes without a look at the name; checkSenderName
    // compares the two later. The sender must not be null.
    if (!sender->getUserID().isEmpty())
        return true;
    if (!message->isFromUserID(peerName)) {
        // The removed user must not be reached again, so both the caller's pointer and the
        // message's are cleared.
        sender->remove();
        sender = nullptr;
        message->senderUser = nullptr;
        return false;
    }
    sender->updateUserID(peerName);
    return true;
}

// The user a sent-by-self one-to-one message names as its peer. The second
// target list gives its name with its server ID hash: the user of the name,
// taken only when the hash is its own, so a copy never renames a user.
ZemvoUser *sentToUser(const QString &peerName, const QString &targetId)
{
    ZemvoUser *user = ZemvoMessageTargets::findOrCreateUser(peerName);
    if (targetId.isEmpty()) {
        qCDebug(lcSession).noquote().nospace() << "TARGET USERS V1: (" << peerName << ")";
        return user;
    }
    qCDebug(lcSession).noquote().nospace() << "TARGET USERS V2: (" << peerName << ", " << targetId << ")";
    // If the name leads to a user with hash "h1" but the target list says "h2", the answer is
    // null, and checkOneToOneTargets fails with code 14.
    return user && user->getServerIDHash() == targetId ? user : nullptr;
}

void logSpookyMessage(ZemvoInbox *message)
{
    const MessageBody &body = message->body;
    qCDebug(lcSession).noquote().nospace()
        << "SPOOKY MESSAGE DUMP: No sender user found for 1:1" << "\nMessage Type : " << message->type
        << "\nMessage Class: " << message->msgClass << "\nSynced Outbox: " << (message->sentBySelf ? "true" : "false")
        << "\nVGroupID     : " << message->vGroupID << "\nSender Name  : " << text(body.senderusername())
        << "\nTarget Name  : " << (body.targetusers_size() > 0 ? text(body.targetusers(0)) : QString());
}

// The body's sender name must name the device's user: a phone-number user
// takes a changed name the message is from, anyone else is refused.
ZemvoMessageResult checkSenderName(ZemvoInbox *message, ZemvoUser *sender, const QString &peerName)
{
    // With no sender or no name there is nothing to compare. A received message without a sender
    // is still stopped afterwards, because checkSenderConvo refuses a null sender.
    if (message->sentBySelf || !sender || peerName.isEmpty())
        return accepted;
    const QString userID = sender->getUserID();
    if (peerName == userID)
        return accepted;
    const bool fromPeer = message->isFromUserID(peerName);
    if (ZemvoAppContext::isValidPhoneNumber(userID)) {
        if (!fromPeer) {
            sender->remove();
            message->senderUser = nullptr;
            return ZemvoMessageResult::failure(-23, codeForgedSender);
        }
        // The stored user is a phone number and the message really comes from the new name, so the
        // user takes that name.
        sender->updateUserID(peerName);
        return accepted;
    }
    // For other users a differing name passes only when the message is from it, and the stored
    // user ID stays unchanged.
    return fromPeer ? accepted : ZemvoMessageResult::failure(-23, codeForgedSender);
}

// The sender must belong to the conversation the payload names.
ZemvoMessageResult checkSenderConvo(ZemvoInbox *message, ZemvoUser *sender)
{
    if (message->sentBySelf) {
        // Our own device: the one-to-one id must be the one with its peer.
        if (ZemvoMessageTargets::isGroupVGroupID(message->vGroupID) || message->targetUsers.isEmpty()
            || ZemvoMessageTargets::isOneToOneIdOf(message->vGroupID, message->targetUsers.first()))
            return accepted;
    } else if (ZemvoMessageTargets::isGroupVGroupID(message->vGroupID)) {
        if (ZemvoMessageTargets::senderBelongsToGroup(message, sender))
            return accepted;
    } else if (ZemvoMessageTargets::isOneToOneIdOf(message->vGroupID, sender)) {
        return accepted;
    }
    qCCritical(lcSession).noquote() << "UNLOCK FAIL: the sender does not belong to conversation" << message->vGroupID;
    return ZemvoMessageResult::failure(-23, codeNotInConvo);
}

} // namespace

bool ZemvoMessageTargets::isGroupVGroupID(const QString &vGroupID)
{
    return vGroupID.startsWith(QLatin1Char('S')) || vGroupID.startsWith(QLatin1Char('G'));
}

ZemvoMessageResult ZemvoMessageTargets::checkTargets(ZemvoInbox *message)
{
    // Null when the sender is not known; the one-to-one check can then create it and pass it back
    // through the reference.
    ZemvoUser *sender = message->getSenderUser();
    QString peerName = text(message->body.senderusername());
    // A decryption-error placeholder carries no sender name: it stands for
    // the device that signed the packet.
    if (peerName.isEmpty() && !message->sentBySelf && sender && message->body.has_decryptionerror())
        peerName = sender->getUserID();
    ZemvoMessageResult result = accepted;
    result = isGroupVGroupID(message->vGroupID) ? checkGroupTargets(message, result, sender, peerName)
                                                : checkOneToOneTargets(message, result, sender, peerName);
    // Later checks rely on what this one settled: a sender without a user ID may have just taken
    // the body's name, which checkSenderName would otherwise compare with an empty ID.
    if (result.failed())
        return result;
    result = checkSenderName(message, sender, peerName);
    if (result.failed())
        return result;
    // The sender is read from the message again, since the checks above may have set or cleared
    // it. For our own messages it is not used, so null is passed.
    return checkSenderConvo(message, message->sentBySelf ? nullptr : message->getSenderUser());
}

ZemvoMessageResult ZemvoMessageTargets::checkOneToOneTargets(ZemvoInbox *message, ZemvoMessageResult result,
                                                             ZemvoUser *&sender, const QString &peerName)
{
    const MessageBody &body = message->body;
    QString peer = peerName;
    QString targetId;
    if (message->sentBySelf) {
        // The second list wins when both are filled, because it carries the hash that sentToUser
        // can test; only its first entry is read.
        if (body.targetusersv2_size() > 0) {
            peer = text(body.targetusersv2(0).username());
            targetId = text(body.targetusersv2(0).userid());
        } else if (body.targetusers_size() > 0) {
            peer = text(body.targetusers(0));
        } else {
            qCCritical(lcSession).noquote().nospace() << "CRITICAL ERROR: NO TARGET USERS, sender = " << peerName
                                                      << ", vgroupId = " << message->vGroupID;
        }
    }
    if (peer.isEmpty())
        return ZemvoMessageResult::failure(-23, codeNoUserName);
    if (peer == selfServerIDHash())
        return ZemvoMessageResult::failure(-23, codeNotInConvo);
    ZemvoUser *user = nullptr;
    if (message->sentBySelf) {
        user = sentToUser(peer, targetId);
    } else if (sender) {
        if (!adoptPeerName(message, sender, peer))
            return ZemvoMessageResult::failure(-23, codeForgedSender);
        user = sender; // the other end of a received one-to-one message
    } else {
        // With no sender user yet, the name alone must match the message's origin before a user is
        // looked up or created for it. A forged name therefore leaves no new row behind.
        if (!message->isFromUserID(peer))
            return ZemvoMessageResult::failure(-23, codeForgedSender);
        user = findOrCreateUser(peer);
        // Set on the message and in the caller's variable alike, so the name and conversation
        // checks see the new user.
        message->senderUser = user;
        sender = user;
    }
    if (!user) {
        logSpookyMessage(message);
        return ZemvoMessageResult::failure(-23, codeNoTarget);
    }
    // Checking the same message twice does not add its peer twice. If targetUsers already holds a
    // different user, the list grows to 2 and the message fails with code 13.
    if (!message->targetUsers.contains(user))
        message->targetUsers.append(user);
    if (message->targetUsers.size() > 1)
        return ZemvoMessageResult::failure(-26, codeTooManyTargets);
    // Reached only after the target checks have passed, so a message refused above causes no save
    // and no profile request.
    if (message->senderIsNew) {
        user->Save();
        requestProfile(user);
    }
    Q_UNUSED(result)
    return accepted;
}

ZemvoMessageResult ZemvoMessageTargets::checkGroupTargets(ZemvoInbox *message, ZemvoMessageResult result,
                                                          ZemvoUser *&sender, const QString &peerName)
{
    // A received message without a sender skips this block and is not accepted by it:
    // senderBelongsToGroup returns false for a null sender, which ends in code 11.
    if (!message->sentBySelf && sender) {
        if (!adoptPeerName(message, sender, peerName))
            return ZemvoMessageResult::failure(-23, codeForgedSender);
        const QString userID = sender->getUserID();
        if (userID.isEmpty())
            return ZemvoMessageResult::failure(-23, codeNoUserName);
        if (userID == selfServerIDHash())
            return ZemvoMessageResult::failure(-23, codeNotInConvo);
        if (message->senderIsNew)
            requestProfile(sender);
    }
    // Runs after adoptPeerName because the moderator test needs the sender's user ID. The list is
    // replaced, not extended, and it is empty for a body without a room state.
    message->targetUsers = membersFromControlBody(message->body, mayChangeMembership(message, sender));
    // The first message of a conversation not stored here would otherwise name nobody. A plain
    // text under an unknown "G" id ends with its sender as the only target.
    if (message->targetUsers.isEmpty() && !message->sentBySelf && sender && !getConvoWithVGroupID(message->vGroupID))
        message->targetUsers.append(sender);
    Q_UNUSED(result)
    return accepted;
}

QList<ZemvoUser *> ZemvoMessageTargets::membersFromControlBody(const MessageBody &body, bool mayCreate)
{
    QList<ZemvoUser *> users;
    if (!body.has_control() || !body.control().has_update())
        return users;
    ZemvoUser *self = getSelfUser();
    const QString selfHash = selfServerIDHash();
    const auto &members = body.control().update().activemembers();
    if (members.size() > maxStateMembers)
        qCWarning(lcSession).nospace() << "RECV CONTROL MSG: " << members.size() << " members, only the first "
                                       << maxStateMembers << " are read";
    // The cap bounds how many look-ups and new users one message can cause: of 1200 listed
    // members, the last 200 are ignored.
    for (int i = 0; i < members.size() && i < maxStateMembers; ++i) {
        const auto &member = members.Get(i);
        const QString name = text(member.name());
        // The hash is tried first and the name only when the hash is absent or finds nobody.
        ZemvoUser *user = member.idhash().empty() ? nullptr : findUserWithServerIDHash(text(member.idhash()));
        if (!user)
            user = getUserWithUserID(name);
        if (!user && !name.isEmpty() && mayCreate) {
            int status = 0;
            user = createUserWithUsername(name, status);
            // Only status 1 counts as created; with another status the returned pointer is dropped
            // and the member is skipped below.
            if (status != 1)
                user = nullptr;
        } else if (user && user->userIDType == -1 && !name.isEmpty() && isNameOf(name, user)) {
            // Reached only when isNameOf has shown that the name belongs to this row's hash, so a
            // state cannot put a made-up name on a user known by hash alone.
            user->setUserID(name, false);
        }
        // Being listed is normal for the signed-in user, so this skip is silent, unlike the one
        // below.
        if (user && user == self)
            continue;
        if (!user || user->getUserID() == selfHash) {
            qCDebug(lcSession).noquote().nospace()
                << "CORRUPT USER IN RECV CONTROL MSG (or Unknown user found): Member Name = " << name;
            continue;
        }
        users.append(user);
    }
    return users;
}

bool ZemvoMessageTargets::mayChangeMembership(ZemvoInbox *message, ZemvoUser *sender)
{
    if (message->sentBySelf)
        return true;
    if (!sender)
        return false;
    // The message's own conversation comes first, then the stored one with its vGroupID.
    ZemvoConvo *convo = message->getConvo();
    if (!convo)
        convo = getConvoWithVGroupID(message->vGroupID);
    // A room or group being made: its sender is its creator.
    if (!convo)
        return senderBelongsToGroup(message, sender);
    // Both are required: a moderator entry without membership is not enough, nor is membership
    // alone.
    return convo->hasMember(sender) && convo->isModerator(sender->getUserID());
}

bool ZemvoMessageTargets::isNameOf(const QString &name, ZemvoUser *user)
{
    // The server ID hash is made from the name with ASCII letters lowered.
    QString lowered = name;
    // Only A to Z are lowered: "Alice" becomes "alice", while "É" stays as it is. A full Unicode
    // lowering would change such letters too and give a different hash.
    for (QChar &c : lowered) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    const QString hash = user->getServerIDHash();
    // A user without a hash matches no name.
    return !hash.isEmpty() && userIdHash(lowered) == hash;
}

ZemvoUser *ZemvoMessageTargets::findOrCreateUser(const QString &userID)
{
    if (ZemvoUser *user = getUserWithUserID(userID))
        return user;
    int status = 0;
    ZemvoUser *user = createUserWithUsername(userID, status);
    // A pointer returned with another status than 1 is not handed on, so callers need to test only
    // for null.
    return status == 1 ? user : nullptr;
}

bool ZemvoMessageTargets::senderBelongsToGroup(ZemvoInbox *message, ZemvoUser *sender)
{
    if (!sender)
        return false;
    ZemvoConvo *convo = message->getConvo();
    if (!convo)
        convo = getConvoWithVGroupID(message->vGroupID);
    // Stored membership decides alone; a state in the message cannot add its sender to a
    // conversation already known here.
    if (convo)
        return convo->hasMember(sender);
    // No stored conversation: a group starts with any message of its
    // members. A room's state must list its sender; any other message of a
    // room this device does not know yet (a device added after the room was
    // made) is kept, and the commit asks the members for the room's state.
    if (!message->vGroupID.startsWith(QLatin1Char('S')))
        return true;
    if (!message->body.has_control() || !message->body.control().has_update())
        return true;
    const QString hash = sender->getServerIDHash();
    const QString userID = sender->getUserID();
    for (const auto &member : message->body.control().update().activemembers()) {
        // The name counts only for an entry without a hash. An entry with the sender's name but
        // another user's hash does not match, and an empty user ID cannot match an entry whose
        // name is empty.
        if ((!member.idhash().empty() && text(member.idhash()) == hash)
            || (member.idhash().empty() && !userID.isEmpty() && text(member.name()) == userID))
            return true;
    }
    return false;
}

bool ZemvoMessageTargets::isOneToOneIdOf(const QString &vGroupID, ZemvoUser *peer)
{
    if (!peer || vGroupID.isEmpty())
        return false;
    // The id is derived afresh from the peer instead of being taken from the message, so a payload
    // naming someone else's conversation does not match.
    const QString expected = ZemvoOneToOneIds::of(peer);
    return !expected.isEmpty() && expected == vGroupID;
}

} // namespace ZemvoCore
