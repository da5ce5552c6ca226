#include "ZemvoDeepLinkHandler.h"

#include "ZemvoLogger.h"
#include "ZemvoPrivateFiles.h"
#include "ZemvoRuntimeLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// A link longer than this is not a link of ours; the connection is dropped.
constexpr qint64 kMaxLinkBytes = 8192;
const QByteArray kAck = QByteArrayLiteral("OK\n");
const QString kDefaultsSection = QStringLiteral("[Default Applications]");

QUrl g_lastDeepLink;

// One argument of a desktop entry's Exec key: quoted, with the characters
// the quoting reserves escaped, then escaped again as a string value; a
// percent sign would start a field code.
QString execArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return '"' + quoted + '"';
}

bool hasControlCharacters(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

ZemvoDeepLinkHandler::ZemvoDeepLinkHandler(const QString &urlScheme, const QString &serverName, QObject *parent)
    : QObject(parent),
      m_urlScheme(urlScheme),
      m_serverName(serverName.isEmpty() ? defaultServerName(urlScheme) : serverName),
      m_server(new QLocalServer(this))
{
    qCDebug(lcRuntime).noquote() << "URL DEEP LINK HANDLER: allocated";
    connect(m_server, &QLocalServer::newConnection, this, &ZemvoDeepLinkHandler::slotNewConnection);
    if (!m_urlScheme.isEmpty() && !m_serverName.isEmpty() && !listen())
        qCWarning(lcRuntime).noquote() << "URL DEEP LINK HANDLER: cannot listen for links, " + m_server->errorString();
}

ZemvoDeepLinkHandler::~ZemvoDeepLinkHandler()
{
    m_server->close();
}

QString ZemvoDeepLinkHandler::defaultServerName(const QString &urlScheme)
{
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtimeDir.isEmpty())
        return QDir(runtimeDir).filePath(urlScheme + "-deeplink");
    // Without a runtime folder the socket goes into a folder of our own in
    // the temporary folder: a fixed name there could be taken first by
    // another user, who would then receive the links.
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("%1-deeplink-%2").arg(urlScheme).arg(getuid()));
    if (!ZemvoPrivateFiles::isOwnPrivateFolder(folder)) {
        qCWarning(lcRuntime).noquote() << "URL DEEP LINK HANDLER: no private folder for the link socket, "
                                              + ZemvoLogger::redacted(folder);
        return QString();
    }
    return QDir(folder).filePath(QStringLiteral("socket"));
}

bool ZemvoDeepLinkHandler::listen()
{
    // An instance that answers on the socket keeps taking the links; the
    // server would otherwise replace its socket file.
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    if (probe.waitForConnected(500))
        return false;
    // Only this user may hand links in.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(m_serverName))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // The socket of an instance that is gone.
    QLocalServer::removeServer(m_serverName);
    return m_server->listen(m_serverName);
}

bool ZemvoDeepLinkHandler::isListening() const
{
    return m_server->isListening();
}

bool ZemvoDeepLinkHandler::sendToRunningInstance(const QString &serverName, const QUrl &url, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(url.toEncoded() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine(16) == kAck;
}

void ZemvoDeepLinkHandler::slotNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLink(socket); });
        readLink(socket);
    }
}

void ZemvoDeepLinkHandler::readLink(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLinkBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxLinkBytes + 1);
    if (!line.endsWith('\n')) {
        socket->abort();
        return;
    }
    socket->write(kAck);
    socket->disconnectFromServer();
    onActivate(QUrl(QString::fromUtf8(line.chopped(1)), QUrl::TolerantMode));
}

QUrl ZemvoDeepLinkHandler::url()
{
    return g_lastDeepLink;
}

void ZemvoDeepLinkHandler::setUrl(const QUrl &url)
{
    g_lastDeepLink = url;
    qCDebug(lcRuntime).noquote() << "URL DEEP LINK CALLED (set): " + ZemvoLogger::redacted(url.toString());
}

void ZemvoDeepLinkHandler::onActivate(const QUrl &url)
{
    if (!url.isValid())
        return;
    g_lastDeepLink = url;
    qCDebug(lcRuntime).noquote() << "URL DEEP LINK CALLED (activate): " + ZemvoLogger::redacted(url.toString());
    emit activate(url);
}

QString ZemvoDeepLinkHandler::desktopEntry(const QString &executablePath, const QString &dataLocation) const
{
    QString exec = execArgument(executablePath);
    if (!dataLocation.isEmpty())
        exec += " -datalocation " + execArgument(dataLocation);
    exec += " %u";
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty() || hasControlCharacters(name))
        name = m_urlScheme;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=x-scheme-handler/%3;\n")
        .arg(name, exec, m_urlScheme);
}

QString ZemvoDeepLinkHandler::registerProtocol(const QString &executablePath, const QString &dataLocation)
{
    if (m_urlScheme.isEmpty())
        return QString();
    // A line break in a path would add keys of its own to the entry.
    if (executablePath.isEmpty() || hasControlCharacters(executablePath) || hasControlCharacters(dataLocation)) {
        qCWarning(lcRuntime).noquote() << "URL DEEP LINK REGISTRY CONFIG: program path not usable, scheme not registered.";
        return QString();
    }
    // The entry starts the program from anywhere: a path relative to the
    // folder this start happened in would not.
    const QString program = QFileInfo(executablePath).isAbsolute() ? executablePath
                                                                     : QCoreApplication::applicationFilePath();
    const QDir applications(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications");
    const QString entryName = m_urlScheme + "-url-handler.desktop";
    QSaveFile file(applications.filePath(entryName));
    if (!applications.mkpath(".") || !file.open(QIODevice::WriteOnly) ||
        file.write(desktopEntry(program, dataLocation).toUtf8()) < 0 || !file.commit()) {
        qCWarning(lcRuntime).noquote() << "URL DEEP LINK REGISTRY CONFIG: deep link failed, error = " + file.errorString();
        return QString();
    }
    if (!setDefaultHandler(entryName)) {
        qCWarning(lcRuntime).noquote() << "URL DEEP LINK REGISTRY CONFIG: deep link failed, error = default handler not set";
        return QString();
    }
    qCInfo(lcRuntime).noquote() << (dataLocation.isEmpty()
                              ? QStringLiteral("URL DEEP LINK REGISTRY CONFIG: configured deep link successfully.")
                              : "URL DEEP LINK REGISTRY CONFIG: configured deep link with app data location path, "
                                "successfully. AppDataLocation = " + ZemvoLogger::redacted(dataLocation));
    return file.fileName();
}

// Sets the user's default handler of the scheme in mimeapps.list, keeping
// every other line as it was.
bool ZemvoDeepLinkHandler::setDefaultHandler(const QString &entryName)
{
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString path = QDir(configDir).filePath("mimeapps.list");
    const QString key = "x-scheme-handler/" + m_urlScheme + "=";
    QStringList lines;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(existing.readAll()).split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int section = lines.indexOf(kDefaultsSection);
    if (section < 0) {
        lines << kDefaultsSection;
        section = lines.size() - 1;
    }
    int at = section + 1;
    while (at < lines.size() && !lines[at].startsWith('[') && !lines[at].startsWith(key))
        ++at;
    if (at < lines.size() && lines[at] == key + entryName)
        return true; // already the default: the file stays as it is
    if (at < lines.size() && lines[at].startsWith(key))
        lines[at] = key + entryName;
    else
        lines.insert(section + 1, key + entryName);
    QSaveFile file(path);
    return QDir().mkpath(configDir) && file.open(QIODevice::WriteOnly) &&
           file.write((lines.join('\n') + '\n').toUtf8()) >= 0 && file.commit();
}
