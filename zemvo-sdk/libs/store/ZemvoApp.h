#pragma once

#include "ZemvoDBObject.h"
#include "ZemvoSealSite.h"

#include <QByteArray>
#include <QString>

namespace ZemvoCore {

class ZemvoUser;

// One device of one user ("Zemvo_App"). Held by the app list under its app
// ID hash, by its user's apps and by its user's app index.
class ZemvoApp : public ZemvoDBObject
{
public:
    enum State { Uninitialized = 0, Active = 1, Suspended = 2 };

    // A sealed column of the device row with this appIDHash (its identity).
    static ZemvoSealSite sealSite(const QString &appIDHash, const QString &column);
    ZemvoSealSite sealSite(const QString &column) const { return sealSite(appIDHash, column); }

    ZemvoApp(int id, ZemvoUser *user);
    ~ZemvoApp() override;

    // True for a new row (then the id is the one SQLite assigned).
    bool Save() override;
    void onRowLoaded() override {}

    static int getAppIDWithIDHash(const QString &hash);
    bool setAppState(int state);
    void merge(const ZemvoApp &other);
    bool isValid() const { return !appIDHash.isEmpty() && !appIDSec.isEmpty(); }
    QByteArray getPubKey2Plain();
    QByteArray getSigningKeySigPlain();
    void dumpInfo(const QString &prefix) const;

    ZemvoUser *user = nullptr;
    QString appIDHash;
    QString appID;
    QByteArray appIDSec;
    QByteArray pubKey;
    QByteArray pubKey2;
    QByteArray pubKey2Plain;
    QByteArray ecSigningKeySig;
    QByteArray ecSigningKeySigPlain;
    QByteArray extraKey1, extraKey2, extraKey3, extraKey4;
    int verified = 0;
    int serverStatus = Uninitialized;

private:
    void load(int id);
};

// The listed device of a hash, else the stored one, else a new one; null for
// an empty hash and for a device that belongs to another user.
ZemvoApp *getAppWithIDHash(const QString &hash, ZemvoUser *user, bool save);
// Finds or creates the device and takes the given values.
ZemvoApp *getZemvoApp(const QString &hash, const QByteArray &appIDSec, const QByteArray &pubKey,
                      const QByteArray &pubKey2, const QByteArray &extraKey1, const QByteArray &extraKey2,
                      const QByteArray &extraKey3, const QByteArray &extraKey4, const QByteArray &ecSigningKeySig,
                      int verified, ZemvoUser *user, int state, const QString &appID, bool save);

} // namespace ZemvoCore
