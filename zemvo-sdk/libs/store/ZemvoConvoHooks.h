#pragma once

#include <QList>
#include <QString>

#include <functional>

class EnvironmentMgr;

namespace ZemvoCore {

class ZemvoUser;

// What conversations need of objects that live above the store, besides
// the application clock and the file-transfer service that they share with
// the message rows (ZemvoMessageLinks): the session's default time-to-live,
// the user status refresh manager and the core library's conversation ids.
// The runtime sets them once, on the GUI thread, before the first login;
// tests set their own. An unset hook means the provider is not there: the
// time-to-live reads -1, and the step that needs the rest does nothing. The
// network's configuration and the database service are lower or beside:
// read through their instance().
struct ZemvoConvoHooks
{
    // The session's default time-to-live; -1 when the session reports an
    // error.
    std::function<qint64()> defaultTTL;
    // A status request for one user (forceKeyUpdate).
    std::function<void(ZemvoUser *user, bool forceKeyUpdate)> singleUserStatusRefresh;
    // The vGroupID of a member list; status 1 on success.
    std::function<QString(const QList<ZemvoUser *> &users, bool room, int &status)> generateVGroupID;

    static ZemvoConvoHooks &instance();

    // Readings with the defaults above; the clock is the message rows'
    // (-1 without one).
    static qint64 clockNow();
    static qint64 sessionDefaultTTL();
    static EnvironmentMgr *environmentMgr();
};

} // namespace ZemvoCore
