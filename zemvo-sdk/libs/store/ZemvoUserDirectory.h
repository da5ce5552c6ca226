#pragma once

#include "ZemvoUser.h"

#include <zemvocore/ZemvoCore.h>

#include <QByteArray>
#include <QList>
#include <QString>

namespace ZemvoCore {

// The process-wide directory of users: finding a listed or stored user,
// making one from the core library's records (getOrCreateUser with its
// ZemvoUserFields), the self user, the look-ups by user ID, server ID hash
// or name, the temporary compliance bot user, and the release of every
// listed user and device when the database closes. The rows themselves are
// listed in ZemvoUserList.

// Process-wide: the self user, found or made on first use and forgotten
// when the database closes; the temporary compliance bot user.
extern ZemvoUser *selfUserCache;
extern ZemvoUser *complianceBotUser;

// Records of the core library into listed user rows.
ZemvoUser *convertUserToJobject(const ZemvoUserStorage *record, bool fullUpdate, bool returnExisting,
                                bool stampTimeFound, bool applyVerified, bool deferSave);
// What getOrCreateUser finds or makes a user row from: the row's key and
// sealed values, the contact values a full update takes over, and how an
// existing row is treated.
struct ZemvoUserFields {
    QString userIDHash;
    QString aliasHash;
    QByteArray secureUserID; // UserIDSec
    QByteArray alias;        // userAlias
    QByteArray name;         // userNameSec
    QByteArray sealedKey;    // the sealed signing key
    QByteArray uspsSec;
    QByteArray plainKey;     // the plain signing key, for the key-change check
    QString customName;
    bool starred = false;
    bool blocked = false;
    bool inactive = false;
    int verification = ZemvoUser::StateUnverified;
    // A full update takes the starred, blocked, inactive and custom-name
    // values and drops the devices of a row whose key changed.
    bool fullUpdate = false;
    // A listed row is returned untouched.
    bool returnExisting = false;
    bool stampTimeFound = false;
    bool applyVerified = false;
    // The caller saves the row later.
    bool deferSave = false;
};
ZemvoUser *getOrCreateUser(const ZemvoUserFields &fields);
// The sender of a received message by its server ID hash: the known user,
// or a stored row made under the local key of that hash (*created set),
// which the sender validation then fills with its keys and devices. Null
// without an active session or when the new row cannot be stored (the
// message then waits for its sender).
ZemvoUser *getOrCreateSender(const QString &serverIdHash, bool *created);
// The listed user of that user ID hash, loaded from the store and listed
// when it is stored but not in memory; null when there is none.
ZemvoUser *findUser(const QString &userIDHash);
ZemvoUser *createUserWithUsername(const QString &userID, int &status);
ZemvoUser *createUserFromStorage(const ZemvoUserStorage *record, bool stampTimeFound, bool deferSave);
QList<ZemvoUser *> usersFromStorageArray(CFArrayRef records, bool fullUpdate, bool returnExisting,
                                         bool stampTimeFound);
QString getSecureAlias(const QString &userID, int &status);
ZemvoUser *getSelfUser();
// False when the stored users could not be read.
bool loadAllUsers(bool dump);
ZemvoUser *getUserWithUserID(const QString &userID);
ZemvoUser *getUserWithServerIDHash(const QString &hash);
ZemvoUser *findUserWithServerIDHash(const QString &hash);
ZemvoUser *getUserWithUserIDOrName(const QString &text);
ZemvoUser *configureComplianceBot(const QString &name, const QString &keyHex, const QString &userName);
// Closing the database: every listed device and user is taken out of its
// list and released, and the self user is forgotten.
void releaseCachedUsersAndDevices();
// The stored user ID hash of an alias hash (empty when none).
QString userIDHashForAlias(const QString &aliasHash);

} // namespace ZemvoCore
