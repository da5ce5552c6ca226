#pragma once

#include <QByteArray>
#include <QString>

// The device secret that keys the key cache and the database-key cache
// together with the device identifier. It is kept outside the data
// directory, so that the cache files alone never give the keys: in the
// desktop's secret store (Secret Service over D-Bus) when one runs, else in
// a file only this user can read (mode 0600, in a 0700 folder of the user's
// configuration directory). One secret per data location.
class ZemvoDeviceSecret
{
public:
    enum class Place { None, SecretService, PrivateFile };

    // Loads the secret (creating it at first use) and hands it to the core
    // library. Call once before any cache is read or written.
    static Place install();
    // install() once per process (later calls do nothing); every reader
    // and writer of the caches calls it first.
    static void ensureInstalled();
    static QByteArray loadOrCreate(Place *where);

    // Where the private file goes; default: the user's configuration
    // directory. Tests point it at a temporary folder.
    static void setFallbackDirectory(const QString &directory);
    static QString fallbackFilePath();
    // Off: never try the secret store (tests of the file form).
    static void setSecretServiceEnabled(bool enabled);

private:
    static QByteArray lookupSecretService(bool *reachable);
    static bool storeSecretService(const QByteArray &secret);
    static QByteArray readPrivateFile();
    static bool writePrivateFile(const QByteArray &secret);
};
