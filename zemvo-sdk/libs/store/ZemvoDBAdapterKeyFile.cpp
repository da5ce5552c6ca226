// The database key file of ZemvoDBAdapter; the core library turns its bytes
// and the password into the database key text.
#include "ZemvoDBAdapter.h"

#include "ZemvoAppContext.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoStoreLog.h"

#include <QFile>
#include <QMutex>
#include <QSaveFile>

namespace {

// The key text last derived by a key-file operation; the caller reads it
// and hands it to initializeDB.
QMutex currentKeyMutex;
zemvo::SecretString currentKey; // guarded by currentKeyMutex; wiped when replaced

void setCurrentKey(zemvo::SecretString key)
{
    QMutexLocker lock(&currentKeyMutex);
    zemvo::wipeSecret(currentKey);
    currentKey = std::move(key);
}

zemvo::SecretString takeCurrentKey()
{
    QMutexLocker lock(&currentKeyMutex);
    return currentKey;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString ZemvoDBAdapter::keyFilePath()
{
    return databaseFilePath() + QStringLiteral(".zmv");
}

zemvo::SecretString ZemvoDBAdapter::writeDBKeyFile(const QByteArray &keyBytes, const QString &password)
{
    // Written aside and renamed over the old file, so a failed write never
    // leaves a truncated key file behind.
    QSaveFile file(keyFilePath());
    const bool written = file.open(QIODevice::WriteOnly) && file.write(keyBytes) == keyBytes.size() && file.commit();
    if (!written) {
        qCCritical(lcStore).noquote() << "DATABASE KEY FILE: Can't write the key file, " + file.errorString();
        setCurrentKey({});
        return {};
    }
    setCurrentKey(databaseKeyFromPassword(password, keyBytes));
    return takeCurrentKey();
}

zemvo::SecretString ZemvoDBAdapter::loadDBKey(const QString &password, const QString &, int mode)
{
    // Whatever happens, no key of an earlier call survives: an empty or
    // unreadable file must not hand out the key of another password.
    setCurrentKey({});
    if (!QFile::exists(keyFilePath()))
        return {};
    QFile file(keyFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcStore).noquote() << "DATABASE KEY FILE: Can't read the key file, " + file.errorString();
        return {};
    }
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        qCCritical(lcStore) << "DATABASE KEY FILE: The key file is empty";
        return {};
    }
    if (mode == 1)
        bytes = decodeServerTextBytes(bytes, serverHashOf(password));
    setCurrentKey(databaseKeyFromPassword(password, bytes));
    return takeCurrentKey();
}

QByteArray ZemvoDBAdapter::readDBKeyFileBytes(const QString &password, const QString &, int mode)
{
    const QByteArray bytes = readAll(keyFilePath());
    if (mode == 1 && !bytes.isEmpty())
        return decodeServerTextBytes(bytes, serverHashOf(password));
    return bytes;
}

QByteArray ZemvoDBAdapter::readDBKeyFileRaw()
{
    return readAll(keyFilePath());
}

void ZemvoDBAdapter::removeDBKeyFile()
{
    setCurrentKey({});
    QFile::remove(keyFilePath());
}
