/*
 * Looks up a conversation by the vGroupID generated from its members and type, and creates it on
 * request. A caller sets the public fields and adds names first, then runs serviceExecute, which
 * resolves the names for a one-to-one conversation and calls create when the lookup finds nothing.
 */
#include "ZemvoConvoFind.h"

#include "ZemvoControlLog.h"
#include "ZemvoConvo.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

bool ZemvoConvoFind::addUserName(const QString &userID)
{
    // Read before the increment, because operator[] inserts a missing key. Adding "ann" twice
    // returns true, then false, and leaves a count of 2.
    const bool isNew = !userNames.contains(userID);
    ++userNames[userID];
    return isNew;
}

QList<ZemvoUser *> ZemvoConvoFind::resolvedUsers() const
{
    QList<ZemvoUser *> users;
    for (auto it = userNames.cbegin(); it != userNames.cend(); ++it) {
        if (ZemvoUser *user = ZemvoCore::getUserWithUserID(it.key()))
            users.append(user);
    }
    return users;
}

// Stops at the first unknown name, so members may already hold earlier users when this returns
// false; the caller then drops the list.
bool ZemvoConvoFind::resolveMembers(QList<ZemvoUser *> &members) const
{
    for (auto it = userNames.cbegin(); it != userNames.cend(); ++it) {
        ZemvoUser *user = ZemvoCore::getUserWithUserID(it.key());
        if (!user) {
            qCDebug(lcControl).noquote() << "CONVO FIND: '" + it.key() + "' is not a valid user name.";
            return false;
        }
        members.append(user);
    }
    return true;
}

ZemvoConvo *ZemvoConvoFind::serviceExecute()
{
    QList<ZemvoUser *> members;
    if (convoType == ZemvoConvo::OneToOne) {
        // A one-to-one conversation without its member would get no id of
        // its own; nothing is found or made for it.
        if (userNames.isEmpty() || !resolveMembers(members))
            return result;
    }
    // For a room or group, members is still empty here, as its names are not resolved.
    const QString vGroupID = ZemvoConvo::generateVGroupID(members, convoType);
    if (vGroupID.isEmpty())
        return result;
    result = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (!result && createIfMissing)
        result = create(vGroupID, members);
    return result;
}

ZemvoConvo *ZemvoConvoFind::create(const QString &vGroupID, const QList<ZemvoUser *> &members)
{
    static const char *const lines[] = {"ZemvoConvofindService::serviceExecute: Creating 1:1 convo",
                                        "ZemvoConvofindService::serviceExecute: Creating Secure Room",
                                        "ZemvoConvofindService::serviceExecute: Creating Group Conversation"};
    // Keeps the index inside the three log lines; another type skips just the log.
    if (convoType >= 0 && convoType <= 2)
        qCDebug(lcControl) << lines[convoType];
    auto *convo = new ZemvoConvo(vGroupID, QString(), members, quint32(ttl), convoType, true, bor, createIfMissing);
    // Trimming serves the test alone; the title is stored as given.
    if (convoType == ZemvoConvo::Room && !title.trimmed().isEmpty())
        convo->setVGroupTag(title);
    return convo;
}
