/*
 * Builds, checks and words a room state that adds or removes members. The base constructors take
 * the settings, and the base's buildControlBody writes the body and calls back the hooks
 * overridden by this class, so the member lists reach the body without a builder of their own.
 * Members are kept as server ID hashes and turned into names only for display.
 */
#include "ZemvoGroupControlChangeMembers.h"

#include "ZemvoControlContent.h"
#include "ZemvoControlTexts.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

ZemvoGroupControlChangeMembers::ZemvoGroupControlChangeMembers(const ZemvoControlReading &reading,
                                                               const QString &vGroupID)
    : ZemvoGroupControlCreateSecureRoom(reading, vGroupID, CtlEditRoomMembers),
      addedMembers(reading.addedMembers),
      deletedMembers(reading.deletedMembers),
      reAdded(reading.reAdded)
{
}

ZemvoGroupControlChangeMembers::ZemvoGroupControlChangeMembers(const QStringList &addedMembers,
                                                               const QStringList &deletedMembers,
                                                               const QStringList &moderators, int ttl,
                                                               const QString &title, const QString &description,
                                                               int bor, const QString &vGroupID, bool reAdded,
                                                               const FileVaultInfo &fileVaultInfo)
    : ZemvoGroupControlCreateSecureRoom(CtlEditRoomMembers, moderators, ttl, title, description, bor, vGroupID,
                                        fileVaultInfo),
      addedMembers(addedMembers),
      deletedMembers(deletedMembers),
      reAdded(reAdded)
{
}

bool ZemvoGroupControlChangeMembers::isValid() const
{
    // With both lists empty the state changes nobody and is refused, even when its settings pass
    // the base check.
    return (!addedMembers.isEmpty() || !deletedMembers.isEmpty()) && ZemvoGroupControlCreateSecureRoom::isValid();
}

QByteArray ZemvoGroupControlChangeMembers::serialize() const
{
    return serializeAs("CHANGE MEMBERS MESSAGE");
}

QString ZemvoGroupControlChangeMembers::displayText(const QString &) const
{
    QString text;
    const QStringList added = ZemvoControlTexts::displayNamesForHashes(addedMembers);
    // Tested after the name lookup, so a list that yields no names adds no line.
    if (!added.isEmpty())
        text = ZemvoControlTexts::addedMembersText(added, reAdded);
    const QStringList removed = ZemvoControlTexts::displayNamesForHashes(deletedMembers);
    if (!removed.isEmpty()) {
        // The break goes between two parts only; a pure removal must not start with an empty line.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += ZemvoControlTexts::removedMembersText(removed);
    }
    return text;
}

// Runs inside the base's buildControlBody, after the active members. With members A, B, C and B
// deleted, the body lists A and C as active and B as deleted.
void ZemvoGroupControlChangeMembers::addMembersToBody(MessageBody_Control_State &state) const
{
    for (const QString &hash : addedMembers)
        state.add_addedmembers(hash.toStdString());
    for (const QString &hash : deletedMembers)
        state.add_deletedmembers(hash.toStdString());
    state.set_readded(reAdded);
}

// Stays empty so that the base version does not write a changes list from changeFlags.
void ZemvoGroupControlChangeMembers::setChangeFields(MessageBody_Control_State &) const {}

} // namespace ZemvoCore
