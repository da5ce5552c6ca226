/*
 * Composes the translated fragments for room changes: name lists, counts, titles and times. The
 * added and removed texts share countedNamesText, which lets joinDisplayNames format the list.
 */
#include "ZemvoControlTexts.h"

#include "EnvironmentMgr.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

namespace ZemvoCore {

QString ZemvoControlTexts::joinDisplayNames(const QStringList &names)
{
    switch (names.size()) {
    case 0: return {};
    case 1: return names.first();
    // The two-argument arg() fills both places in one pass, so a name that itself contains %2 is
    // left as it is.
    case 2: return tr("%1 and %2").arg(names.at(0), names.at(1));
    default: break;
    }
    QStringList head = names;
    const QString last = head.takeLast();
    // For ann, ben and cy, head joins to "ann, ben" and the rest adds ", and cy".
    return head.join(QStringLiteral(", ")) + QStringLiteral(", ") + tr("and ") + last;
}

QString ZemvoControlTexts::countedNamesText(const QStringList &names, const QString &one, const QString &many)
{
    const QString blankLine = QStringLiteral("\n\n");
    // The single form has no count, so the blank line is its %1 instead of %2. An empty list takes
    // the plural form with 0. Names are appended after arg(), so percent signs in them are never
    // read as placeholders.
    const QString head = names.size() == 1 ? one.arg(blankLine) : many.arg(QString::number(names.size()), blankLine);
    return head + joinDisplayNames(names) + QLatin1Char('\n');
}

QString ZemvoControlTexts::addedMembersText(const QStringList &names, bool reAdded)
{
    if (reAdded)
        return countedNamesText(names, tr("Re-added 1 member. %1"), tr("Re-added %1 members. %2"));
    return countedNamesText(names, tr("Added 1 member. %1"), tr("Added %1 members. %2"));
}

QString ZemvoControlTexts::removedMembersText(const QStringList &names)
{
    return countedNamesText(names, tr("Removed 1 member. %1"), tr("Removed %1 members. %2"));
}

QString ZemvoControlTexts::roomOrGroup(bool isRoom)
{
    return isRoom ? tr("Room") : tr("Group");
}

QString ZemvoControlTexts::roomNameChangeText(const QString &title, bool isRoom)
{
    return tr("%1 Name to \"%2\"").arg(roomOrGroup(isRoom), title);
}

QString ZemvoControlTexts::roomDescriptionChangeText(const QString &description, bool isRoom)
{
    return tr("%1 Description to \"%2\"").arg(roomOrGroup(isRoom), description);
}

QString ZemvoControlTexts::ttlText(int seconds)
{
    if (EnvironmentMgr *environment = EnvironmentMgr::instance())
        return environment->getRemainingStringFromTTL(seconds);
    // Without an environment the bare number is shown: 300 gives "300".
    return QString::number(seconds);
}

QStringList ZemvoControlTexts::displayNamesForHashes(const QStringList &serverIDHashes)
{
    QStringList names;
    for (const QString &hash : serverIDHashes) {
        if (ZemvoUser *user = getUserWithServerIDHash(hash))
            names.append(user->getDisplayName(true));
    }
    // The list can be shorter than the input: three hashes with one unknown user give two names,
    // and a count taken from it says 2.
    return names;
}

} // namespace ZemvoCore
