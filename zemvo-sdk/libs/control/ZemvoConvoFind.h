#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoUser;
}

// Finds the conversation of a set of users and a kind of conversation, and
// creates it when it is missing. A one-to-one conversation's vGroupID is
// derived from its member, so every device finds the same one again; a room
// or group gets a fresh vGroupID from the core library, without members
// (its creator adds them). Short-lived, on the caller's stack; it never
// deletes the conversation, which belongs to the store.
class ZemvoConvoFind : public QObject
{
public:
    ZemvoConvoFind() = default;

    // Counts the name; true when it was not asked for before.
    bool addUserName(const QString &userID);
    // Finds or creates the conversation; it also stays in `result`.
    ZemvoCore::ZemvoConvo *serviceExecute();
    // The users of the names, in name order; names without a user are
    // skipped.
    QList<ZemvoCore::ZemvoUser *> resolvedUsers() const;

    ZemvoCore::ZemvoConvo *result = nullptr;
    bool createIfMissing = false;
    int ttl = 0;
    int bor = 0;
    int convoType = 0; // 0 one-to-one, 1 secure room, 2 group
    QString title;
    QMap<QString, int> userNames;

private:
    // The members of a one-to-one conversation; false when a name is not a
    // known user.
    bool resolveMembers(QList<ZemvoCore::ZemvoUser *> &members) const;
    ZemvoCore::ZemvoConvo *create(const QString &vGroupID, const QList<ZemvoCore::ZemvoUser *> &members);
};
