#include "ZemvoEnterpriseWorkFlow.h"

#include "SignInLog.h"

#include "ZemvoGetEnterpriseConfigContext.h"
#include "ZemvoRuntime.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>

using ZemvoCore::ZemvoRuntime;

namespace {

constexpr qint64 kMaxBootstrapBytes = 256 * 1024;
constexpr int kInvalidPassword = 401;

void wipe(QString &text)
{
    text.fill(QChar(0));
    text.clear();
}

} // namespace

ZemvoEnterpriseWorkFlow::ZemvoEnterpriseWorkFlow(QObject *parent)
    : QObject(parent)
{
}

ZemvoEnterpriseWorkFlow::~ZemvoEnterpriseWorkFlow()
{
    forget();
}

bool ZemvoEnterpriseWorkFlow::readBootstrapFile(const QString &fileName, Bootstrap *bootstrap, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("The configuration file cannot be opened.");
        return false;
    }
    if (file.size() > kMaxBootstrapBytes) {
        *error = tr("The configuration file is too large.");
        return false;
    }
    QJsonParseError parse;
    const QJsonObject json = QJsonDocument::fromJson(file.readAll(), &parse).object();
    bootstrap->serviceHost = json.value(QStringLiteral("serviceHost")).toString().trimmed();
    bootstrap->token = json.value(QStringLiteral("token")).toString().trimmed();
    bootstrap->path = json.value(QStringLiteral("path")).toString();
    bootstrap->certificates.clear();
    for (const QJsonValue &certificate : json.value(QStringLiteral("certificates")).toArray())
        bootstrap->certificates.append(certificate.toString());
    // The host names a server, nothing more: no scheme, path or user part
    // may change where the request goes.
    const bool hostOk = !bootstrap->serviceHost.isEmpty()
                        && !bootstrap->serviceHost.contains(QRegularExpression(QStringLiteral("[/@?#\\s\\\\]")));
    const bool pathOk = bootstrap->path.isEmpty()
                        || (bootstrap->path.startsWith(QLatin1Char('/')) && !bootstrap->path.contains(QLatin1Char('@')));
    if (parse.error != QJsonParseError::NoError || !hostOk || !pathOk || bootstrap->token.isEmpty()) {
        *error = tr("The configuration file is not valid.");
        return false;
    }
    return true;
}

void ZemvoEnterpriseWorkFlow::slotGetEnterpriseConfig(QString token)
{
    token = token.trimmed();
    if (token.isEmpty() || isBusy())
        return;
    Bootstrap target{QString(), token, QString(), {}};
    if (m_defaultService)
        m_defaultService(&target.serviceHost, &target.certificates);
    if (target.serviceHost.isEmpty()) {
        fail(tr("This installation has no configuration service."));
        return;
    }
    m_passwordAttempts = 0;
    request(target, QString());
}

void ZemvoEnterpriseWorkFlow::slotSubmitConfigPassword(QString password)
{
    if (isBusy() || m_target.token.isEmpty())
        return;
    request(m_target, password);
    wipe(password);
}

void ZemvoEnterpriseWorkFlow::slotLoadBootStrapFile(QString fileName, QString password)
{
    if (isBusy())
        return;
    Bootstrap bootstrap;
    QString error;
    if (!readBootstrapFile(fileName, &bootstrap, &error)) {
        qCWarning(lcSignIn).noquote() << "ENTERPRISE CONFIG: bootstrap file refused: " + error;
        fail(error);
        return;
    }
    m_passwordAttempts = 0;
    request(bootstrap, password);
    wipe(password);
}

void ZemvoEnterpriseWorkFlow::request(const Bootstrap &target, const QString &password)
{
    m_dropReply = false;
    m_target = target;
    m_password = password;
    auto *context = new ZemvoGetEnterpriseConfigContext(target.serviceHost, target.token, password, target.path,
                                                        target.certificates, 0);
    if (!target.certificates.isEmpty() && context->badCertificates) {
        delete context;
        fail(tr("The configuration's certificates are not valid."));
        return;
    }
    connect(context, &ZemvoGetEnterpriseConfigContext::signalRequestCompleted, this,
            &ZemvoEnterpriseWorkFlow::requestDone, Qt::QueuedConnection);
    m_pending = context;
    emit busyChanged();
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        m_pending = nullptr;
        delete context;
        emit busyChanged();
        fail(tr("The configuration service cannot be reached."));
    }
}

void ZemvoEnterpriseWorkFlow::requestDone(ZemvoGetEnterpriseConfigContext *context)
{
    if (context != m_pending)
        return;
    m_pending = nullptr;
    context->deleteLater();
    emit busyChanged();
    if (m_dropReply) {
        m_dropReply = false;
        return;
    }
    if (context->httpStatus == kInvalidPassword) {
        // The first refusal of a token without a password only asks for it.
        if (!m_password.isEmpty())
            ++m_passwordAttempts;
        wipe(m_password);
        qCInfo(lcSignIn).noquote() << "ENTERPRISE CONFIG: the configuration asks for its password, attempts "
                                          + QString::number(m_passwordAttempts);
        emit signalShowPasswordScreen(m_passwordAttempts);
        return;
    }
    if (!context->succeeded()) {
        qCInfo(lcSignIn).noquote() << "ENTERPRISE CONFIG: request failed, HTTP status "
                                          + QString::number(context->httpStatus);
        fail(context->resultText.isEmpty() ? tr("The configuration could not be fetched.") : context->resultText);
        return;
    }
    bool proxyRestart = false;
    QString error;
    if (!m_applier || !m_applier(context->config.object(), &proxyRestart, &error)) {
        fail(error.isEmpty() ? tr("The configuration cannot be used.") : error);
        return;
    }
    qCInfo(lcSignIn, "ENTERPRISE CONFIG: configuration applied.");
    forget();
    emit signalConfigApplied(proxyRestart);
}

void ZemvoEnterpriseWorkFlow::slotBootStrapDone(bool, bool forceZOA, bool, bool proxyStarted, QString proxyStatusText)
{
    if (!proxyStarted && forceZOA) {
        forget();
        emit signalRestartConfiguration(proxyStatusText);
        return;
    }
    emit signalShowRegistrationScreen();
}

void ZemvoEnterpriseWorkFlow::slotResetEnterpriseConfig()
{
    // An answer still on its way is not applied.
    m_dropReply = m_pending != nullptr;
    forget();
    m_passwordAttempts = 0;
}

void ZemvoEnterpriseWorkFlow::fail(const QString &text)
{
    forget();
    emit signalConfigError(tr("Configuration"), text);
}

void ZemvoEnterpriseWorkFlow::forget()
{
    wipe(m_target.token);
    wipe(m_password);
    m_target = Bootstrap();
}
