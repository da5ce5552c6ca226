#include "SingleApplication.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kAnnouncement = QByteArrayLiteral("Starting...\n");
constexpr qint64 kMaxAnnouncementBytes = 64;
constexpr int kRetryMs = 20;

QString userName()
{
    const QByteArray name = qgetenv("USER");
    return name.isEmpty() ? QString::number(getuid()) : QString::fromLocal8Bit(name);
}

// A folder only this user can enter: made 0700 when missing, else taken
// only when it is a real folder of this user with mode 0700.
bool isPrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid()
           && (info.st_mode & 0777) == 0700;
}

[[noreturn]] void failToAttach(const QString &reason)
{
    qCritical().noquote() << "SingleApplication: Unable to attach to shared memory block." << reason;
    std::exit(EXIT_FAILURE);
}

} // namespace

SingleApplication::SingleApplication(int &argc, char **argv, bool allowSecondary, Options options, int timeout)
    : QApplication(argc, argv)
{
    Q_ASSERT(!allowSecondary && options.testFlag(User));
    Q_UNUSED(allowSecondary);
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        failToAttach(QStringLiteral("no private runtime folder"));
    const QString base = QDir(folder).filePath(instanceKey(options));
    m_lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    // Only a lock of a process that is gone counts as stale, however old.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        startPrimary(base + QStringLiteral(".socket"));
        return;
    }
    if (m_lock->error() != QLockFile::LockFailedError)
        failToAttach(m_lock->error() == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                                   : QStringLiteral("unknown error"));
    announceAndExit(base + QStringLiteral(".socket"), timeout);
}

SingleApplication::~SingleApplication()
{
    if (m_server)
        m_server->close();
}

QString SingleApplication::instanceKey(Options options)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::organizationName().toUtf8());
    if (!options.testFlag(ExcludeAppVersion))
        hash.addData(QCoreApplication::applicationVersion().toUtf8());
    if (!options.testFlag(ExcludeAppPath))
        hash.addData(QCoreApplication::applicationFilePath().toUtf8());
    hash.addData(userName().toUtf8());
    return QStringLiteral("single-instance-") + QString::fromLatin1(hash.result().toHex().left(24));
}

// The user's runtime folder; without one a private folder of this user in
// the temporary folder (a shared name there could be taken by another user).
QString SingleApplication::runtimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const QString fallback = QDir(QDir::tempPath()).filePath(QStringLiteral("single-instance-%1").arg(getuid()));
    return isPrivateFolder(fallback) ? fallback : QString();
}

void SingleApplication::startPrimary(const QString &serverName)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left here belongs to a dead instance.
    QLocalServer::removeServer(serverName);
    if (!m_server->listen(serverName))
        qWarning().noquote() << "SingleApplication: cannot listen for other starts:" << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplication::slotNewConnection);
}

void SingleApplication::slotNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxAnnouncementBytes) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            socket->disconnectFromServer();
            if (line == kAnnouncement)
                emit instanceStarted();
        });
    }
}

// The first instance may still be coming up: its socket is retried until
// the time-out. Either way this process ends with 0, as only one instance
// may run.
void SingleApplication::announceAndExit(const QString &serverName, int timeout)
{
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    while (!deadline.hasExpired()) {
        socket.connectToServer(serverName);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(kAnnouncement);
            socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 1)));
            socket.disconnectFromServer();
            break;
        }
        socket.abort();
        QThread::msleep(kRetryMs);
    }
    std::exit(EXIT_SUCCESS);
}
