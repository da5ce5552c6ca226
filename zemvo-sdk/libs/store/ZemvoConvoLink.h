#pragma once

#include <QList>
#include <QString>

class ZemvoMessageList;

namespace ZemvoCore {

class ZemvoConvo;
class ZemvoUser;

// What a message needs of its conversation. The conversation row implements
// it next to its row base, so a message can hold its conversation without
// the message code depending on the conversation's own header, and the
// conversation list's items can be cast to it.
class ZemvoConvoLink
{
public:
    virtual ~ZemvoConvoLink() = default;

    // The conversation row itself.
    virtual ZemvoConvo *linkedConvo() = 0;
    // The conversation's _id; -1 while it has never been stored.
    virtual int convoRowId() const = 0;
    virtual QString convoVGroupID() const = 0;
    // The convoType column: 1 room, 2 group, anything else one-to-one.
    virtual int convoKind() const = 0;
    // The conversation's cached messages, keyed by message id.
    virtual ZemvoMessageList *convoMessageList() = 0;
    // Lowers the conversation's earliest cleanup time to t when t is earlier.
    virtual void lowerEarliestCleanupTime(qint64 t) = 0;
    // A copy of the member list, taken under the member lock.
    virtual QList<ZemvoUser *> convoMembers() = 0;

    // The loaded conversation with this vGroupID, or null.
    static ZemvoConvoLink *find(const QString &vGroupID);
};

} // namespace ZemvoCore
