#include "ZemvoRuziProxy.h"

#include "ZemvoAppContext.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoLogger.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoNetworkServers.h"
#include "ZemvoPrivateFiles.h"
#include "ZemvoProcessValues.h"
#include "ZemvoProxyLogin.h"
#include "ZemvoRuziConfigSeal.h"
#include "ZemvoSettings.h"

#include <ruzi_proxy/ruzi.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

namespace {
constexpr int kConfigurationVersion = 1;
constexpr int kMaxReregistrations = 3;
constexpr int kProxyConnected = 1;
} // namespace

ZemvoRuziProxy *ZemvoRuziProxy::instance()
{
    static ZemvoRuziProxy *proxy = new ZemvoRuziProxy;
    return proxy;
}

ZemvoRuziProxy::ZemvoRuziProxy()
{
    qRegisterMetaType<QNetworkProxy>(); // proxyConnected is queued to the proxy manager
}

ZemvoRuziProxy::~ZemvoRuziProxy()
{
    ZemvoAppContext::wipeBytes(m_keyPairJson);
    ZemvoAppContext::wipeBytes(m_registrationToken);
    ZemvoAppContext::wipeBytes(m_accessToken);
}

void ZemvoRuziProxy::setServersStore(QSettings *store) { m_store = store; }

QSettings &ZemvoRuziProxy::store()
{
    if (m_store)
        return *m_store;
    if (!m_ownStore) {
        const ZemvoProcessValues &values = ZemvoProcessValues::instance();
        m_ownStore = std::make_unique<ZemvoNetworkServers>(values.dataLocationGiven ? values.dataLocation : QString());
    }
    return *m_ownStore;
}

// The tunnel service is reached directly: its own traffic never depends on
// the tunnel it sets up.
QNetworkAccessManager &ZemvoRuziProxy::network()
{
    if (!m_accessManager) {
        m_accessManager = new QNetworkAccessManager(this);
        m_accessManager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    return *m_accessManager;
}

bool ZemvoRuziProxy::start()
{
    if (QThread::currentThread() == thread())
        startHere();
    else
        QMetaObject::invokeMethod(this, &ZemvoRuziProxy::startHere, Qt::QueuedConnection);
    return true;
}

void ZemvoRuziProxy::startHere()
{
    openLog();
    QByteArray configuration;
    if (ZemvoSettings::getRuziProxyConfigVersion(store()) == kConfigurationVersion)
        configuration = storedConfiguration();
    if (configuration.isEmpty()) {
        requestAccessToken();
        return;
    }
    startProxy(configuration);
    ZemvoAppContext::wipeBytes(configuration);
}

void ZemvoRuziProxy::openLog()
{
    if (m_logOpened || !ZemvoLogger::isLoggingEnabled())
        return;
    const QString folder = getDataLocation() + QStringLiteral("logs");
    // The tunnel's log names servers and addresses: private like every log.
    if (!ZemvoPrivateFiles::makeFolder(folder))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QString path = QStringLiteral("%1/cfw_%2_%3.txt")
                             .arg(QDir(folder).absolutePath(), now.date().toString(Qt::ISODate),
                                  now.time().toString(QStringLiteral("hh-mm-ss")));
    const int level = ZemvoProcessValues::instance().production ? 1 : 2;
    m_logOpened = ruzi_init_log(QFile::encodeName(path).constData(), level);
}

void ZemvoRuziProxy::startProxy(const QByteArray &configuration)
{
    stop();
    m_login = std::make_unique<ZemvoProxyLogin>();
    m_localPort = 0;
    m_connectedEarly = false;
    // Port 0: the SDK binds one the system picks before it returns, so no
    // other process can take it between the choice and the listening.
    m_handle = ruzi_proxy_start(configuration.constData(), 0, 65536, m_login->username(), m_login->password(),
                                &ZemvoRuziProxy::statusCallback, this);
    if (!m_handle) {
        reregister();
        return;
    }
    m_localPort = ruzi_proxy_port(m_handle);
    qCInfo(lcNetwork) << "ruzi listens on port:" << m_localPort.load();
    // A connection reported before the port was known is announced now.
    if (m_connectedEarly.exchange(false))
        emit proxyConnected(m_login->socksProxy(QStringLiteral("127.0.0.1"), m_localPort.load()));
}

void ZemvoRuziProxy::stop()
{
    if (!m_handle)
        return;
    ProxyHandle *handle = m_handle;
    m_handle = nullptr;
    ruzi_proxy_stop(handle);
}

void ZemvoRuziProxy::requestAccessToken()
{
    QNetworkRequest request(QUrl(ZemvoSettings::getRuziAccessUrl(store())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Cf-Access-Client-Id", ZemvoSettings::getRuziClientId(store()).toLatin1());
    QByteArray secret = ZemvoSettings::getRuziClientSecret(store());
    request.setRawHeader("Cf-Access-Client-Secret", secret);
    ZemvoAppContext::wipeBytes(secret);
    QNetworkReply *reply = network().get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { getTokenResponse(reply); });
}

void ZemvoRuziProxy::getTokenResponse(QNetworkReply *reply)
{
    // Each reply reaches its own handler once: the connection goes with it.
    disconnect(reply, nullptr, this, nullptr);
    qCInfo(lcNetwork) << "ZemvoRuziProxy token response, HTTP status"
                      << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    ZemvoAppContext::wipeBytes(m_accessToken);
    const QList<QByteArray> pieces = reply->rawHeader("Location").split('?');
    if (pieces.size() >= 2)
        m_accessToken = QByteArray(pieces.at(1)).replace("token=", "");
    reply->deleteLater();
    preRegister();
}

void ZemvoRuziProxy::preRegister()
{
    char *pair = ruzi_generate_key_pair();
    ZemvoAppContext::wipeBytes(m_keyPairJson);
    m_keyPairJson = pair ? QByteArray(pair) : QByteArray();
    if (pair) {
        OPENSSL_cleanse(pair, std::strlen(pair));
        std::free(pair);
    }
    const QString publicKey = QJsonDocument::fromJson(m_keyPairJson).object().value("pub_key").toString();
    QNetworkRequest request(QUrl(ZemvoSettings::getRuziRegistrationUrl(store())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Cf-Access-Jwt-Assertion", m_accessToken);
    request.setRawHeader("User-Agent", "RUZI");
    const QByteArray body = QJsonDocument(QJsonObject{{"key", publicKey}}).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = network().post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { preRegistrationResponse(reply); });
}

void ZemvoRuziProxy::preRegistrationResponse(QNetworkReply *reply)
{
    disconnect(reply, nullptr, this, nullptr);
    qCInfo(lcNetwork) << "ZemvoRuziProxy pre-registration response, HTTP status"
                      << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body = reply->readAll();
    const QJsonObject result = QJsonDocument::fromJson(body).object().value("result").toObject();
    ZemvoAppContext::wipeBytes(body);
    ZemvoAppContext::wipeBytes(m_registrationToken);
    m_registrationToken = result.value("token").toString().toUtf8();
    m_registrationId = result.value("id").toString();
    reply->deleteLater();
    registerKey();
}

void ZemvoRuziProxy::registerKey()
{
    if (m_keyPairJson.isEmpty() || m_registrationToken.isEmpty() || m_registrationId.isEmpty()) {
        qCWarning(lcNetwork, "Unable to start the ruzi proxy due to missing config information.");
        return;
    }
    ruzi_register(m_registrationId.toUtf8().constData(), m_keyPairJson.constData(), m_registrationToken.constData(),
                  &ZemvoRuziProxy::registrationCallback, this);
}

// On the SDK's registration thread: the text lives only during the call.
void ZemvoRuziProxy::registrationCallback(bool success, const char *text, void *user)
{
    auto *self = static_cast<ZemvoRuziProxy *>(user);
    QByteArray configuration(text ? text : "");
    QMetaObject::invokeMethod(
        self, [self, success, configuration]() mutable {
            self->registered(success, configuration);
            ZemvoAppContext::wipeBytes(configuration);
        },
        Qt::QueuedConnection);
    ZemvoAppContext::wipeBytes(configuration);
}

// Only a configuration is kept: the text of a failed registration is its
// reason, which must not be taken for a configuration at the next start.
void ZemvoRuziProxy::registered(bool success, const QByteArray &configuration)
{
    if (!success) {
        qCWarning(lcNetwork, "failed to start ruzi");
        ZemvoSettings::setRuziProxyConfig(store(), QString());
        reregister();
        return;
    }
    storeConfiguration(configuration);
    ZemvoSettings::setRuziProxyConfigVersion(store(), kConfigurationVersion);
    startProxy(configuration);
}

// A plain configuration that an older version stored is sealed on the way.
QByteArray ZemvoRuziProxy::storedConfiguration()
{
    const QString stored = ZemvoSettings::getRuziProxyConfig(store());
    QByteArray configuration = ZemvoRuziConfigSeal::open(stored);
    if (!stored.isEmpty() && !ZemvoRuziConfigSeal::isSealed(stored))
        storeConfiguration(configuration);
    return configuration;
}

// Never kept in the clear: without a device secret to seal it with, the
// next start registers again.
void ZemvoRuziProxy::storeConfiguration(const QByteArray &configuration)
{
    const QString sealed = ZemvoRuziConfigSeal::seal(configuration);
    if (sealed.isEmpty())
        qCWarning(lcNetwork, "ZemvoRuziProxy: no device secret, the tunnel configuration is not kept");
    ZemvoSettings::setRuziProxyConfig(store(), sealed);
}

// On the SDK's proxy thread.
int32_t ZemvoRuziProxy::statusCallback(int32_t code, const char *text, void *user)
{
    auto *self = static_cast<ZemvoRuziProxy *>(user);
    qCInfo(lcNetwork).noquote() << "ZemvoRuziProxy Status: " << code << (text ? QString::fromUtf8(text) : QString());
    if (code != kProxyConnected)
        return 0;
    ushort port = self->m_localPort.load();
    if (port == 0) {
        // The start has not returned the port yet: whichever of the two sees
        // both the flag and the port announces the connection.
        self->m_connectedEarly = true;
        port = self->m_localPort.load();
        if (port == 0 || !self->m_connectedEarly.exchange(false))
            return 0;
    }
    emit self->proxyConnected(self->m_login->socksProxy(QStringLiteral("127.0.0.1"), port));
    return 0;
}

void ZemvoRuziProxy::reregister()
{
    if (m_reregistrations >= kMaxReregistrations)
        return;
    qCInfo(lcNetwork, "Reregistering ruzi");
    ++m_reregistrations;
    ZemvoSettings::setRuziProxyConfig(store(), QString());
    startHere();
}
