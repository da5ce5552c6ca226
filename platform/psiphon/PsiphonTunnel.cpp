#include "PsiphonTunnel.h"

#include <ruzi_proxy/ruzi.h>

#include <QElapsedTimer>

#include <chrono>

namespace {

// What the SDK reports (its status codes).
constexpr int kConnected = 1;
constexpr int kFailed = 2;
constexpr int kStopped = 3;

QJsonObject failure(int code, const QString &text)
{
    return QJsonObject{{"Code", code}, {"Error", text}};
}

} // namespace

PsiphonTunnel &PsiphonTunnel::instance()
{
    static PsiphonTunnel tunnel;
    return tunnel;
}

// Runs on the SDK's proxy thread.
int32_t PsiphonTunnel::onStatus(int32_t code, const char *text, void *user)
{
    auto *self = static_cast<PsiphonTunnel *>(user);
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_lastCode = code;
    if (code == kFailed && text)
        self->m_lastError = QString::fromUtf8(text);
    self->m_changed.notify_all();
    return 0;
}

QJsonObject PsiphonTunnel::start(const QByteArray &configuration, int timeoutSeconds, const char *proxyUsername,
                                 const char *proxyPassword)
{
    stop();
    QElapsedTimer clock;
    clock.start();
    std::unique_lock<std::mutex> guard(m_lock);
    m_lastCode = -1;
    m_lastError.clear();
    m_stopRequested = false;
    // The SDK may report its first status before it returns the handle.
    guard.unlock();
    // Port 0: the SDK binds one the system picks before it returns, so no
    // other process can take it between the choice and the listening.
    ProxyHandle *handle = ruzi_proxy_start(configuration.constData(), 0, 65536, proxyUsername, proxyPassword,
                                           &PsiphonTunnel::onStatus, this);
    guard.lock();
    if (!handle)
        return failure(Refused, QStringLiteral("the tunnel configuration was refused"));
    m_handle = handle;
    const quint16 port = ruzi_proxy_port(handle);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(timeoutSeconds, 1));
    // A failed attempt is retried by the SDK itself: only connected, stopped
    // or the time-out end the wait.
    m_changed.wait_until(guard, deadline, [this] {
        return m_lastCode == kConnected || m_lastCode == kStopped || m_stopRequested;
    });
    if (m_lastCode == kConnected && !m_stopRequested) {
        return QJsonObject{{"Code", 0},
                           {"ConnectTimeMS", double(clock.elapsed())},
                           {"HTTPProxyPort", int(port)},
                           {"SOCKSProxyPort", int(port)}};
    }
    const bool stopped = m_stopRequested || m_lastCode == kStopped;
    const QString reason = stopped ? QStringLiteral("the tunnel was stopped while it started")
        : m_lastError.isEmpty()
        ? QStringLiteral("the tunnel was not established within %1 seconds").arg(timeoutSeconds)
        : QStringLiteral("the tunnel was not established within %1 seconds: %2").arg(timeoutSeconds).arg(m_lastError);
    guard.unlock();
    stop();
    return failure(stopped ? Stopped : NotEstablished, reason);
}

void PsiphonTunnel::stop()
{
    ProxyHandle *handle = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        handle = m_handle;
        m_handle = nullptr;
        m_stopRequested = true;
        m_changed.notify_all();
    }
    // Joins the SDK's thread, which reports its last status meanwhile.
    if (handle)
        ruzi_proxy_stop(handle);
}
