/*
 * Runs an update check in two steps on one context: first the appcast feed, then the package of a
 * newer release. m_fetchingPackage tells makeRequest and processResponse which step is running;
 * readFeed sets it and queues the context again. checkPackage sets m_verified, without which
 * isNewer stays false. The completion signal is held back between the steps, and signingKey has to
 * be set before the feed's answer is read.
 */
#include "ZemvoAutoUpdateCheckContext.h"

#include "ZemvoNetworkLog.h"
#include "ZemvoTaskService.h"

#include <AppcastReader.h>
#include <PackageSignature.h>
#include <SparkleVersion.h>

#include <QDebug>

namespace {

// The feed and the package come only over TLS.
bool isHttps(const QUrl &url) { return url.scheme() == QLatin1String("https"); }

} // namespace

ZemvoAutoUpdateCheckContext::ZemvoAutoUpdateCheckContext(const QString &url, const QString &version)
    : ZemvoRequestContext(ZemvoRequestType::AutoUpdateCheck, 0)
    , appcastUrl(url)
    , currentVersion(version)
{
    qRegisterMetaType<ZemvoAutoUpdateCheckContext *>("ZemvoAutoUpdateCheckContext*");
    externalRequest = true;
}

ZemvoHttpRequest *ZemvoAutoUpdateCheckContext::makeRequest()
{
    // The https test below covers both steps, so a package URL taken from the feed is held to the
    // same rule as the feed's own.
    const QUrl target = m_fetchingPackage ? m_packageUrl : QUrl(appcastUrl);
    if (!isHttps(target)) {
        // No request: the task service completes the check as failed.
        qCWarning(lcNetwork).noquote() << kindName() + ": refused, " + target.toString(QUrl::RemoveQuery)
                                              + " is not https.";
        return nullptr;
    }
    httpRequest = new ZemvoHttpRequest;
    httpRequest->bodyKind = ZemvoHttpRequest::Get;
    if (m_fetchingPackage) {
        httpRequest->url = m_packageUrl;
        qCDebug(lcNetwork).noquote() << kindName() + ": Package = " + m_packageUrl.toString(QUrl::RemoveQuery);
    } else {
        httpRequest->url = QUrl(appcastUrl);
        qCDebug(lcNetwork).noquote() << kindName() + ": Appcast Endpoint = " + appcastUrl;
    }
    return httpRequest;
}

void ZemvoAutoUpdateCheckContext::processResponse()
{
    if (m_fetchingPackage)
        checkPackage();
    else
        readFeed();
}

void ZemvoAutoUpdateCheckContext::readFeed()
{
    AppcastReader reader;
    if (!reader.read(data)) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Error encountered parsing response. Status = "
                                              + reader.errorText();
        apiStatus = -1;
        resultText = reader.errorText();
        emit signalRequestCompleted(this);
        return;
    }
    const AppcastRelease &release = reader.release();
    newVersion = release.version;
    title = release.title;
    pubDate = release.pubDate;
    // Only a result of 1 goes on. An equal version (0) or an older one (-1) completes the check
    // here, although newVersion, title and pubDate are already filled; they do not show that an
    // update is offered.
    if (!reader.found() || compareVersions(newVersion, currentVersion) != 1) {
        emit signalRequestCompleted(this);
        return;
    }
    m_packageUrl = release.packageUrl;
    m_packageSignature = release.signature;
    m_packageLength = release.length;
    ZemvoTaskService *service = ZemvoTaskService::instance();
    // These tests come before the download, so a package that could not be verified anyway is
    // never fetched.
    if (m_packageUrl.isEmpty() || !m_packageUrl.isValid()) {
        refuse(QStringLiteral("the release offers no package"));
    } else if (!isHttps(m_packageUrl)) {
        refuse(QStringLiteral("the package URL is not https"));
    } else if (signingKey.trimmed().isEmpty()) {
        refuse(QStringLiteral("no signing key is configured"));
    } else if (m_packageSignature.isEmpty()) {
        // The second step needs this same object and a service to queue it on, so an auto-deleted
        // context cannot take it.
        refuse(QStringLiteral("the package carries no signature"));
    } else if (autoDelete || !service) {
        refuse(QStringLiteral("the package cannot be fetched by this check"));
    } else {
        // The same context fetches the package; its completion comes then.
        m_fetchingPackage = true;
        // The flag and the empty buffer have to be in place before the context is queued, because
        // the next run reads both.
        data.clear();
        service->makeRequest(this, false, 0);
        return;
    }
    emit signalRequestCompleted(this);
}

void ZemvoAutoUpdateCheckContext::checkPackage()
{
    QString why;
    // A negative length skips the size test. With 1000 announced and 998 received, the package is
    // refused before its signature is looked at.
    if (m_packageLength >= 0 && m_packageLength != data.size())
        refuse(QStringLiteral("the package has %1 bytes, the appcast says %2").arg(data.size()).arg(m_packageLength));
    else if (!PackageSignature::verify(newVersion, data, m_packageSignature, signingKey, &why))
        refuse(why);
    else
        m_verified = true;
    // Only the verdict is kept; the package bytes are dropped whether or not they verified.
    data.clear();
    emit signalRequestCompleted(this);
}

void ZemvoAutoUpdateCheckContext::refuse(const QString &why)
{
    // Only logs: apiStatus and resultText stay as they were, so a listener learns of the refusal
    // from isNewer returning false.
    qCWarning(lcNetwork).noquote() << kindName() + ": Release " + newVersion + " refused, " + why + ".";
}

bool ZemvoAutoUpdateCheckContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoAutoUpdateCheckContext::isNewer() const
{
    // False until checkPackage has accepted a package, so ask only after the completion signal.
    if (m_verified && compareVersions(newVersion, currentVersion) == 1) {
        qCDebug(lcNetwork).noquote() << "A new update is available: " + newVersion;
        return true;
    }
    qCDebug(lcNetwork).noquote() << "No new update available";
    return false;
}

int ZemvoAutoUpdateCheckContext::compareVersions(const QString &a, const QString &b)
{
    return SparkleVersion::compare(a, b);
}
