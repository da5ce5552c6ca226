#pragma once

// One account for the tests of every library above the core, made the way
// device set-up makes one (the core fixture's crypto context, the account
// row's sealed values, a key file under the password) and stored as
// registration stores it. The store tests sign in with it by password, the
// session tests open it from its storage keys.

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoSecretString.h>

#include <QByteArray>
#include <QString>

#include <memory>

namespace ZemvoCore {
class ZemvoAccount;
}

namespace AccountFixture {

struct Account {
    QString userName;
    QString deviceId;
    QByteArray sealedUserName, sealedAppID, ePrivateKey, userSigningKey, refreshKey;
    QByteArray nodePublicKey; // pub_data of the node key, what the server keeps
    QByteArray keyFile, deviceSalt, packedStorageKeys;
    QString appIdHex;
    QString databaseKey;
    QByteArray rootKeys; // packed; another device of the user is made from them
};

// A new account, or with `rootKeys` another device of the account they
// belong to. The core library keys user names in lower case.
Account generate(const QString &userName, const QString &deviceId, const QString &password,
                 const QByteArray &rootKeys = QByteArray());

// The account row as registration stores it (not saved).
std::unique_ptr<ZemvoCore::ZemvoAccount> accountRow(const Account &account);

// Writes the key file and "ds.zmv" into the data directory.
bool writeKeyFiles(const Account &account);
// Opens the store with `databaseKey` and stores the account row (id 1);
// false on any failure.
bool storeAccount(const Account &account, const zemvo::SecretString &databaseKey);

// The core library's saved context of an account row; the caller frees it.
ZemvoSavedCtx *savedContext(const ZemvoCore::ZemvoAccount &row);

} // namespace AccountFixture
