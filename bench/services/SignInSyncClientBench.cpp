// The sign-in sync as a user waits for it: a receiver's client in its own
// process (zemvo-headless, its store a real SQLCipher file) signs in to the
// test server (loopback, real TLS and WSS) while messages wait for it, and
// the time runs from the sign-in command to the client's report that the
// sync ended, the last of its messages stored. Printed for each backlog
// (1,000, 10,000 and 100,000 by default, or the counts given as arguments),
// with the time to signed-in apart and the client's peak resident memory
// above its level when ready to sign in: during the sync, and while signing
// in (where the password's key derivation takes its memory for a moment).
//
// Each round is a new receiver: registered, signed in and out once, its
// process ended; the senders (three users with two devices each, in this
// process) encrypt the backlog to its device, each message to one of the
// one-time keys the server has for it and, once those are handed out, to
// its fallback key, as senders' validations go; a fresh process then signs
// in. Every round must end with each message stored once, opened.
// ZEMVO_BENCH_CLIENT_LOG sets the clients' log level (default "warning").
//
// Baselines, interleaved with the rounds: the decode floor of the decode
// benchmark (one P-521 verification and one ECDH per message) on one thread
// and on eight. Medians of the rounds.
#include "BacklogSenders.h"
#include "BenchTiming.h"
#include "DecodeFloor.h"

#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "TaskServiceFixture.h"

#include "ZemvoKeyPair.h"
#include "ZemvoPrivateFiles.h"

#include <zemvocore/ZemvoCore.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace nettest;

namespace {

constexpr int kFloorThreads = 8;
const QString kPassword = QStringLiteral("a long pass phrase");

int fail(const char *why)
{
    std::fprintf(stderr, "sign-in sync client bench: %s\n", why);
    return 1;
}

// A kibibyte figure of a process's /proc status ("VmRSS", "VmHWM").
long statusKiB(qint64 pid, const char *field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

// The summed rates of `threads` threads, each running the op.
double threadedRate(int threads, const std::function<void()> &op, double seconds)
{
    std::vector<double> rates(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&, t] { rates[t] = bench::rate(op, seconds); });
    for (std::thread &w : workers)
        w.join();
    double total = 0;
    for (double r : rates)
        total += r;
    return total;
}

// One zemvo-headless process: a command line in, its answer line out; the
// event lines between commands are kept with the time each was read.
class Client
{
public:
    Client(const NetworkTestServer &server, const QString &caFile, const QString &dataDir)
    {
        const QString config = dataDir + ".config";
        ZemvoPrivateFiles::makeFolder(config); // 0700 from the mkdir that makes it
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("DBUS_SESSION_BUS_ADDRESS", "");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZEMVO_TEST_BASIC_CREDENTIAL", QString::fromLatin1(basicCredential));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(qEnvironmentVariable("ZEMVO_BINARY_DIR") + "/tools/zemvo-headless/zemvo-headless",
                        {"--data-dir", dataDir, "--server", server.origin(), "--ca", caFile, "--server-key",
                         server.serverKey(), "--log-level",
                         qEnvironmentVariable("ZEMVO_BENCH_CLIENT_LOG", QStringLiteral("warning"))});
        m_timer.start();
    }
    ~Client()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(30000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    qint64 pid() const { return m_process.processId(); }
    qint64 elapsedNs() const { return m_timer.nsecsElapsed(); }

    // Writes the command; the answer is read by answer().
    void send(const QString &line) { m_process.write(line.toUtf8() + '\n'); }
    // The next answer; its read time in `atNs`. Empty on time-out or exit.
    QJsonObject answer(int timeoutMs, qint64 *atNs = nullptr)
    {
        QJsonObject line;
        while (nextLine(&line, timeoutMs, atNs)) {
            if (line.value("type").toString() == QLatin1String("answer")) {
                for (const QJsonValue &event : line.value("events").toArray())
                    m_events.push_back({event.toObject(), atNs ? *atNs : elapsedNs()});
                return line;
            }
            m_events.push_back({line, atNs ? *atNs : elapsedNs()});
        }
        return {};
    }
    QJsonObject run(const QString &command, int timeoutMs = 120000)
    {
        send(command);
        return answer(timeoutMs);
    }
    // Waits for an event by name (one seen already counts); its read time.
    qint64 waitEvent(const QString &name, int timeoutMs)
    {
        for (;;) {
            for (const auto &[event, at] : m_events)
                if (event.value("event").toString() == name)
                    return at;
            QJsonObject line;
            qint64 at = 0;
            if (!nextLine(&line, timeoutMs, &at))
                return -1;
            m_events.push_back({line, at});
        }
    }

private:
    bool nextLine(QJsonObject *line, int timeoutMs, qint64 *atNs)
    {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(timeoutMs))
                return false;
        }
        if (atNs)
            *atNs = elapsedNs();
        *line = QJsonDocument::fromJson(m_process.readLine()).object();
        return true;
    }

    QProcess m_process;
    QElapsedTimer m_timer;
    std::vector<std::pair<QJsonObject, qint64>> m_events;
};

// What one round measured.
struct Round {
    double signedInSeconds = 0; // sign-in command to its answer
    double totalSeconds = 0;    // sign-in command to the sync's end
    long signInPeakAboveReadyKiB = 0; // while signing in
    long syncPeakAboveReadyKiB = 0;   // from signed in to the sync's end
};

// The messages the client listed: each stored once, opened.
bool storedOnceOpened(const QJsonObject &listed, int count)
{
    QSet<QString> ids;
    for (const QJsonValue &value : listed.value("messages").toArray()) {
        const QJsonObject message = value.toObject();
        if (!message.value("received").toBool() || message.value("body").toString().isEmpty())
            return false;
        ids.insert(message.value("msgId").toString());
    }
    return listed.value("ok").toBool() && ids.size() == count && listed.value("count").toInt() == count;
}

class Bench
{
public:
    Bench(NetworkTestServer &server, RegisteredClients &senders, const QString &root)
        : m_server(server), m_senders(senders), m_root(root)
    {
        m_caFile = root + "/ca.pem";
        QFile ca(m_caFile);
        if (ca.open(QIODevice::WriteOnly))
            ca.write(server.caPem());
    }

    // A new receiver with `count` messages waiting; its sign-in measured.
    bool round(int count, Round *measured)
    {
        const QString name = QStringLiteral("ben%1.bench@example.org").arg(++m_receivers);
        const QString dataDir = m_root + QStringLiteral("/receiver%1").arg(m_receivers);
        bench::Recipient ben;
        ben.userId = name;
        if (!prepare(dataDir, count, ben))
            return false;
        QVector<bench::Waiting> waiting;
        if (!bench::BacklogSenders::encodeAll(m_senders, ben, count, waiting))
            return fail("a sender did not encrypt its messages"), false;
        if (m_server.switchboardAll(bench::BacklogSenders::storeCommands(ben.appId, waiting)) != count)
            return fail("the server did not store every message"), false;
        waiting.clear();
        return signIn(dataDir, name, count, measured);
    }

private:
    // Registers the receiver from its own process, signs it in and out once,
    // and hands out its keys to the messages.
    bool prepare(const QString &dataDir, int count, bench::Recipient &ben)
    {
        Client client(m_server, m_caFile, dataDir);
        if (!client.run("register " + ben.userId + ' ' + kPassword).value("ok").toBool())
            return fail("the receiver's registration failed"), false;
        const QJsonObject login = client.run("login " + ben.userId + ' ' + kPassword);
        if (!login.value("ok").toBool())
            return fail("the receiver did not sign in"), false;
        ben.appId = login.value("appId").toString();
        client.run("logout");
        client.run("quit");
        ben.serverIdHash = bench::BacklogSenders::serverIdHashOf(m_senders, ben.userId);
        if (ben.serverIdHash.isEmpty())
            return fail("the receiver has no server id"), false;
        ben.keys = m_server.takeKeys(ben.serverIdHash, ben.appId, count);
        if (!bench::BacklogSenders::describe(m_server, ben))
            return fail("the receiver's device is not in the directory"), false;
        const QJsonObject fallback = fallbackKey(ben);
        while (ben.keys.size() < count)
            ben.keys.append(fallback);
        return !fallback.value("ecc").toString().isEmpty();
    }

    // Once the one-time keys are handed out, the directory names the
    // device's fallback key.
    QJsonObject fallbackKey(const bench::Recipient &ben)
    {
        const QJsonArray info = m_server.userInfo({QJsonObject{{"uname", ben.serverIdHash}, {"type", 0}}});
        for (const QJsonValue &value : info.isEmpty() ? QJsonArray() : info.first().toObject().value("devices").toArray()) {
            const QJsonObject device = value.toObject();
            if (device.value("appid").toString() == ben.appId)
                return {{"eccid", device.value("eccid")}, {"ecc", device.value("ecc")}, {"eccsig", device.value("eccsig")}};
        }
        return {};
    }

    bool signIn(const QString &dataDir, const QString &name, int count, Round *measured)
    {
        Client client(m_server, m_caFile, dataDir);
        // Any answer shows the process reads commands: it is ready.
        if (client.run("list-conversations").isEmpty())
            return fail("the receiver's process did not start"), false;
        const long readyKiB = statusKiB(client.pid(), "VmRSS");
        std::ofstream("/proc/" + std::to_string(client.pid()) + "/clear_refs") << "5";
        const qint64 start = client.elapsedNs();
        client.send("login " + name + ' ' + kPassword);
        qint64 signedIn = 0;
        const QJsonObject login = client.answer(120000, &signedIn);
        if (!login.value("ok").toBool())
            return fail("the receiver did not sign in"), false;
        // Signing in peaks with the password's key derivation; the sync's
        // own peak is counted from the signed-in level on.
        const long signInPeakKiB = statusKiB(client.pid(), "VmHWM");
        const long signedInKiB = statusKiB(client.pid(), "VmRSS");
        std::ofstream("/proc/" + std::to_string(client.pid()) + "/clear_refs") << "5";
        const qint64 ended = client.waitEvent("syncEnded", 600000);
        const long syncPeakKiB = statusKiB(client.pid(), "VmHWM");
        if (ended < 0)
            return fail("the receiver's sync did not end"), false;
        measured->signedInSeconds = (signedIn - start) / 1e9;
        measured->totalSeconds = (std::max(ended, signedIn) - start) / 1e9;
        measured->signInPeakAboveReadyKiB = signInPeakKiB - readyKiB;
        measured->syncPeakAboveReadyKiB = std::max(signedInKiB, syncPeakKiB) - readyKiB;
        if (!storedOnceOpened(client.run(QStringLiteral("wait-messages %1 60").arg(count)), count))
            return fail("the receiver did not store each message once, opened"), false;
        client.run("quit");
        return true;
    }

    NetworkTestServer &m_server;
    RegisteredClients &m_senders;
    QString m_root, m_caFile;
    int m_receivers = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        if (std::atoi(argv[i]) > 0)
            counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1000, 10000, 100000};
    if (qEnvironmentVariableIsEmpty("ZEMVO_BINARY_DIR"))
        qputenv("ZEMVO_BINARY_DIR", ZEMVO_BENCH_BINARY_DIR);
    if (qEnvironmentVariableIsEmpty("ZEMVO_BENCH_LOGS"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));

    TaskServiceFixture net;
    QString why;
    if (!net.start(&why, QJsonObject(), false, false))
        return fail("the test server or task service did not start");
    // The senders' key rotations stamp their pairs with the application
    // clock, which the runtime would install.
    ZemvoCore::ZemvoKeyPair::setClocks([]() { return QDateTime::currentSecsSinceEpoch(); },
                                       []() { return QDateTime::currentSecsSinceEpoch(); });
    RegisteredClients senders(*net.server, *net.service);
    if (!bench::BacklogSenders::registerAll(senders))
        return fail("a sender's registration failed");
    QTemporaryDir root;
    Bench bench(*net.server, senders, root.path());
    const bench::DecodeFloor floor;
    int status = 0;
    for (int count : counts) {
        // The largest backlog takes a single round: it alone is minutes of
        // encoding for the senders.
        const int rounds = count > 20000 ? 1 : 3;
        std::vector<double> totals, signIns, syncs, ones, eights;
        long signInPeakKiB = 0, syncPeakKiB = 0;
        bool sound = true;
        for (int r = 0; r < rounds && sound; ++r) {
            Round measured;
            sound = bench.round(count, &measured);
            totals.push_back(measured.totalSeconds);
            signIns.push_back(measured.signedInSeconds);
            syncs.push_back(measured.totalSeconds - measured.signedInSeconds);
            signInPeakKiB = std::max(signInPeakKiB, measured.signInPeakAboveReadyKiB);
            syncPeakKiB = std::max(syncPeakKiB, measured.syncPeakAboveReadyKiB);
            ones.push_back(bench::rate([&] { floor.decode(); }, 0.3));
            eights.push_back(threadedRate(kFloorThreads, [&] { floor.decode(); }, 0.3));
        }
        if (!sound) {
            std::printf("sign-in sync of %d messages through a separate client: a round did not store every message "
                        "once, opened\n", count);
            status = 1;
            continue;
        }
        const double total = bench::median(totals), signIn = bench::median(signIns), sync = bench::median(syncs);
        const double one = bench::median(ones), eight = bench::median(eights);
        std::printf("sign-in sync of %d messages through a separate client (3 senders x 2 devices): %.2f s from the "
                    "sign-in command to the last stored (%.2f s to signed in, %.2f s after), %.1f msgs/s; decode "
                    "floor 1 thread %.1f msgs/s, ratio %.2f; 8 threads %.1f msgs/s, ratio %.2f (after signed in "
                    "%.2f); peak resident above ready %.1f MiB in the sync, %.1f MiB signing in (the password's "
                    "key derivation)\n",
                    count, total, signIn, sync, count / total, one, count / total / one, eight,
                    count / total / eight, count / sync / eight, syncPeakKiB / 1024.0, signInPeakKiB / 1024.0);
        std::fflush(stdout);
    }
    senders.signOut();
    net.stop();
    return status;
}
