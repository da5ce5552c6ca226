#pragma once

#include <QString>

#include <functional>

namespace ZemvoCore {

class ZemvoAccount;

// What message rows need of the layers above the store: the signed-in
// session's account and application clock, the file-transfer
// service, the message decoder and the status
// texts. The runtime object
// installs them once, on the GUI thread, before the first login; an unset
// entry behaves as "not there" (no account, no clock, no limit, no texts).
struct ZemvoMessageLinks
{
    std::function<ZemvoAccount *()> account;
    // The application clock's current time in seconds; negative when the
    // clock is not running.
    std::function<qint64()> clockTime;
    // A command of the file-transfer service (4 removes an attachment's
    // local copies by guid).
    std::function<void(int command, const QString &guid)> fileTransferCommand;
    // Closes the core library's decode context of a message (by its id)
    // when the message is deleted, so the context does not outlive it.
    std::function<void(const QString &msgID)> closeDecodeContext;
    // The core library's status text and the server's API code text.
    std::function<QString(int status)> statusText;
    std::function<QString(int code)> apiCodeText;

    static ZemvoMessageLinks &instance();

    // Convenience readers that honour unset entries.
    static ZemvoAccount *currentAccount();
    static qint64 currentClockTime(); // -1 without a clock
};

} // namespace ZemvoCore
