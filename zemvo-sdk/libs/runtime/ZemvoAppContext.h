#pragma once

#include "ZemvoConstants.h"
#include "ZemvoEndpoints.h"

#include <zemvocore/ZemvoSecretString.h>

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <CoreFoundation/CoreFoundation.h>

#include <functional>

class QIODevice;
class QImage;

// Process-wide utilities shared by the core layer and the application:
// device identity, input checks, formatting and back-off delays, the server
// endpoint table with its URL builders, and secure file deletion. All of it
// is callable from any thread unless noted.
class ZemvoAppContext
{
public:
    // ---- device identity ----
    // Empty (with a critical log line) when the identifier file of a given
    // data location cannot be read or written.
    static QString getDeviceIdentifier();
    static QString getDeviceLabel();
    static int platformId() { return 4; }
    static void setDeviceUserName(const QString &name);
    // The machine id and the uid of the running user, plus ":" and the
    // device user name when one is set; empty when no machine id is readable.
    static QString userSidIdentifier();

    // ---- checks ----
    static bool isValidUserName(const QString &name);
    static bool isValidPhoneNumber(const QString &number);
    static QString normalizePhoneNumber(const QString &number);
    static bool isValidPassword(const QString &password);
    static QString filterIllegalCharacters(const QString &text);

    // ---- core-library wrappers (the session's seal is ZemvoSessionSeal) ----
    // One UTF-8 string object per entry, empty ones included; release with
    // releaseCFArray after the core-library call.
    static CFMutableArrayRef cfArrayFromStrings(const QStringList &list);

    // ---- formatting and delays ----
    static QString formatByteSize(qint32 bytes);
    static bool saveImageAsJpeg(const QImage &image, QIODevice *device);
    static void wipeBytes(QByteArray &bytes);
    static int randomBackoffSeconds(int attempt);
    static int fibonacciBackoff(int attempt, int baseDelay);

    // ---- endpoint table (setters on the GUI thread) ----
    static void setBaseURL(const QString &url);
    static void setDefaultBaseURLs(const QString &defaultBaseURL, const QString &defaultDirectoryURL);
    static void setDirectoryBaseURL(const QString &url);
    static QString baseURL();
    static QString defaultBaseURL();
    static QString directoryBaseURL();
    static QString defaultDirectoryBaseURL();
    static QString apiVersionPath() { return QString::fromLatin1(ZemvoConstants::apiVersionPath); }
    static QString endpointURL(ZemvoEndpoint endpoint);
    static QString directorySearchURL();
#define ZEMVO_ENDPOINT_ACCESSOR(stem, path) \
    static QString stem##URL() { return endpointURL(ZemvoEndpoint::stem); }
    ZEMVO_PHP_ENDPOINTS(ZEMVO_ENDPOINT_ACCESSOR)
    ZEMVO_SERVICE_ROOT_ENDPOINTS(ZEMVO_ENDPOINT_ACCESSOR)
#undef ZEMVO_ENDPOINT_ACCESSOR

    static QString getSwitchboardURL();
    static QString getPushDeviceURL();
    static QString getDirectoryIndexURL();
    static QString getDirectorySearchURL();
    static QString getAdminConsoleURL(const QString &appId, const QString &token);
    static QString getServerHostName();

    // ---- secure deletion ----
    static constexpr qint64 overwriteBlockSize = 16384;
    // Overwrites the file in place with random blocks, syncs it and removes
    // it. True only when the file was both overwritten (or empty) and removed.
    static bool deleteFile(const QString &path);
    static bool overwriteWithRandomBytes(QIODevice *device, qint64 count);
    static bool deleteFileOnWin2(QIODevice *device, qint64 count);
    static void cleanupDirectory(const QDir &folder, const QStringList &patterns, bool includeFolders,
                                 qint64 maxAgeSeconds);
    static void resetAccountFiles(bool excludePsiphonFiles);
    // deleteFile for every file directly in the folder, whatever its age.
    static void shredFiles(const QDir &folder);
    // Where a file the clean-up could not remove is recorded for a later
    // attempt (the store's files table); unset, the path is only logged.
    static void setUndeletableFileRecorder(std::function<void(const QString &)> recorder);
    // Closes the active session and drops the store, through the closer
    // the runtime installs (the session and the store live above this
    // library); without one it does nothing.
    static void closeAccount();
    static void setAccountCloser(std::function<void()> closer);
};

// Core-library wrappers outside the session's local seal.
QByteArray decodeServerTextBytes(const QByteArray &encoded, const QByteArray &key);
QByteArray serverHashOf(const QString &text); // the hash text as UTF-8 bytes
zemvo::SecretString databaseKeyFromPassword(const QString &password, const QByteArray &keyFile);
