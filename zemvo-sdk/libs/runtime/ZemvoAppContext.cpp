#include "ZemvoAppContext.h"

#include "ZemvoConstants.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRuntimeLog.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
QMutex g_userNameMutex;
QString g_deviceUserName;
bool g_deviceUserNameSet = false;

QString machineId()
{
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.readAll().trimmed();
            if (!id.isEmpty())
                return QString::fromLatin1(id);
        }
    }
    return QString();
}

bool settingsFailed(const QSettings &store)
{
    if (store.status() == QSettings::AccessError) {
        qCCritical(lcRuntime, "getDeviceIdentifier: failed to read/write deviceID file!");
        return true;
    }
    if (store.status() == QSettings::FormatError) {
        qCCritical(lcRuntime, "getDeviceIdentifier: file format is invalid!");
        return true;
    }
    return false;
}
}

// With its own data location each installation keeps its identifier in a
// file, so that moving the folder keeps the device. A broken file is
// reported with an empty identifier rather than a shared stand-in value,
// which would let different installations seal caches alike.
QString ZemvoAppContext::getDeviceIdentifier()
{
    if (!ZemvoProcessValues::instance().dataLocationGiven)
        return userSidIdentifier();
    QSettings store(getDataFilePath(QStringLiteral(".zemvoid")), QSettings::IniFormat);
    const QString stored = store.value(QStringLiteral("zemvoid")).toString();
    if (settingsFailed(store))
        return QString();
    if (!stored.isEmpty()) {
        qCDebug(lcRuntime, "getDeviceIdentifier: retrieving existing device identifier setting.");
        return stored;
    }
    qCDebug(lcRuntime, "getDeviceIdentifier: generating new device identifier setting.");
    const QString identifier = userSidIdentifier();
    if (identifier.isEmpty())
        return identifier;
    store.setValue(QStringLiteral("zemvoid"), identifier);
    store.sync();
    if (store.status() != QSettings::NoError)
        qCWarning(lcRuntime, "getDeviceIdentifier: failed to write device identifier.");
    return identifier;
}

QString ZemvoAppContext::userSidIdentifier()
{
    const QString machine = machineId();
    if (machine.isEmpty()) {
        qCCritical(lcRuntime, "getDeviceIdentifier: no machine id is readable.");
        return QString();
    }
    QString identifier = machine + QLatin1Char('-') + QString::number(::getuid());
    QMutexLocker locker(&g_userNameMutex);
    if (g_deviceUserNameSet && !g_deviceUserName.isEmpty())
        identifier += QLatin1Char(':') + g_deviceUserName;
    return identifier;
}

void ZemvoAppContext::setDeviceUserName(const QString &name)
{
    QMutexLocker locker(&g_userNameMutex);
    g_deviceUserName = name;
    g_deviceUserNameSet = true;
}

QString ZemvoAppContext::getDeviceLabel()
{
    QString host = QSysInfo::machineHostName();
    if (host.endsWith(QLatin1String(".local")))
        host.chop(6);
    return QStringLiteral("Desktop ") + host;
}

bool ZemvoAppContext::isValidUserName(const QString &name)
{
    static const QRegularExpression rule(ZemvoConstants::userNameRule());
    return rule.match(name).hasMatch();
}

bool ZemvoAppContext::isValidPhoneNumber(const QString &number)
{
    static const QRegularExpression rule(QStringLiteral(R"(^\+[0-9]{10,15}$)"));
    return rule.match(number).hasMatch();
}

QString ZemvoAppContext::normalizePhoneNumber(const QString &number)
{
    static const QRegularExpression separators(QStringLiteral("[- ()]"));
    QString result = number;
    result.remove(separators);
    if (!result.startsWith(QLatin1Char('+')))
        result.prepend(QLatin1Char('+'));
    return result;
}

bool ZemvoAppContext::isValidPassword(const QString &password)
{
    return password.size() > 3;
}

QString ZemvoAppContext::filterIllegalCharacters(const QString &text)
{
    constexpr QChar rightToLeftOverride(0x202E);
    if (!text.contains(rightToLeftOverride))
        return text;
    // One line per text, however many the text holds: a name a peer sends
    // must not flood the log.
    QString result = text;
    result.remove(rightToLeftOverride);
    qCDebug(lcRuntime, "FILTERING ILLEGAL CHARACTER: RLO (U+202E)");
    return result;
}

QString ZemvoAppContext::formatByteSize(qint32 bytes)
{
    static const char *const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = bytes;
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    const QString number = unit == 0 ? QString::number(value, 'g', 6) : QString::number(value, 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

bool ZemvoAppContext::saveImageAsJpeg(const QImage &image, QIODevice *device)
{
    QImageWriter writer(device, "JPEG");
    writer.setCompression(9);
    return writer.write(image);
}

void ZemvoAppContext::wipeBytes(QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // data() detaches, so only this array's own buffer is wiped.
    volatile char *p = bytes.data();
    for (int i = 0; i < bytes.size(); ++i)
        p[i] = 0;
}

// Uniform over [2, 2^(attempt+1) - 1]; always 2 for attempt 0. Attempts past
// 30 are treated as 30 so the range stays within 32 bits.
int ZemvoAppContext::randomBackoffSeconds(int attempt)
{
    const int n = qBound(0, attempt, 30);
    const quint64 upper = (quint64(1) << (n + 1)) - 1;
    if (upper <= 2)
        return 2;
    const quint64 span = upper - 2 + 1;
    const quint64 draw = QRandomGenerator::system()->generate();
    return int(2 + ((draw * span) >> 32));
}

int ZemvoAppContext::fibonacciBackoff(int attempt, int baseDelay)
{
    qint64 previous = 0, current = 1; // F(1) = 1
    for (int i = 1; i < attempt + 1 && i < 90; ++i) {
        const qint64 next = previous + current;
        previous = current;
        current = next;
    }
    std::srand(unsigned(QTime::currentTime().msecsSinceStartOfDay()));
    const int p = (std::rand() % 100) + 1;
    return int(std::floor(p / 100.0 * double(current) * baseDelay));
}
