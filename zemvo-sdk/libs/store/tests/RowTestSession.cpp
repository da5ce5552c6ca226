/*
 * Builds a store for a generated account and opens a core session over it. The key file in the
 * data directory links the steps: createStore() writes it and derives the database key from it,
 * and signIn() reads it again for the session, and for the database key if the store is closed.
 * signOut() undoes the sign-in but leaves the files, so a test can sign in again.
 */
#include "RowTestSession.h"

#include "AccountFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoValueBridge.h"

#include <QFile>

namespace RowTest {

namespace {

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened reads as empty, the same as an empty file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

zemvo::SecretString databaseKeyFromFile(const QString &withPassword)
{
    CFStringRef pass = cfStringFromQString(withPassword);
    CFDataRef file = cfDataFromByteArray(readFile(ZemvoDBAdapter::keyFilePath()));
    int32_t status = 0;
    // The status is not passed on; callers recognise a failed derivation by the empty key.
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
    return AccountFixture::generate(userName, deviceId, password);
}

// The database key comes from the key file under the password, as a
// sign-in derives it.
bool createStore(const Account &account)
{
    // The files must be written first, since the key for storeAccount is derived from the key file
    // on disk; the && keeps that order.
    return AccountFixture::writeKeyFiles(account)
           && AccountFixture::storeAccount(account, databaseKeyFromFile(password));
}

ZemvoSessionRef signIn(const QString &withPassword, int32_t *statusOut)
{
    // With the store already open, the password is used only for the session below. With it
    // closed, a failure here returns before statusOut is written.
    if (!ZemvoDBAdapter::isOpen()) {
        const zemvo::SecretString key = databaseKeyFromFile(withPassword);
        if (key.empty() || !ZemvoDBAdapter::initializeDB(key, nullptr))
            return nullptr;
    }
    // The temporary row lives until savedContext returns, long enough for its values to be read.
    ZemvoSavedCtx *saved = AccountFixture::savedContext(ZemvoCore::ZemvoAccount(1));
    CFNumberRef version = numberFromLong(5980401);
    CFStringRef id = cfStringFromQString(deviceId);
    CFDataRef salt = cfDataFromByteArray(readFile(getDataFilePath(QStringLiteral("ds.zmv"))));
    CFStringRef pass = cfStringFromQString(withPassword);
    CFDataRef keyFile = cfDataFromByteArray(readFile(ZemvoDBAdapter::keyFilePath()));
    int32_t status = 0;
    ZemvoSessionRef session =
        initSessionWithSavedCtxGenNewContext(saved, version, id, salt, pass, nullptr, keyFile, &status);
    freeSavedCtx(&saved);
    if (statusOut)
        *statusOut = status;
    for (CFTypeRef o : {CFTypeRef(version), CFTypeRef(id), CFTypeRef(salt), CFTypeRef(pass), CFTypeRef(keyFile)})
        if (o)
            CFRelease(o);
    // A failed sign-in leaves the active session as it was, and the store stays open.
    if (session)
        setActiveSession(session);
    return session;
}

void signOut()
{
    // The session is cleared first, so none is active over a closed store.
    setActiveSession(nullptr);
    // Closing the store releases every listed user and device.
    ZemvoDBAdapter::closeDatabase();
}

} // namespace RowTest
