#include "ZemvoEnterpriseWorkFlow.h"

#include "BootstrapDocument.h"
#include "SignInLog.h"

#include "ZemvoGetEnterpriseConfigContext.h"
#include "ZemvoRuntime.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QUrl>
#include <QtConcurrent>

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
    if (m_unsealing)
        m_unsealing->waitForFinished();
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
    return readBootstrap(file.readAll(), bootstrap, error);
}

bool ZemvoEnterpriseWorkFlow::readBootstrap(const QByteArray &bytes, Bootstrap *bootstrap, QString *error)
{
    QJsonParseError parse;
    const QJsonObject json = QJsonDocument::fromJson(bytes, &parse).object();
    bootstrap->serviceHost = json.value(QStringLiteral("serviceHost")).toString().trimmed();
    bootstrap->token = json.value(QStringLiteral("token")).toString().trimmed();
    bootstrap->path = json.value(QStringLiteral("path")).toString();
    bootstrap->certificates.clear();
    for (const QJsonValue &certificate : json.value(QStringLiteral("certificates")).toArray())
        bootstrap->certificates.append(certificate.toString());
    const bool pathOk = bootstrap->path.isEmpty()
                        || (bootstrap->path.startsWith(QLatin1Char('/')) && !bootstrap->path.contains(QLatin1Char('@')));
    if (parse.error != QJsonParseError::NoError || !BootstrapDocument::isServiceHost(bootstrap->serviceHost) || !pathOk
        || bootstrap->token.isEmpty()) {
        *error = tr("The configuration file is not valid.");
        return false;
    }
    return true;
}

QString ZemvoEnterpriseWorkFlow::fileNameOf(const QUrl &file) const
{
    return QFileInfo(file.isLocalFile() ? file.toLocalFile() : file.toString()).fileName();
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
    const auto forgetPassword = qScopeGuard([&password] { wipe(password); });
    if (isBusy())
        return;
    const QUrl url(fileName);
    QFile file(url.isLocalFile() ? url.toLocalFile() : fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBootstrapBytes) {
        fail(file.isOpen() ? tr("The configuration file is too large.") : tr("The configuration file cannot be opened."));
        return;
    }
    const QByteArray bytes = file.readAll();
    // A JSON object names a configuration service; anything else is a
    // network's sealed bootstrap file.
    if (!QJsonDocument::fromJson(bytes).isObject()) {
        unsealOnPremBootstrap(bytes, password);
        return;
    }
    Bootstrap bootstrap;
    QString error;
    if (!readBootstrap(bytes, &bootstrap, &error)) {
        qCWarning(lcSignIn).noquote() << "ENTERPRISE CONFIG: bootstrap file refused: " + error;
        fail(error);
        return;
    }
    m_passwordAttempts = 0;
    request(bootstrap, password);
}

// Opening the file stretches its password's key: off the GUI thread, the
// screen busy meanwhile.
void ZemvoEnterpriseWorkFlow::unsealOnPremBootstrap(const QByteArray &file, const QString &password)
{
    if (password.isEmpty()) {
        fail(tr("This bootstrap file is protected. Enter the password your administrator gave you with it."));
        return;
    }
    m_dropReply = false;
    m_unsealing = new QFutureWatcher<QString>(this);
    connect(m_unsealing, &QFutureWatcher<QString>::finished, this, [this] {
        QFutureWatcher<QString> *watcher = m_unsealing;
        m_unsealing = nullptr;
        watcher->deleteLater();
        emit busyChanged();
        if (m_dropReply)
            m_dropReply = false;
        else
            applyOnPremBootstrap(watcher->result());
    });
    m_unsealing->setFuture(QtConcurrent::run([file, password] { return BootstrapDocument::unseal(file, password); }));
    emit busyChanged();
}

void ZemvoEnterpriseWorkFlow::applyOnPremBootstrap(QString text)
{
    QJsonObject document;
    QString error;
    bool proxyRestart = false;
    const bool applied = BootstrapDocument::read(text, &document, &error) && m_bootstrapApplier
                         && m_bootstrapApplier(document, &proxyRestart, &error);
    wipe(text);
    if (!applied) {
        qCWarning(lcSignIn).noquote() << "ENTERPRISE CONFIG: bootstrap file refused: " + error;
        fail(error.isEmpty() ? tr("The configuration cannot be used.") : error);
        return;
    }
    qCInfo(lcSignIn, "ENTERPRISE CONFIG: bootstrap file applied.");
    forget();
    emit signalConfigApplied(proxyRestart);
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
    // An answer or a file still on its way is not applied.
    m_dropReply = isBusy();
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
