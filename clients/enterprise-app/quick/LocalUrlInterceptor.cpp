#include "LocalUrlInterceptor.h"

#include "LocalNetworkAccessFactory.h"
#include "ZemvoQuickLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>

#include <memory>

namespace {

// The interceptor and the network factory live as long as their engine: a
// child object holds them.
class InterceptorHolder : public QObject
{
public:
    InterceptorHolder(std::shared_ptr<LocalUrlInterceptor> interceptor, QObject *parent)
        : QObject(parent)
        , m_interceptor(interceptor)
        , m_network(std::move(interceptor))
    {
    }

    LocalUrlInterceptor *interceptor() const { return m_interceptor.get(); }
    LocalNetworkAccessFactory *network() { return &m_network; }

private:
    // Children go after the engine's own teardown; a network manager still
    // about keeps its share of the interceptor.
    const std::shared_ptr<LocalUrlInterceptor> m_interceptor;
    LocalNetworkAccessFactory m_network;
};

const char *typeName(QQmlAbstractUrlInterceptor::DataType type)
{
    switch (type) {
    case QQmlAbstractUrlInterceptor::QmlFile: return "QML file";
    case QQmlAbstractUrlInterceptor::JavaScriptFile: return "script";
    case QQmlAbstractUrlInterceptor::QmldirFile: return "qmldir";
    case QQmlAbstractUrlInterceptor::UrlString: return "URL";
    }
    return "URL";
}

bool isResourcePath(const QString &path)
{
    return path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"));
}

// The folder as a prefix of the paths under it: absolute, clean, with '/'.
QString folderPrefix(const QString &folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

LocalUrlInterceptor *LocalUrlInterceptor::install(QQmlEngine *engine)
{
    auto interceptor = std::make_shared<LocalUrlInterceptor>();
    for (const QString &path : engine->importPathList()) {
        if (!isResourcePath(path))
            interceptor->allowFolder(path);
    }
    interceptor->allowFolder(QLibraryInfo::location(QLibraryInfo::Qml2ImportsPath));
    auto *holder = new InterceptorHolder(std::move(interceptor), engine);
    engine->setUrlInterceptor(holder->interceptor());
    engine->setNetworkAccessManagerFactory(holder->network());
    return holder->interceptor();
}

void LocalUrlInterceptor::allowFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QString prefix = folderPrefix(folder);
    QWriteLocker locker(&m_lock);
    if (!m_folders.contains(prefix))
        m_folders.append(prefix);
}

bool LocalUrlInterceptor::allows(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc"))
        return true;
    // Only the providers the engine has answer; none reaches the network.
    if (scheme == QLatin1String("image"))
        return !url.host().isEmpty();
    if (scheme != QLatin1String("file") || !url.host().isEmpty())
        return false;
    const QString path = QDir::cleanPath(url.path());
    QReadLocker locker(&m_lock);
    for (const QString &folder : m_folders) {
        if (path.startsWith(folder))
            return true;
    }
    return false;
}

QUrl LocalUrlInterceptor::intercept(const QUrl &url, DataType type)
{
    // An empty URL is what QML resolves nothing to: let it be.
    if (url.isEmpty() || allows(url))
        return url;
    // A component made from data without a location looks for a qmldir
    // beside it ("./qmldir"): nothing a text can ask for, refused quietly.
    if (url.isRelative())
        return QUrl();
    // Scheme, host and path only: a query may carry what the text's author
    // wanted to learn.
    qCWarning(lcQuick).noquote() << QStringLiteral("refused a %1 outside the program: %2")
                                        .arg(QLatin1String(typeName(type)),
                                             url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo));
    return QUrl();
}
