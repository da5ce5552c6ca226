#pragma once

#include <QString>

namespace ZemvoCore {

class ZemvoAccount;

// What message and conversation rows need of the signed-in session, which
// lives above the store: its account row, its application clock, its
// default time-to-live and the core library's decode context of a message;
// and the file-transfer service's removal of an attachment's local copies.
// The session library installs its implementation at start (the runtime
// object does so, and null at stop); until then a do-nothing one answers:
// no account, no clock (-1), no time-to-live (-1), nothing to close or
// remove.
class ZemvoMessageEnvironment
{
public:
    virtual ~ZemvoMessageEnvironment() = default;

    virtual ZemvoAccount *account() const { return nullptr; }
    // The application clock's current time in seconds; negative when the
    // clock is not running.
    virtual qint64 clockTime() const { return -1; }
    // The session's default time-to-live; -1 when the session reports an
    // error.
    virtual qint64 defaultTTL() const { return -1; }
    // Closes the core library's decode context of a deleted message, so the
    // context does not outlive it.
    virtual void closeDecodeContext(const QString &) {}
    // Removes an attachment's local copies by its guid.
    virtual void removeAttachmentCopies(const QString &) {}

    // The installed environment; the caller keeps ownership and installs
    // null before deleting.
    static ZemvoMessageEnvironment &current();
    static void install(ZemvoMessageEnvironment *environment);

    // Readings of the installed environment.
    static ZemvoAccount *currentAccount() { return current().account(); }
    static qint64 currentClockTime(); // -1 without a clock
};

} // namespace ZemvoCore
