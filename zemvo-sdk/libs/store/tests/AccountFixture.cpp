/*
 * Makes a test account with the core fixture and carries it through the forms a store needs.
 * generate() turns the core's byte vectors into an Account of Qt values; writeKeyFiles() puts its
 * key file and salt on disk, and storeAccount() saves its row in a store opened with a key the
 * caller supplies. savedContext() goes the other way, from a row to the core library's structure.
 */
#include "AccountFixture.h"

#include "CoreAccountFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoValueBridge.h"

#include <QFile>

namespace AccountFixture {

namespace {

QByteArray qBytes(const coretest::ByteVector &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

// Opening for writing empties an existing file, and a short write counts as failure. Empty bytes
// succeed and leave an empty file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

Account generate(const QString &userName, const QString &deviceId, const QString &password,
                 const QByteArray &rootKeys)
{
    // Only the core gets the lower-case name: for "Ann" the keys are made for "ann", while
    // account.userName stays "Ann".
    const std::string name = userName.toLower().toStdString();
    const std::string device = deviceId.toStdString();
    coretest::TestAccount made;
    if (rootKeys.isEmpty()) {
        made = coretest::makeAccount(name, device, password.toStdString());
    } else {
        // The owner carries just the name and the packed root keys; the second device is made from
        // these two, with its own device id and password.
        coretest::TestAccount owner;
        owner.userName = name;
        owner.rootKeys.assign(rootKeys.constData(), rootKeys.constData() + rootKeys.size());
        made = coretest::makeOtherDevice(owner, device, password.toStdString());
    }
    Account account;
    account.userName = userName;
    account.deviceId = deviceId;
    account.sealedUserName = qBytes(made.sealedUserName);
    account.sealedAppID = qBytes(made.sealedAppId);
    account.ePrivateKey = qBytes(made.sealedNodeKey);
    account.userSigningKey = qBytes(made.sealedRootKey);
    account.refreshKey = qBytes(made.refreshKey);
    account.nodePublicKey = qBytes(made.nodePublicKey);
    account.keyFile = qBytes(made.keyFile);
    account.deviceSalt = qBytes(made.deviceSalt);
    account.packedStorageKeys = qBytes(made.packedStorageKeys);
    account.appIdHex = QString::fromStdString(made.appIdHex);
    account.databaseKey = QString::fromStdString(made.databaseKey);
    account.rootKeys = qBytes(made.rootKeys);
    return account;
}

std::unique_ptr<ZemvoCore::ZemvoAccount> accountRow(const Account &account)
{
    // Most of these arguments are byte arrays, so the compiler would not notice two of them
    // swapped.
    return std::make_unique<ZemvoCore::ZemvoAccount>(account.sealedUserName, account.sealedAppID,
                                                     account.refreshKey, QByteArray(), account.ePrivateKey, 0,
                                                     account.userSigningKey, QByteArray(), -1);
}

bool writeKeyFiles(const Account &account)
{
    // The salt is not written when the key file fails; a key file already written stays when the
    // salt fails.
    return writeFile(ZemvoDBAdapter::keyFilePath(), account.keyFile)
           && writeFile(getDataFilePath(QStringLiteral("ds.zmv")), account.deviceSalt);
}

bool storeAccount(const Account &account, const zemvo::SecretString &databaseKey)
{
    if (databaseKey.empty() || !ZemvoDBAdapter::initializeDB(databaseKey, nullptr))
        return false;
    const std::unique_ptr<ZemvoCore::ZemvoAccount> row = accountRow(account);
    // The row must get id 1, because the row tests' sign-in loads the account by that id; a row
    // saved under another id is reported as failure.
    return row->Save() && row->id() == 1;
}

ZemvoSavedCtx *savedContext(const ZemvoCore::ZemvoAccount &row)
{
    ZemvoSavedCtx *saved = nullptr;
    CFDataRef values[] = {cfDataFromByteArray(row.userName),    cfDataFromByteArray(row.appID),
                          cfDataFromByteArray(row.refreshKey),  cfDataFromByteArray(row.ePrivateKey),
                          cfDataFromByteArray(row.userSigningKey), cfDataFromByteArray(row.verifyInfo)};
    CFNumberRef lastAPID = cfNumberFromLongLong(row.lastAPID);
    // The argument order differs from the array order: verifyInfo is the last array element but
    // comes after lastAPID here.
    initSavedCtxDisk(&saved, values[0], values[1], values[2], values[3], values[4], lastAPID, values[5], nullptr);
    CFRelease(lastAPID);
    for (CFDataRef value : values) {
        // CFRelease must not be given null, so an element without a value is skipped.
        if (value)
            CFRelease(value);
    }
    return saved;
}

} // namespace AccountFixture
