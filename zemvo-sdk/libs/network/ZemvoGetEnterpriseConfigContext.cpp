#include "ZemvoGetEnterpriseConfigContext.h"

#include "EnvironmentMgr.h"
#include "ZemvoNetworkLog.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace {

const QString kDefaultPath = QStringLiteral("/admin-api/client-management/config");

QString failureText(int httpStatus)
{
    switch (httpStatus) {
    case 400: return QCoreApplication::translate("ZemvoGetEnterpriseConfigContext", "Invalid/Missing Registration Token.");
    case 401: return QCoreApplication::translate("ZemvoGetEnterpriseConfigContext", "Invalid/Missing Password.");
    case 410: return QCoreApplication::translate("ZemvoGetEnterpriseConfigContext", "Registration Token has expired.");
    case 500: return QCoreApplication::translate("ZemvoGetEnterpriseConfigContext", "Internal Server Error.");
    default: return QString();
    }
}

} // namespace

ZemvoGetEnterpriseConfigContext::ZemvoGetEnterpriseConfigContext(const QString &host, const QString &registrationToken,
                                                                 const QString &configPassword, const QString &configPath,
                                                                 const QStringList &certificates, int id)
    : ZemvoRequestContext(ZemvoRequestType::GetEnterpriseConfig, id)
    , configUrl(QStringLiteral("https://") + host + (configPath.isEmpty() ? kDefaultPath : configPath))
    , serviceHost(host)
    , token(registrationToken)
    , password(configPassword)
    , path(configPath)
{
    qRegisterMetaType<ZemvoGetEnterpriseConfigContext *>("ZemvoGetEnterpriseConfigContext*");
    qCInfo(lcNetwork).noquote() << kindName()
                                       + (path.isEmpty() ? QStringLiteral(": Using default path for config request, ")
                                                         : QStringLiteral(": Using specified path for config request, "))
                                       + configUrl;
    if (certificates.isEmpty()) {
        externalRequest = true;
        return;
    }
    if (!isPinningSwitchedOn())
        return;
    setPinnedCertificates(certificates);
    for (const QSslCertificate &certificate : pinnedCerts)
        badCertificates = badCertificates || certificate.isNull() || certificate.isBlacklisted();
}

ZemvoGetEnterpriseConfigContext::~ZemvoGetEnterpriseConfigContext()
{
    // The registration token and its password are the deployment's secrets.
    token.fill(QLatin1Char('\0'));
    password.fill(QLatin1Char('\0'));
}

ZemvoHttpRequest *ZemvoGetEnterpriseConfigContext::makeRequest()
{
    httpRequest = new ZemvoHttpRequest;
    httpRequest->bodyKind = ZemvoHttpRequest::Json;
    httpRequest->url = QUrl(configUrl);
    QJsonObject body{{QStringLiteral("token"), token}};
    if (!password.isEmpty())
        body.insert(QStringLiteral("password"), password);
    httpRequest->jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return httpRequest;
}

void ZemvoGetEnterpriseConfigContext::takeReply()
{
    if (httpStatus == 200) {
        apiStatus = 0;
        result = 1;
        resultText.clear();
        config = QJsonDocument(QJsonDocument::fromJson(data).object().value(QStringLiteral("config")).toObject());
        // The pins that reached the deployment become its pins for later
        // requests; a refused or failed request leaves the environment's.
        if (!badCertificates && !pinnedCerts.isEmpty())
            if (EnvironmentMgr *environment = EnvironmentMgr::instance())
                environment->setPinnedCertificates(pinnedCerts);
        // A deployment's configuration may carry tokens: the log names its
        // members, never their values.
        qCInfo(lcNetwork).noquote() << kindName() + QStringLiteral(": Success, Configuration members = ")
                                           + config.object().keys().join(QStringLiteral(", "));
        return;
    }
    const QString text = failureText(httpStatus);
    if (text.isEmpty())
        return;
    apiStatus = -2;
    resultText = text;
    qCInfo(lcNetwork).noquote() << kindName() + QStringLiteral(": Failed, ") + text;
}

void ZemvoGetEnterpriseConfigContext::processResponse()
{
    takeReply();
    emit signalRequestCompleted(this);
}

bool ZemvoGetEnterpriseConfigContext::processError()
{
    takeReply();
    emit signalRequestCompleted(this);
    return true;
}
