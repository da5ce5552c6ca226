#pragma once

#include <QList>
#include <QString>

#include <functional>

class EnvironmentMgr;
class ZemvoDatabaseService;

namespace ZemvoCore {

class ZemvoUser;

// What conversations need of objects that live above the store: the
// session's application clock and default time-to-live, the network's
// configuration, the database service, the user status refresh manager,
// the file-transfer service and the core library's conversation ids. The
// runtime sets them once, on the GUI thread, before the first login; tests
// set their own. An unset hook means the provider is not there: the clock
// reads -1, the time-to-live -1, and the step that needs the rest does
// nothing.
struct ZemvoConvoHooks
{
    // Seconds of the application clock.
    std::function<qint64()> appClockTime;
    // The session's default time-to-live; -1 when the session reports an
    // error.
    std::function<qint64()> defaultTTL;
    std::function<EnvironmentMgr *()> environment;
    std::function<ZemvoDatabaseService *()> databaseService;
    // A status request for one user (forceKeyUpdate).
    std::function<void(ZemvoUser *user, bool forceKeyUpdate)> singleUserStatusRefresh;
    // File-transfer command 4: drop a file's local copies.
    std::function<void(const QString &guid)> removeTransferFiles;
    // The vGroupID of a member list; status 1 on success.
    std::function<QString(const QList<ZemvoUser *> &users, bool room, int &status)> generateVGroupID;

    static ZemvoConvoHooks &instance();

    // Readings with the defaults above.
    static qint64 clockNow();
    static qint64 sessionDefaultTTL();
    static EnvironmentMgr *environmentMgr();
};

} // namespace ZemvoCore
