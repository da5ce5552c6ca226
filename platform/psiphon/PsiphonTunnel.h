#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>

struct ProxyHandle;

// The one tunnel of the process over the SDK's local proxy. start runs on
// the caller's thread and waits for the SDK's status; stop may come from any
// thread, also while a start waits.
class PsiphonTunnel
{
public:
    // Answer codes beside 0 (connected).
    enum Code { Refused = 1, NotEstablished = 2, Stopped = 3, BadParameters = 4 };

    static PsiphonTunnel &instance();

    // The local proxy asks its clients for the user name and password.
    QJsonObject start(const QByteArray &configuration, int timeoutSeconds, const char *proxyUsername,
                      const char *proxyPassword);
    void stop();

private:
    static int32_t onStatus(int32_t code, const char *text, void *user);

    std::mutex m_lock;
    std::condition_variable m_changed;
    ProxyHandle *m_handle = nullptr;
    int m_lastCode = -1;
    QString m_lastError;
    bool m_stopRequested = false;
};
