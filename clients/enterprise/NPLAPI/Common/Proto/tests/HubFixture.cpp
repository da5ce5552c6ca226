#include "HubFixture.h"

#include "protocol.pb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

HubProcess::~HubProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool HubProcess::startHub(const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(ZEMVO_TEST_HUB), arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    while (!output.contains("ready\n") && timer.elapsed() < 10000) {
        m_process.waitForReadyRead(200);
        output += m_process.readAllStandardOutput();
    }
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("listening "))
            m_addresses << QString::fromLatin1(line.mid(10));
    return output.contains("ready\n");
}

bool HubProcess::startHelper(const QString &program, const QStringList &arguments, quint16 port)
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(program, arguments);
    return m_process.waitForStarted(10000) && waitForPort(port);
}

void HubProcess::command(const QByteArray &line)
{
    m_process.write(line + "\n");
    m_process.waitForBytesWritten(5000);
}

void RecordingListener::record(HubEvent event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(std::move(event));
    m_changed.notify_all();
}

void RecordingListener::onConnectionClosed(const PopcornAddress &address, bool networkChange)
{
    record({HubEvent::Closed, address, networkChange, 0, {}});
}

void RecordingListener::onConnected(const PopcornAddress &address, bool viaPrimary)
{
    if (whenConnected)
        whenConnected(address);
    record({HubEvent::Connected, address, viaPrimary, 0, {}});
}

void RecordingListener::onMessage(const PopcornAddress &address, uint16_t id, const uint8_t *data, int32_t size)
{
    record({HubEvent::Message, address, false, id, std::string(reinterpret_cast<const char *>(data), size_t(size))});
}

void RecordingListener::onActiveSpeaker(const std::string &text)
{
    record({HubEvent::Speaker, {}, false, 0, text});
}

bool RecordingListener::waitFor(const std::function<bool(const HubEvent &)> &match, HubEvent *found, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool ok = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const HubEvent &event : m_events)
            if (match(event)) {
                if (found)
                    *found = event;
                return true;
            }
        return false;
    });
    return ok;
}

size_t RecordingListener::count(HubEvent::Kind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const HubEvent &event : m_events)
        n += event.kind == kind ? 1 : 0;
    return n;
}

std::string connectionRequest(const std::string &uid, const std::string &eventId)
{
    Proto::ConnectionRequest request;
    request.set_uid(uid);
    request.set_name("name of " + uid);
    request.set_userid(uid);
    request.set_info("network-1");
    request.set_eventid(eventId);
    for (unsigned v : {1u, 2u, 3u, 4u})
        request.add_appversion(v);
    for (unsigned v : {1u, 0u, 0u})
        request.add_libnplversion(v);
    request.set_meetinghost(false);
    return request.SerializePartialAsString();
}

quint16 refusedPort()
{
    // Bound but never listening, and kept open: connections are refused.
    static const quint16 port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) != 0)
            return quint16(0);
        return quint16(ntohs(a.sin_port));
    }();
    return port;
}

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool waitForPort(quint16 port, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(500))
            return true;
        QThread::msleep(20); // the helper is still starting up
    }
    return false;
}

bool makeCertificate(const QString &dir, QByteArray *pem)
{
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-days", "2", "-subj", "/CN=test-hub", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-keyout", dir + "/hub.key", "-out", dir + "/hub.crt"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    QFile certificate(dir + "/hub.crt");
    if (!certificate.open(QIODevice::ReadOnly))
        return false;
    *pem = certificate.readAll();
    return true;
}
