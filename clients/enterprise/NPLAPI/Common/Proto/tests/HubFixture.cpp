/*
 * Runs the test hub and its helpers as child processes, stores the events the network layer
 * reports, and supplies ports, a certificate and a request for the tests. Both startHub and
 * startHelper go through spawn; the first then reads the hub's output until it is ready, the
 * second probes a port. The listener's callbacks turn each report into a HubEvent and pass it to
 * record, which wakes a test blocked in waitFor. One mutex guards the event list between the
 * reporting and the waiting thread.
 */
#include "HubFixture.h"

#include "protocol.pb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

// SIGTERM comes before waitpid, which blocks until the child has ended and reaps it. The check on
// m_pid matters: kill with -1 would signal every process the user may signal.
HubProcess::~HubProcess()
{
    if (m_input >= 0)
        ::close(m_input);
    if (m_output >= 0)
        ::close(m_output);
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status;
        ::waitpid(m_pid, &status, 0);
    }
}

bool HubProcess::spawn(const QString &program, const QStringList &arguments, bool piped)
{
    std::vector<std::string> strings{program.toStdString()};
    for (const QString &argument : arguments)
        strings.push_back(argument.toStdString());
    // The strings are all in place before their addresses are taken, because a growing vector
    // would move them and leave argv dangling.
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    // Close-on-exec keeps the raw pipe ends out of the children; the copies that dup2 makes at 0
    // and 1 lose the flag and stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (piped)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid;
    const int result = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Stored before the result is checked, so the destructor closes them after a failed start too.
    m_input = in[1];
    m_output = out[0];
    if (result != 0)
        return false;
    m_pid = pid;
    return true;
}

bool HubProcess::startHub(const QStringList &arguments)
{
    if (!spawn(QStringLiteral(ZEMVO_TEST_HUB), arguments, true))
        return false;
    // Output accumulates over reads, as "ready\n" may arrive split, for instance as "rea" and
    // "dy\n".
    QByteArray output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!output.contains("ready\n") && std::chrono::steady_clock::now() < deadline) {
        pollfd p{m_output, POLLIN, 0};
        // Waiting in steps of 200 ms lets the deadline be checked even when the hub prints
        // nothing.
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(m_output, buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, int(n));
    }
    // The prefix has 10 characters, so "listening abc" adds "abc". An address must arrive no later
    // than the read that completes "ready\n" to be collected.
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("listening "))
            m_addresses << QString::fromLatin1(line.mid(10));
    return output.contains("ready\n");
}

// The helper's output is not piped, so an accepting port is the sign that it is up. A failed spawn
// returns at once, without probing.
bool HubProcess::startHelper(const QString &program, const QStringList &arguments, quint16 port)
{
    return spawn(program, arguments, false) && waitForPort(port);
}

void HubProcess::command(const QByteArray &line)
{
    const QByteArray text = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(m_input, text.constData(), size_t(text.size()));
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
    // Runs before the event is recorded and outside the mutex: once a test sees Connected, the
    // callback has returned, and the callback may itself call count.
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

void RecordingListener::onMediaPacket(const PopcornAddress &address, uint16_t, uint16_t id, const uint8_t *data,
                                      int32_t size)
{
    record({HubEvent::Media, address, false, id, std::string(reinterpret_cast<const char *>(data), size_t(size))});
}

// Events are never removed, so one recorded before the call matches at once, and repeating a call
// finds the same first event again. The predicate runs with the mutex held and must not call back
// into this listener.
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
    // Partial serialisation does not insist that required fields are set.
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
        // Port 0 in the address lets the system choose, and getsockname reads the choice back. A
        // failure gives 0, which the static then keeps for later calls.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) != 0)
            return quint16(0);
        return quint16(ntohs(a.sin_port));
    }();
    return port;
}

// The server closes on return, which leaves the port for a helper to bind.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Each try makes a real connection that the helper sees. The time is checked between tries, so the
// call can overrun timeoutMs by about one try of 500 ms.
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

// Writes hub.key and hub.crt into dir, which must exist; pem is set only on success. The key is
// left unencrypted, so no passphrase is needed to load it.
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
