#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace ZemvoCore {

// The pieces the display texts of room changes are made of.
class ZemvoControlTexts
{
    Q_DECLARE_TR_FUNCTIONS(ZemvoControlTexts)

public:
    // "", "ann", "ann and ben", "ann, ben, and cy".
    static QString joinDisplayNames(const QStringList &names);
    // "Added 2 members. " and a blank line, the names, a newline
    // ("Re-added ..." for members added again after a key verification).
    static QString addedMembersText(const QStringList &names, bool reAdded);
    static QString removedMembersText(const QStringList &names);
    // Room Name to "title" (Group for a group).
    static QString roomNameChangeText(const QString &title, bool isRoom);
    static QString roomDescriptionChangeText(const QString &description, bool isRoom);
    // "Room" or "Group".
    static QString roomOrGroup(bool isRoom);
    // The time a time-to-live or burn-on-read setting shows ("5 Minutes").
    static QString ttlText(int seconds);
    // The display names of the users of these server ID hashes (the user
    // ID when a user has no name); hashes of unknown users are left out.
    static QStringList displayNamesForHashes(const QStringList &serverIDHashes);

private:
    // `one` for a single name, else `many` with the count; the last
    // placeholder takes the blank line, then the names and a newline.
    static QString countedNamesText(const QStringList &names, const QString &one, const QString &many);
};

} // namespace ZemvoCore
