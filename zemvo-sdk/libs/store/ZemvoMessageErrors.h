#pragma once

#include <QList>
#include <QString>

namespace ZemvoCore {

class ZemvoError;
class ZemvoMessage;

// The error records of a message: rows of "Zemvo_Error" that refer to the
// message row, loaded into the message's `errors` (which owns them).
class ZemvoMessageErrors
{
public:
    ZemvoMessageErrors() = delete;

    // An error of the message; with a userIDHash, one that concerns that
    // recipient.
    static void add(ZemvoMessage &message, int code, const QString &text, const QString &userIDHash);
    // The stored error records, newly loaded; the caller owns them.
    static QList<ZemvoError *> fetch(const ZemvoMessage &message);
    // The loaded records, loaded first when there are none.
    static QList<ZemvoError *> get(ZemvoMessage &message);
    static void reload(ZemvoMessage &message);
    // The stored and loaded records of that user (an empty userRef: those
    // of no listed user).
    static void removeForUser(ZemvoMessage &message, const QString &userRef);
    // The loaded records are deleted.
    static void release(ZemvoMessage &message);
    // The stored records go as well (the message row is deleted).
    static void deleteAll(ZemvoMessage &message);
};

} // namespace ZemvoCore
