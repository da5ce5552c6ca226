#pragma once

#include "MessageBody.pb.h"

#include <QList>
#include <QString>
#include <QStringList>

// One reaction on a message: the emoji and the server ID hashes of the users
// who chose it, in the order they did.
struct ZemvoReaction
{
    QString identifier;
    QStringList users;

    bool operator==(const ZemvoReaction &other) const
    {
        return identifier == other.identifier && users == other.users;
    }
};

// The six reactions and how a body stores them. Writers use the emoji
// character itself; readers also accept its code point in decimal.
class ZemvoReactions
{
public:
    // The emoji for an identifier in either form, or a null string when it
    // is not one of the six.
    static QString canonicalIdentifier(const QString &identifier);

    // ":heart:", ":+1:" ... for a valid identifier, else empty.
    static QString shortCode(const QString &identifier);

    // The place of the reaction in the fixed order heart, thumbs up, thumbs
    // down, joy, crying, pout (0 to 5); -1 when it is not one of the six.
    static int typeOf(const QString &identifier);

    // The reactions of a body, one per emoji; entries with an unknown
    // identifier or without users are dropped (and logged).
    static QList<ZemvoReaction> load(const MessageBody &body);

    // Adds or removes one user's reaction; returns whether the list changed.
    static bool apply(QList<ZemvoReaction> &reactions, const QString &identifier, const QString &userIdHash,
                      bool added);

    // Replaces the body's reactions by the list, one entry per identifier.
    static void write(MessageBody &body, const QList<ZemvoReaction> &reactions);
};
