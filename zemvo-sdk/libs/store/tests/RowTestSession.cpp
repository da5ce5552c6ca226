#include "RowTestSession.h"

#include "CoreAccountFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoApp.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoNotifyList.h"
#include "ZemvoUser.h"
#include "ZemvoUserList.h"
#include "ZemvoValueBridge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace RowTest {

namespace {

QByteArray qBytes(const coretest::ByteVector &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

QString dataPath(const QString &name)
{
    return QFileInfo(ZemvoDBAdapter::databaseFilePath()).dir().filePath(name);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

zemvo::SecretString databaseKeyFromFile(const QString &withPassword)
{
    CFStringRef pass = cfStringFromQString(withPassword);
    CFDataRef file = cfDataFromByteArray(readFile(ZemvoDBAdapter::databaseFilePath() + QStringLiteral(".zmv")));
    int32_t status = 0;
    zemvo::SecretString key = secretStringFromCFString(zemvoDataBaseKeyPasswordToDBKey(pass, file, &status), true);
    if (pass)
        CFRelease(pass);
    if (file)
        CFRelease(file);
    return key;
}

} // namespace

Account generateAccount(const QString &userName)
{
    const coretest::TestAccount made =
        coretest::makeAccount(userName.toStdString(), deviceId.toStdString(), password.toStdString());
    Account account;
    account.userName = qBytes(made.sealedUserName);
    account.appID = qBytes(made.sealedAppId);
    account.ePrivateKey = qBytes(made.sealedNodeKey);
    account.userSigningKey = qBytes(made.sealedRootKey);
    account.refreshKey = qBytes(made.refreshKey);
    account.keyFile = qBytes(made.keyFile);
    account.deviceSalt = qBytes(made.deviceSalt);
    account.appIdHex = QString::fromStdString(made.appIdHex);
    return account;
}

bool createStore(const Account &account)
{
    if (!writeFile(ZemvoDBAdapter::databaseFilePath() + QStringLiteral(".zmv"), account.keyFile)
        || !writeFile(dataPath(QStringLiteral("ds.zmv")), account.deviceSalt))
        return false;
    const zemvo::SecretString key = databaseKeyFromFile(password);
    if (key.empty() || !ZemvoDBAdapter::initializeDB(key, nullptr))
        return false;
    ZemvoCore::ZemvoAccount row(account.userName, account.appID, account.refreshKey, QByteArray(),
                                account.ePrivateKey, 0, account.userSigningKey, QByteArray(), -1);
    return row.Save() && row.id() == 1;
}

ZemvoSessionRef signIn(const QString &withPassword, int32_t *statusOut)
{
    if (!ZemvoDBAdapter::isOpen()) {
        const zemvo::SecretString key = databaseKeyFromFile(withPassword);
        if (key.empty() || !ZemvoDBAdapter::initializeDB(key, nullptr))
            return nullptr;
    }
    ZemvoCore::ZemvoAccount account(1);
    ZemvoSavedCtx *saved = nullptr;
    CFDataRef v[] = {cfDataFromByteArray(account.userName), cfDataFromByteArray(account.appID),
                     cfDataFromByteArray(account.refreshKey), cfDataFromByteArray(account.ePrivateKey),
                     cfDataFromByteArray(account.userSigningKey), cfDataFromByteArray(account.verifyInfo)};
    CFNumberRef lastAPID = cfNumberFromLongLong(account.lastAPID);
    initSavedCtxDisk(&saved, v[0], v[1], v[2], v[3], v[4], lastAPID, v[5], nullptr);
    CFNumberRef version = numberFromLong(5980401);
    CFStringRef id = cfStringFromQString(deviceId);
    CFDataRef salt = cfDataFromByteArray(readFile(dataPath(QStringLiteral("ds.zmv"))));
    CFStringRef pass = cfStringFromQString(withPassword);
    CFDataRef keyFile = cfDataFromByteArray(readFile(ZemvoDBAdapter::databaseFilePath() + QStringLiteral(".zmv")));
    int32_t status = 0;
    ZemvoSessionRef session =
        initSessionWithSavedCtxGenNewContext(saved, version, id, salt, pass, nullptr, keyFile, &status);
    freeSavedCtx(&saved);
    if (statusOut)
        *statusOut = status;
    for (CFTypeRef o : {CFTypeRef(lastAPID), CFTypeRef(version), CFTypeRef(id), CFTypeRef(salt), CFTypeRef(pass),
                        CFTypeRef(keyFile)})
        if (o)
            CFRelease(o);
    for (CFDataRef o : v)
        if (o)
            CFRelease(o);
    if (session)
        setActiveSession(session);
    return session;
}

void signOut()
{
    setActiveSession(nullptr);
    // Closing the store releases every listed user and device.
    ZemvoDBAdapter::closeDatabase();
}

} // namespace RowTest
