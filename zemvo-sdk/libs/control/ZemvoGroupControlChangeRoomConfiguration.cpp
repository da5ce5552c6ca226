/*
 * Builds, checks and words a room state that changes settings. For sending, each setter stores a
 * value and raises its bit in changeFlags; for a received state the base constructor derives the
 * bits from the wire's marks. The same bits then decide whether the state is valid, which changes
 * the base writes to the body and which lines the user reads. A field assigned directly, without
 * its setter, is therefore not announced as a change.
 */
#include "ZemvoGroupControlChangeRoomConfiguration.h"

#include "ZemvoControlTexts.h"

namespace ZemvoCore {

namespace {

// Applies both when a ttl is set and when it is shown: setTtl(59) is dropped, setTtl(60) is taken.
constexpr int minimumTtl = 60;

} // namespace

ZemvoGroupControlChangeRoomConfiguration::ZemvoGroupControlChangeRoomConfiguration(
    const ZemvoControlReading &reading, const QString &vGroupID)
    : ZemvoGroupControlCreateSecureRoom(reading, vGroupID, CtlEditRoomSettings)
{
}

ZemvoGroupControlChangeRoomConfiguration::ZemvoGroupControlChangeRoomConfiguration(
    const QStringList &moderators, int ttl, const QString &title, const QString &description, int bor,
    const QString &vGroupID, const FileVaultInfo &fileVaultInfo)
    : ZemvoGroupControlCreateSecureRoom(CtlEditRoomSettings, moderators, ttl, title, description, bor, vGroupID,
                                        fileVaultInfo)
{
}

bool ZemvoGroupControlChangeRoomConfiguration::isValid() const
{
    // A state just built for sending fails here until a setter has raised a flag.
    return ZemvoGroupControlCreateSecureRoom::isValid() && changeFlags != ChangeNone;
}

QByteArray ZemvoGroupControlChangeRoomConfiguration::serialize() const
{
    return serializeAs("CHANGE PARAMETERS MESSAGE");
}

void ZemvoGroupControlChangeRoomConfiguration::setTtl(int value)
{
    // Leaves the earlier ttl and the flags untouched, and the caller is not told.
    if (value < minimumTtl)
        return;
    ttl = value;
    // Flags add up: setTtl(3600) followed by setTitle gives 2 | 4 = 6.
    changeFlags |= ChangeTtl;
}

void ZemvoGroupControlChangeRoomConfiguration::setBor(int value)
{
    // A negative value is stored as 0, and 0 still counts as a change.
    bor = qMax(0, value);
    changeFlags |= ChangeBor;
}

void ZemvoGroupControlChangeRoomConfiguration::setTitle(const QString &value)
{
    title = value;
    changeFlags |= ChangeTitle;
}

void ZemvoGroupControlChangeRoomConfiguration::setDescription(const QString &value)
{
    description = value;
    changeFlags |= ChangeDescription;
}

void ZemvoGroupControlChangeRoomConfiguration::setModerators(const QStringList &serverIDHashes)
{
    // Replaces the whole list. An empty one makes isValid fail, whatever else changed.
    moderators = serverIDHashes;
    changeFlags |= ChangeModerators;
}

void ZemvoGroupControlChangeRoomConfiguration::setFileVaultInfo(const FileVaultInfo &value)
{
    fileVaultInfo = value;
    changeFlags |= ChangeFileVault;
}

QString ZemvoGroupControlChangeRoomConfiguration::displayText(const QString &) const
{
    QStringList lines;
    switch (convoKind()) {
    // Returns before the vault line below, so a one-to-one conversation shows no text for any
    // change.
    case OneToOne: return {};
    case Room: lines = roomLines(); break;
    case Group: lines = groupLines(); break;
    }
    if (changeFlags & ChangeFileVault)
        lines.append(tr("Changed the Saved Items."));
    return lines.join(QLatin1Char('\n'));
}

QStringList ZemvoGroupControlChangeRoomConfiguration::roomLines() const
{
    QStringList lines;
    const QString room = ZemvoControlTexts::roomOrGroup(true);
    if (changeFlags & ChangeTitle)
        lines.append(ZemvoControlTexts::roomNameChangeText(title, true));
    if (changeFlags & ChangeDescription)
        lines.append(ZemvoControlTexts::roomDescriptionChangeText(description, true));
    // A received ttl never went through setTtl, so the minimum is checked again: a ttl of 30
    // marked as changed gets no line, though the state can still be valid.
    if ((changeFlags & ChangeTtl) && ttl >= minimumTtl)
        lines.append(tr("%1 Expiration to %2").arg(room, ZemvoControlTexts::ttlText(ttl)));
    if (changeFlags & ChangeBor)
        lines.append(tr("%1 Burn-On-Read to %2").arg(room, ZemvoControlTexts::ttlText(bor)));
    // Names everyone on the new list, not just those who were added to it.
    if (changeFlags & ChangeModerators)
        lines.append(ZemvoControlTexts::joinDisplayNames(ZemvoControlTexts::displayNamesForHashes(moderators)));
    return lines;
}

// Another member's expiry choice in a group is theirs alone: only the
// user's own change of it is shown.
QStringList ZemvoGroupControlChangeRoomConfiguration::groupLines() const
{
    QStringList lines;
    if (changeFlags & ChangeTitle)
        lines.append(ZemvoControlTexts::roomNameChangeText(title, false));
    if (changeFlags & ChangeDescription)
        lines.append(ZemvoControlTexts::roomDescriptionChangeText(description, false));
    // The name and description lines must come before this return, as they are shown whoever made
    // the change; the ttl and burn-on-read lines must stay after it.
    if (!fromSelf())
        return lines;
    if ((changeFlags & ChangeTtl) && ttl >= minimumTtl)
        lines.append(tr("You changed your expiration time to %1").arg(ZemvoControlTexts::ttlText(ttl)));
    if (changeFlags & ChangeBor)
        lines.append(tr("You changed your Burn-on-read time to %1").arg(ZemvoControlTexts::ttlText(bor)));
    return lines;
}

} // namespace ZemvoCore
