#pragma once

#include <zemvocore/ZemvoCore.h>

#include <QByteArray>
#include <QList>
#include <QString>

namespace ZemvoCore {

class ZemvoApp;
class ZemvoUser;

// The identity of a user row: the plain user ID opened from its sealed
// copies and the ID's type, the secure alias, the server ID hash, the
// signing key (sealed in the row, plain in memory) and the core library's
// record made of them. Works on the row's fields; holds nothing itself.
class ZemvoUserIdentity
{
public:
    ZemvoUserIdentity() = delete;

    static QString userID(ZemvoUser &user);
    // 1 an e-mail address, 0 a plain user name, -1 invalid.
    static int userIDTypeOf(const QString &text);
    static bool setUserID(ZemvoUser &user, const QString &userID, bool markBackup);
    static void updateUserID(ZemvoUser &user, const QString &newID);
    static QString serverIDHash(ZemvoUser &user);
    static void updateAliasAndKey(ZemvoUser &user, const QString &aliasHash, const QByteArray &alias,
                                  const QByteArray &nameSec, const QByteArray &sealedKey, bool checkKeyChange,
                                  bool skipKey);
    static void setSigningKeyBytes(ZemvoUser &user, const QByteArray &sealedKey);
    static void setSigningKey(ZemvoUser &user, const QByteArray &plainKey, bool notify);
    // The core library's record of the user (null when it cannot be made);
    // the caller frees it.
    static ZemvoUserStorage *toUserStorage(const ZemvoUser &user);
    static ZemvoUserStorage *toUserStorageWithApps(const ZemvoUser &user, const QList<ZemvoApp *> &devices);
};

} // namespace ZemvoCore
