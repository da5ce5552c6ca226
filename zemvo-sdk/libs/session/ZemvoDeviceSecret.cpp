#include "ZemvoDeviceSecret.h"

#include "ZemvoDataDirectories.h"
#include "ZemvoSessionLog.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QtDebug>

#include <openssl/rand.h>

#undef signals // glib uses the name
#include <libsecret/secret.h>

#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSecretSize = 32;

QMutex g_mutex;
QString g_fallbackDirectory; // guarded by g_mutex
bool g_secretServiceEnabled = true;

const SecretSchema *schema()
{
    static const SecretSchema s = [] {
        SecretSchema x{};
        x.name = "org.zemvo.desktop.DeviceSecret";
        x.flags = SECRET_SCHEMA_NONE;
        x.attributes[0].name = "location";
        x.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return x;
    }();
    return &s;
}

QByteArray location()
{
    return QDir(getDataLocation()).canonicalPath().toUtf8();
}

QByteArray randomSecret()
{
    QByteArray secret(kSecretSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(secret.data()), kSecretSize) != 1)
        return QByteArray();
    return secret;
}

// Without a session bus address, libsecret would try to start a bus of its
// own; a machine without a desktop session has no store to find.
bool sessionBusAvailable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

void ZemvoDeviceSecret::setFallbackDirectory(const QString &directory)
{
    QMutexLocker lock(&g_mutex);
    g_fallbackDirectory = directory;
}

void ZemvoDeviceSecret::setSecretServiceEnabled(bool enabled)
{
    QMutexLocker lock(&g_mutex);
    g_secretServiceEnabled = enabled;
}

QString ZemvoDeviceSecret::fallbackFilePath()
{
    QString directory;
    {
        QMutexLocker lock(&g_mutex);
        directory = g_fallbackDirectory;
    }
    if (directory.isEmpty())
        directory = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                    + QStringLiteral("/zemvo-desktop/device-secrets");
    const QByteArray name = QCryptographicHash::hash(location(), QCryptographicHash::Sha256).toHex().left(32);
    return directory + QLatin1Char('/') + QString::fromLatin1(name);
}

void ZemvoDeviceSecret::ensureInstalled()
{
    static std::once_flag once;
    std::call_once(once, [] { install(); });
}

ZemvoDeviceSecret::Place ZemvoDeviceSecret::install()
{
    Place where = Place::None;
    QByteArray secret = loadOrCreate(&where);
    CFDataRef data = secret.isEmpty() ? nullptr : cfDataFromByteArray(secret);
    // Without a secret the core library refuses every cache (fails closed).
    if (zemvoSetDeviceSecret(data) != ZEMVO_STATUS_SUCCESS)
        qCCritical(lcSession, "ZemvoDeviceSecret: no device secret; cached keys are not used");
    if (data)
        CFRelease(data);
    secret.fill('\0');
    return where;
}

QByteArray ZemvoDeviceSecret::loadOrCreate(Place *where)
{
    bool enabled;
    {
        QMutexLocker lock(&g_mutex);
        enabled = g_secretServiceEnabled;
    }
    bool reachable = false;
    QByteArray secret = enabled && sessionBusAvailable() ? lookupSecretService(&reachable) : QByteArray();
    *where = Place::SecretService;
    if (!secret.isEmpty())
        return secret;
    // A secret kept in the file before a store ran stays in use.
    secret = readPrivateFile();
    *where = Place::PrivateFile;
    if (!secret.isEmpty())
        return secret;
    secret = randomSecret();
    if (secret.isEmpty()) {
        *where = Place::None;
        return secret;
    }
    if (reachable && storeSecretService(secret)) {
        *where = Place::SecretService;
        return secret;
    }
    qCWarning(lcSession, "device secret: no secret store runs; the cache key is kept in a file only this user can read");
    if (!writePrivateFile(secret)) {
        qCCritical(lcSession, "device secret: the private file cannot be written; the caches will not open next time");
        *where = Place::None;
    }
    return secret;
}

QByteArray ZemvoDeviceSecret::lookupSecretService(bool *reachable)
{
    GError *error = nullptr;
    gchar *text = secret_password_lookup_sync(schema(), nullptr, &error, "location", location().constData(),
                                              nullptr);
    *reachable = error == nullptr;
    if (error) {
        qCInfo(lcSession, "device secret: the secret store cannot be reached: %s", error->message);
        g_error_free(error);
        return QByteArray();
    }
    QByteArray secret = text ? QByteArray::fromBase64(QByteArray(text)) : QByteArray();
    if (text)
        secret_password_free(text);
    return secret.size() == kSecretSize ? secret : QByteArray();
}

bool ZemvoDeviceSecret::storeSecretService(const QByteArray &secret)
{
    GError *error = nullptr;
    QByteArray text = secret.toBase64();
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Zemvo device secret",
                                                       text.constData(), nullptr, &error, "location",
                                                       location().constData(), nullptr);
    text.fill('\0');
    if (error) {
        qCInfo(lcSession, "device secret: the secret store refused the secret: %s", error->message);
        g_error_free(error);
    }
    return stored;
}

QByteArray ZemvoDeviceSecret::readPrivateFile()
{
    const QByteArray path = QFile::encodeName(fallbackFilePath());
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat st = {};
    QByteArray secret(kSecretSize + 1, '\0');
    const bool owned = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
    const ssize_t got = owned ? ::read(fd, secret.data(), secret.size()) : -1;
    ::close(fd);
    if (!owned)
        qCWarning(lcSession, "device secret: the private file is readable by others or not ours; it is not used");
    if (got != kSecretSize)
        return QByteArray();
    secret.truncate(kSecretSize);
    return secret;
}

bool ZemvoDeviceSecret::writePrivateFile(const QByteArray &secret)
{
    const QString path = fallbackFilePath();
    const QByteArray directory = QFile::encodeName(QFileInfo(path).path());
    if (!QDir().mkpath(QString::fromUtf8(directory)) || ::chmod(directory.constData(), 0700) != 0)
        return false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, secret.constData(), secret.size()) == secret.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written)
        ::unlink(name.constData());
    return written;
}
