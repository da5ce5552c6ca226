#pragma once

#include <QByteArray>
#include <zemvocore/ZemvoSecretString.h>

#include <QString>

namespace ZemvoCore {

class ZemvoSession;

// The cache files in the data directory: the key cache ("skc.zmv",
// "skd.zmv", the session's storage keys) and the database-key cache
// ("dkc.zmv", "dkd.zmv", the database key text), both sealed by the core
// library for this device and its device secret (ZemvoDeviceSecret). No
// password is cached. Files are written whole, readable only by this user.
// Used on the GUI thread.
class ZemvoKeyCache
{
public:
    // Writes the key cache of the session; the database key text, or empty.
    static zemvo::SecretString createCachedKeys(ZemvoSession &session);
    // Writes the database-key cache; false for an empty password (which is
    // only the sign that the user typed one, never stored).
    static bool createPasswordCache(const QString &databaseKey, const QString &password);
    static QByteArray readCachedKeys();
    static zemvo::SecretString databaseKeyFromCachedKeys();
    static QString readCachedDatabaseKey();
    static QString getPasswordWithCache(const QString &deviceIdentifier, const QByteArray &cFile,
                                        const QByteArray &dFile, qint32 &status);
    static void removeCachedKeyFiles();
    static void removeCachedPasswordFiles();
    // A cache file of the data directory, written whole, user-only.
    static bool writeFile(const QString &name, const QByteArray &bytes);

private:
    static bool readFile(const QString &name, QByteArray *bytes);
};

} // namespace ZemvoCore
