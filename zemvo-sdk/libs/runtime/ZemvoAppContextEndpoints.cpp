// The endpoint table. Setters run on the GUI thread, readers on any thread:
// one read-write lock covers the whole table, taken for writing for a whole
// rebuild, so a reader always copies a complete old or new string.
#include "ZemvoAppContext.h"

#include "EnvironmentMgr.h"
#include "ZemvoRuntimeLog.h"

#include <QUrl>

#include <QReadWriteLock>

#include <array>

namespace {
struct EndpointTable {
    QString baseURL, defaultBaseURL, directoryBaseURL, defaultDirectoryBaseURL;
    std::array<QString, size_t(ZemvoEndpoint::Count)> entries;
    QString directorySearchURL;
};

QReadWriteLock g_lock;
EndpointTable g_table;

constexpr const char *kPaths[] = {
#define ZEMVO_ENDPOINT_PATH(stem, path) path,
    ZEMVO_PHP_ENDPOINTS(ZEMVO_ENDPOINT_PATH) ZEMVO_SERVICE_ROOT_ENDPOINTS(ZEMVO_ENDPOINT_PATH)
#undef ZEMVO_ENDPOINT_PATH
};
constexpr int kPhpCount = int(ZemvoEndpoint::callStart);

QString effectiveBaseLocked()
{
    return g_table.baseURL.isEmpty() ? g_table.defaultBaseURL : g_table.baseURL;
}

QString serviceRootLocked()
{
    return effectiveBaseLocked().remove(ZemvoAppContext::apiVersionPath());
}

void rebuildDirectoryLocked()
{
    const QString base =
        g_table.directoryBaseURL.isEmpty() ? g_table.defaultDirectoryBaseURL : g_table.directoryBaseURL;
    g_table.directorySearchURL = base + QStringLiteral("/directory/search");
}

void rebuildLocked()
{
    const QString base = effectiveBaseLocked();
    const QString root = serviceRootLocked();
    for (int i = 0; i < int(ZemvoEndpoint::Count); ++i)
        g_table.entries[size_t(i)] = (i < kPhpCount ? base : root) + QLatin1String(kPaths[i]);
    rebuildDirectoryLocked();
}

QString read(const QString EndpointTable::*field)
{
    QReadLocker locker(&g_lock);
    return g_table.*field;
}

QString serviceRoot()
{
    QReadLocker locker(&g_lock);
    return serviceRootLocked();
}
}

namespace {
// While pinning is on, a server named over plain http would be reached
// without the pins (and with the Basic credential in the clear).
bool refusedWhilePinned(const QString &url)
{
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (url.isEmpty() || !environment || !environment->certPinning()
        || QUrl(url).scheme() == QLatin1String("https"))
        return false;
    qCCritical(lcRuntime) << "SERVER URL: refused, pinning requires https.";
    return true;
}
}

void ZemvoAppContext::setBaseURL(const QString &url)
{
    if (refusedWhilePinned(url))
        return;
    QWriteLocker locker(&g_lock);
    g_table.baseURL = url;
    rebuildLocked();
}

void ZemvoAppContext::setDefaultBaseURLs(const QString &defaultBaseURL, const QString &defaultDirectoryURL)
{
    if (refusedWhilePinned(defaultBaseURL) || refusedWhilePinned(defaultDirectoryURL))
        return;
    QWriteLocker locker(&g_lock);
    g_table.defaultBaseURL = defaultBaseURL;
    g_table.defaultDirectoryBaseURL = defaultDirectoryURL;
    rebuildLocked();
}

void ZemvoAppContext::setDirectoryBaseURL(const QString &url)
{
    if (refusedWhilePinned(url))
        return;
    QWriteLocker locker(&g_lock);
    g_table.directoryBaseURL = url;
    rebuildDirectoryLocked();
}

QString ZemvoAppContext::baseURL() { return read(&EndpointTable::baseURL); }
QString ZemvoAppContext::defaultBaseURL() { return read(&EndpointTable::defaultBaseURL); }
QString ZemvoAppContext::directoryBaseURL() { return read(&EndpointTable::directoryBaseURL); }
QString ZemvoAppContext::defaultDirectoryBaseURL() { return read(&EndpointTable::defaultDirectoryBaseURL); }
QString ZemvoAppContext::directorySearchURL() { return read(&EndpointTable::directorySearchURL); }

QString ZemvoAppContext::endpointURL(ZemvoEndpoint endpoint)
{
    const int index = int(endpoint);
    if (index < 0 || index >= int(ZemvoEndpoint::Count))
        return QString();
    QReadLocker locker(&g_lock);
    return g_table.entries[size_t(index)];
}

QString ZemvoAppContext::getSwitchboardURL() { return serviceRoot() + QStringLiteral("/switchboard"); }
QString ZemvoAppContext::getPushDeviceURL() { return serviceRoot() + QStringLiteral("/push-device"); }
namespace {
// The directory service a login named, else the service root.
QString directoryRoot()
{
    QReadLocker locker(&g_lock);
    return g_table.directoryBaseURL.isEmpty() ? serviceRootLocked() : g_table.directoryBaseURL;
}
}

QString ZemvoAppContext::getDirectoryIndexURL() { return directoryRoot() + QStringLiteral("/directory/index"); }
QString ZemvoAppContext::getDirectorySearchURL() { return directoryRoot() + QStringLiteral("/directory/search"); }

QString ZemvoAppContext::getAdminConsoleURL(const QString &appId, const QString &token)
{
    return serviceRoot() + QStringLiteral("/admin/v2/#/open?appid=") + appId + QStringLiteral("&token=") + token;
}

QString ZemvoAppContext::getServerHostName()
{
    QString rest;
    {
        QReadLocker locker(&g_lock);
        rest = effectiveBaseLocked();
    }
    if (rest.startsWith(QLatin1String("http://")) || rest.startsWith(QLatin1String("https://")))
        rest = rest.mid(rest.indexOf(QLatin1String("//")) + 2);
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        return rest.left(colon);
    const int slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 1)
        return rest.left(slash);
    return rest;
}
