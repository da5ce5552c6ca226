/*
 * Looks for a newer release, downloads its package, verifies it and stores it for the user to
 * install. check() requests the feed, feedFinished() picks the release and requests the package,
 * and packageFinished() verifies, stores and shows it. Both requests run through get() and
 * takeReply() and share m_reply, which is set while one is under way; m_release carries the feed's
 * data over to the package step. Failures end in refuse(), and a later check() may start afresh.
 */
#include "SparkleUpdater.h"

#include "PackageSignature.h"
#include "SparkleVersion.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSparkle, "zemvo.updates")

namespace {

// Feeds and packages come only over TLS: in the clear anyone on the way
// could hold back a release or learn which version runs here.
bool isHttps(const QUrl &url) { return url.scheme() == QLatin1String("https"); }

// Only the last part of the URL's path is used, so the name cannot lead to another folder:
// /files/app.deb gives app.deb, while /files/ and /files/.. give update-package.
QString safeFileName(const QUrl &url)
{
    const QString name = QFileInfo(url.path()).fileName();
    return name.isEmpty() || name.startsWith(QLatin1Char('.')) ? QStringLiteral("update-package") : name;
}

// The folder is the user's own: it and every missing parent are created
// 0700 by the mkdir that makes them.
bool makePrivateDirectory(const QString &path)
{
    QString partial;
    const QStringList parts = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        partial += QLatin1Char('/') + part;
        // For /home/u/updates this tries /home, /home/u and then the full path; EEXIST lets the
        // walk pass the folders that are already there.
        if (::mkdir(QFile::encodeName(partial).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        // write() may take only part of the bytes, so each round goes on from the offset reached.
        // An interrupted call is repeated; a result of 0 counts as failure, since repeating it
        // could loop for ever.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace

SparkleUpdater::SparkleUpdater(const SparkleSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void SparkleUpdater::check()
{
    // m_reply is set during the feed request and the package download alike, so a second check()
    // during either is dropped without calling a callback.
    if (m_reply) {
        qCInfo(lcSparkle, "UPDATER: a check is already under way.");
        return;
    }
    if (!m_settings.appcastUrl.isValid() || m_settings.appcastUrl.isEmpty()) {
        refuse(QStringLiteral("no appcast URL is set"));
        return;
    }
    if (!isHttps(m_settings.appcastUrl)) {
        refuse(QStringLiteral("the appcast URL is not https"));
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    get(m_settings.appcastUrl, &SparkleUpdater::feedFinished);
}

// Starts a request and makes it the current one; finished is the step that handles its end and
// must call takeReply(). check() has created m_network before the first call.
void SparkleUpdater::get(const QUrl &url, void (SparkleUpdater::*finished)())
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("%1/%2").arg(m_settings.appName, m_settings.appVersion));
    // Refuses a redirect from https to http, so the https checks made on the first URL also hold
    // for the place it leads to.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    // The limit holds for the feed as well as the package. The announced total stops a large reply
    // early; when it is unknown it is -1, and the received count stops it instead. Aborting
    // finishes the reply with an error, which takeReply() reports.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if ((received > kMaxPackageBytes || total > kMaxPackageBytes) && m_reply)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, finished);
}

// The body of a reply that succeeded; otherwise logs why and reports the
// error.
bool SparkleUpdater::takeReply(QByteArray &body)
{
    QNetworkReply *reply = m_reply;
    // Cleared before anything can return, so a failed request does not block later checks and
    // feedFinished() can start the next request.
    m_reply = nullptr;
    if (!reply)
        return false;
    // The reply is still emitting its signal here, so it is deleted only later, from the event
    // loop; reading it below remains valid.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        refuse(QStringLiteral("%1 failed: %2").arg(reply->url().toString(QUrl::RemoveQuery), reply->errorString()));
        return false;
    }
    body = reply->readAll();
    return true;
}

void SparkleUpdater::feedFinished()
{
    QByteArray feed;
    if (!takeReply(feed))
        return;
    AppcastReader reader;
    // read() also succeeds on a well-formed feed without a release, hence the second test.
    if (!reader.read(feed) || !reader.found()) {
        refuse(QStringLiteral("the appcast holds no release: ") + reader.errorText());
        return;
    }
    m_release = reader.release();
    // Every result but 1 ends the check as "nothing newer", which is a normal outcome:
    // didNotFindUpdate is called and not error.
    if (SparkleVersion::compare(m_release.version, m_settings.buildVersion) != 1) {
        qCInfo(lcSparkle).noquote() << "UPDATER: no newer release than" << m_settings.buildVersion;
        if (m_settings.didNotFindUpdate)
            m_settings.didNotFindUpdate();
        return;
    }
    if (!m_release.packageUrl.isValid() || m_release.packageUrl.isEmpty()) {
        refuse(QStringLiteral("release %1 offers no package").arg(m_release.version));
        return;
    }
    if (!isHttps(m_release.packageUrl)) {
        refuse(QStringLiteral("release %1: the package URL is not https").arg(m_release.version));
        return;
    }
    // Nothing is downloaded that could not be verified anyway.
    if (m_settings.publicKey.trimmed().isEmpty() || m_release.signature.isEmpty()) {
        refuse(QStringLiteral("release %1: %2").arg(m_release.version, m_settings.publicKey.trimmed().isEmpty()
                                                                         ? QStringLiteral("no signing key is configured")
                                                                         : QStringLiteral("the package carries no signature")));
        return;
    }
    get(m_release.packageUrl, &SparkleUpdater::packageFinished);
}

void SparkleUpdater::packageFinished()
{
    QByteArray package;
    if (!takeReply(package))
        return;
    // A length of -1 skips this test. If the feed says 1000 and 900 bytes arrived, the release is
    // refused here with a clearer reason than a failed signature would give.
    if (m_release.length >= 0 && m_release.length != package.size()) {
        refuse(QStringLiteral("release %1: the package has %2 bytes, the appcast says %3")
                   .arg(m_release.version).arg(package.size()).arg(m_release.length));
        return;
    }
    QString why;
    // Must come before keepPackage(), so that bytes that fail the check are never written to disk.
    // The version is the feed's, the same one that was compared with the running build.
    if (!PackageSignature::verify(m_release.version, package, m_release.signature, m_settings.publicKey, &why)) {
        refuse(QStringLiteral("release %1: %2").arg(m_release.version, why));
        return;
    }
    QString path;
    if (!keepPackage(package, &path)) {
        refuse(QStringLiteral("release %1: the package could not be stored").arg(m_release.version));
        return;
    }
    qCInfo(lcSparkle).noquote() << "UPDATER: release" << m_release.version << "verified, package at" << path;
    // Called only once the package is verified and stored, not when the feed first names a newer
    // release.
    if (m_settings.didFindUpdate)
        m_settings.didFindUpdate();
    handToDesktop(path);
}

// Logs the reason and calls the error callback if one is set. It does not stop the caller, which
// has to return by itself.
void SparkleUpdater::refuse(const QString &why)
{
    qCWarning(lcSparkle).noquote() << "UPDATER: refused, " + why + ". Nothing is offered.";
    if (m_settings.error)
        m_settings.error();
}

// Written beside its final name and renamed, so a half-written package never
// carries the name of a verified one.
bool SparkleUpdater::keepPackage(const QByteArray &package, QString *path)
{
    const QString folder = m_settings.downloadDirectory.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates")
        : m_settings.downloadDirectory;
    if (!makePrivateDirectory(folder))
        return false;
    const QString target = folder + QLatin1Char('/') + safeFileName(m_release.packageUrl);
    // A .part file left by an interrupted run would make the exclusive open below fail, so it is
    // removed first.
    const QByteArray partial = QFile::encodeName(target + QStringLiteral(".part"));
    ::unlink(partial.constData());
    // O_EXCL insists on creating the file, so neither an existing file nor a symbolic link under
    // that name is written through.
    const int fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The data is flushed before the rename, so the final name does not appear ahead of the
    // contents after a crash. A failed write skips the flush, and the descriptor is closed in both
    // cases.
    const bool written = writeAll(fd, package) && ::fsync(fd) == 0;
    ::close(fd);
    // The rename is tried only after a complete write and replaces an older package of the same
    // name in one step. On failure the partial file is removed and *path stays untouched.
    if (!written || ::rename(partial.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(partial.constData());
        return false;
    }
    *path = target;
    return true;
}

// Installing is the user's step: the desktop shows the folder that holds the
// verified package. A program without a desktop only has the log line.
void SparkleUpdater::handToDesktop(const QString &path)
{
    QCoreApplication *application = QCoreApplication::instance();
    // The cast also gives null when there is no application object at all.
    if (!qobject_cast<QGuiApplication *>(application))
        return;
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    // Queued, so the folder opens from the application's own thread after the current slot has
    // returned; the URL is captured by value because path may be gone by then.
    QMetaObject::invokeMethod(application, [folder] { QDesktopServices::openUrl(folder); }, Qt::QueuedConnection);
}
