// The sign-in sync of 10,000 messages waiting on the test server (loopback,
// real TLS and WSS), from the first download until the commit worker has
// opened, announced and stored (bulk inserts into the SQLCipher file) the
// last of them and ended the sync. The messages are distinct packets from three senders with two
// devices each, every one encrypted to its own one-time key of Ben's device
// (uploaded by Ben's client, handed out by the server as a validation would),
// so each decode looks up and consumes its own key pair and each sender
// device's chain is checked. Between rounds the consumed pairs are made
// unused again and the server stores fresh copies of the packets (new ids and
// numbers), so every round is a sync of messages new to the client.
//
// Baselines, interleaved with the rounds: the decode floor of the decode
// benchmark (one P-521 verification and one ECDH per message) on one thread
// and on eight. Medians of the rounds; every round must store each message
// exactly once, opened. The peak resident memory above the level when ready
// (VmHWM after a reset, less VmRSS before the sync) is the highest of the
// rounds.
#include "BacklogSenders.h"
#include "BenchTiming.h"
#include "DecodeFloor.h"

#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "TaskServiceFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoSessionMessageEnvironment.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoKeyPair.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageCommitThread.h"
#include "ZemvoMessageService.h"
#include "ZemvoRotateKeyContext.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocrypto/crypto_array.h>
#include <zemvocrypto/identity.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSet>
#include <QSqlQuery>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace nettest;
using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;
using Clock = std::chrono::steady_clock;

namespace {

const QString kBen = QStringLiteral("ben.bench@example.org");
int kMessages = 10000; // a smaller count may be given as the first argument
constexpr int kRounds = 3;
constexpr int kFloorThreads = 8;
constexpr int kKeysPerRotation = 100; // the most one key upload carries

// Runs the event loop until the condition holds or the time is up, waking
// every few milliseconds: the harness sleeps in the event dispatcher and
// never spins.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer tick;
    QElapsedTimer timer;
    timer.start();
    QObject::connect(&tick, &QTimer::timeout, &loop, [&]() {
        if (condition() || timer.elapsed() >= timeoutMs)
            loop.quit();
    });
    tick.start(5);
    loop.exec();
    return condition();
}

QJsonObject activeIdentity()
{
    return ZemvoServerSessionCodec::activeSessionIdentityJson(false);
}

int fail(const char *why)
{
    std::fprintf(stderr, "sign-in sync bench: %s\n", why);
    return 1;
}

// A kibibyte figure of this process's /proc status ("VmRSS", "VmHWM").
long statusKiB(const char *field)
{
    std::ifstream in("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

// Starts a new peak: VmHWM drops to the current resident size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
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

// Ben's client makes and uploads the one-time keys the messages use (they
// are stored in his store as rotation stores them); the server then hands
// them out, one per message.
bool prepareRecipient(NetworkTestServer &server, ZemvoTaskService &service, bench::Recipient &ben)
{
    const QJsonObject identity = activeIdentity();
    ben.userId = kBen;
    ben.serverIdHash = identity.value("uname").toString();
    ben.appId = identity.value("appid").toString();
    for (int made = 0; made < kMessages; made += kKeysPerRotation) {
        ZemvoRotateKeyContext rotation(std::min(kKeysPerRotation, kMessages - made), false, 0);
        if (!runOnce(service, rotation, 60000) || rotation.result != 1) {
            std::fprintf(stderr, "sign-in sync bench: a key rotation failed (%d)\n", rotation.result);
            return false;
        }
    }
    ben.keys = server.takeKeys(ben.serverIdHash, ben.appId, kMessages);
    if (ben.keys.size() != kMessages)
        std::fprintf(stderr, "sign-in sync bench: the server handed out %d of %d keys\n", int(ben.keys.size()),
                     kMessages);
    return bench::BacklogSenders::describe(server, ben) && ben.keys.size() == kMessages;
}

// Ben's consumed one-time pairs become unused again, so the next round's
// packets find their keys as a first delivery does.
bool renewKeyPairs()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    return query.exec(QStringLiteral("UPDATE Zemvo_KeyPair SET expireTime = 0 WHERE dnd = 0"));
}

// Rows of the senders' conversations, and how many distinct message ids.
std::pair<int, int> storedRows(const QStringList &vGroupIDs)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    QStringList marks;
    for (int i = 0; i < vGroupIDs.size(); ++i)
        marks.append(QStringLiteral("?"));
    query.prepare(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT msgID) FROM Zemvo_Message WHERE vGroupID IN (")
                  + marks.join(',') + ')');
    for (const QString &id : vGroupIDs)
        query.addBindValue(id);
    if (!query.exec() || !query.next())
        return {-1, -1};
    return {query.value(0).toInt(), query.value(1).toInt()};
}

// What one round saw on the commit worker's thread.
struct RoundWatch {
    std::atomic<int> announced{0};
    std::atomic<int> unopened{0};
    std::atomic<int> syncEnds{0};
    std::atomic<qint64> firstDownload{0}; // steady-clock nanoseconds; 0 before
    std::atomic<qint64> lastAnnounced{0};
    std::atomic<qint64> syncEnded{0}; // after the sync's last rows are stored
    QSet<QString> ids; // the commit worker's thread only, read after the round
    int duplicates = 0;
    std::atomic<QEventLoop *> loop{nullptr};
    std::atomic<int> endsBefore{0};

    static qint64 now() { return Clock::now().time_since_epoch().count(); }
    void reset()
    {
        announced = 0;
        unopened = 0;
        firstDownload = 0;
        lastAnnounced = 0;
        syncEnded = 0;
        ids.clear();
        duplicates = 0;
        endsBefore = int(syncEnds);
    }
    bool done() const { return announced >= kMessages && syncEnds > endsBefore; }
    void wakeIfDone()
    {
        QEventLoop *waiting = loop;
        if (done() && waiting)
            QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::atoi(argv[1]) > 0)
        kMessages = std::atoi(argv[1]);
    if (qEnvironmentVariableIsEmpty("ZEMVO_BINARY_DIR"))
        qputenv("ZEMVO_BINARY_DIR", ZEMVO_BENCH_BINARY_DIR);
    if (qEnvironmentVariableIsEmpty("ZEMVO_BENCH_LOGS"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));

    TaskServiceFixture net;
    QString why;
    if (!net.start(&why, QJsonObject(), false, false))
        return fail("the test server or task service did not start");
    RegisteredClients clients(*net.server, *net.service);
    if (!clients.registerUser(kBen, "ben"))
        return fail("Ben's registration failed");
    if (!bench::BacklogSenders::registerAll(clients))
        return fail("a sender's registration failed");
    static ZemvoCore::ZemvoSessionMessageEnvironment sessionEnvironment;
    ZemvoCore::ZemvoMessageEnvironment::install(&sessionEnvironment);

    // Key rotation stamps its pairs with the application clock, which the
    // runtime would install.
    ZemvoCore::ZemvoKeyPair::setClocks([]() { return QDateTime::currentSecsSinceEpoch(); },
                                       []() { return QDateTime::currentSecsSinceEpoch(); });
    bench::Recipient ben;
    if (!clients.signIn(kBen, "ben"))
        return fail("Ben did not sign in");
    if (!prepareRecipient(*net.server, *net.service, ben))
        return fail("Ben's one-time keys were not made, uploaded and handed out");
    clients.signOut();
    QVector<bench::Waiting> waiting;
    if (!bench::BacklogSenders::encodeAll(clients, ben, kMessages, waiting))
        return fail("a sender did not encrypt its messages");
    const QList<QJsonObject> commands = bench::BacklogSenders::storeCommands(ben.appId, waiting);
    if (net.server->switchboardAll(commands) != kMessages)
        return fail("the server did not store every message");

    // Ben signs in; his conversations with the senders are open (the commit
    // announces each message on its conversation's message list).
    if (!clients.signIn(kBen, "ben"))
        return fail("Ben did not sign in");
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    ZemvoCore::ZemvoAccount *account = session->account();
    RoundWatch watch;
    QList<ZemvoConvo *> convos;
    QStringList vGroupIDs;
    for (const bench::Waiting &w : qAsConst(waiting)) {
        if (vGroupIDs.contains(w.vGroupID))
            continue;
        bool created = false;
        ZemvoUser *sender = ZemvoCore::getOrCreateSender(w.fromUser, &created);
        if (!sender)
            return fail("a sender has no row in Ben's store");
        auto *convo = new ZemvoConvo(w.vGroupID, QStringLiteral("Sender"), {sender}, 0, ZemvoConvo::OneToOne, true, 0,
                                     false);
        QObject::connect(&convo->messages, &ZemvoNotifyList::addedItem, &convo->messages,
                         [&watch](ZemvoDBObject *item) {
                             auto *message = dynamic_cast<ZemvoCore::ZemvoMessage *>(item);
                             if (!message || message->type == ZemvoBodyContent::MsgType_DecryptionError)
                                 ++watch.unopened;
                             if (message && watch.ids.contains(message->msgID))
                                 ++watch.duplicates;
                             else if (message)
                                 watch.ids.insert(message->msgID);
                             watch.lastAnnounced = RoundWatch::now();
                             ++watch.announced;
                             watch.wakeIfDone();
                         },
                         Qt::DirectConnection);
        convos.append(convo);
        vGroupIDs.append(w.vGroupID);
    }

    auto service = std::make_unique<ZemvoMessageService>();
    auto channel = std::make_unique<ZemvoSwitchboardService>();
    channel->connectMessageService(service.get());
    QObject::connect(channel.get(), &ZemvoSwitchboardService::signalDownloadAtLoginStart, channel.get(),
                     [&watch](int) {
                         qint64 none = 0;
                         watch.firstDownload.compare_exchange_strong(none, RoundWatch::now());
                     },
                     Qt::DirectConnection);
    QObject::connect(service->commitWorker(), &ZemvoMessageCommitThread::signalDownloadAtLoginEnd,
                     service->commitWorker(),
                     [&watch](double) {
                         watch.syncEnded = RoundWatch::now();
                         ++watch.syncEnds;
                         watch.wakeIfDone();
                     },
                     Qt::DirectConnection);
    if (!service->login() || !waitUntil([&]() { return service->isLoggedIn(); }, 10000))
        return fail("Ben's message service did not log in");
    const QJsonObject identity = activeIdentity();

    // One sync of messages new to this client, as every sign-in brings. The
    // account's highest consumed key id goes back too: a first delivery
    // raises it with each newer key, and that write is part of the work.
    const auto highBefore = account->highE;
    bool firstSync = true;
    long peakAboveReadyKiB = 0;
    bool sound = true;
    auto syncRate = [&]() -> double {
        for (ZemvoConvo *convo : qAsConst(convos))
            convo->messageCache().releaseCachedMessages(true);
        account->highE = highBefore;
        account->setModified(true);
        account->Save();
        if (!renewKeyPairs()) {
            std::fprintf(stderr, "sign-in sync bench: the key pairs were not renewed\n");
            return sound = false, 0;
        }
        if (!std::exchange(firstSync, false) && net.server->switchboardAll(bench::BacklogSenders::storeCommands(ben.appId, waiting)) != kMessages) {
            std::fprintf(stderr, "sign-in sync bench: the server did not store every message\n");
            return sound = false, 0;
        }
        watch.reset();
        const long readyKiB = statusKiB("VmRSS");
        resetPeak();
        QEventLoop loop;
        watch.loop = &loop;
        QTimer::singleShot(300000, &loop, &QEventLoop::quit); // bounded
        channel->login(identity.value("uname").toString(), identity.value("appid").toString(), session->authToken(),
                       session->networkId(), true);
        if (!watch.done())
            loop.exec();
        watch.loop = nullptr;
        const bool complete = watch.done();
        peakAboveReadyKiB = std::max(peakAboveReadyKiB, statusKiB("VmHWM") - readyKiB);
        channel->logout(true);
        waitUntil([&]() { return !channel->isLoggedIn(); }, 10000);
        const std::pair<int, int> rows = storedRows(vGroupIDs);
        if (!complete || watch.firstDownload == 0 || watch.unopened != 0 || watch.duplicates != 0 ||
            watch.ids.size() != kMessages || rows.first != kMessages || rows.second != kMessages) {
            std::fprintf(stderr,
                         "sign-in sync bench: %d of %d announced (%d distinct, %d again, %d unopened), %d rows "
                         "(%d distinct), %d sync ends\n",
                         int(watch.announced), kMessages, int(watch.ids.size()), watch.duplicates,
                         int(watch.unopened), rows.first, rows.second, int(watch.syncEnds) - watch.endsBefore);
            return sound = false, 0;
        }
        // A row is announced when it is queued for its bulk insert; the sync
        // ends once the last insert is committed.
        const qint64 end = std::max<qint64>(watch.lastAnnounced, watch.syncEnded);
        return kMessages / ((end - watch.firstDownload) / 1e9);
    };
    const bench::DecodeFloor floor;
    auto floorOne = [&]() { return bench::rate([&] { floor.decode(); }, 0.3); };
    auto floorEight = [&]() { return threadedRate(kFloorThreads, [&] { floor.decode(); }, 0.3); };
    syncRate(); // warm-up: the first contact with each sender device
    std::vector<double> figures, ones, eights;
    for (int round = 0; round < kRounds && sound; ++round) {
        figures.push_back(syncRate());
        ones.push_back(floorOne());
        eights.push_back(floorEight());
    }
    if (!sound) {
        std::printf("sign-in sync of %d messages: a round did not store every message exactly once, opened\n",
                    kMessages);
    } else {
        const double figure = bench::median(figures), one = bench::median(ones), eight = bench::median(eights);
        std::printf("sign-in sync of %d messages (3 senders x 2 devices, a one-time key each): %.1f msgs/s (%.2f s), "
                    "decode floor (1 verify + 1 ECDH) 1 thread %.1f msgs/s, ratio %.2f; 8 threads %.1f msgs/s, "
                    "ratio %.2f; peak resident %.1f MiB above ready\n",
                    kMessages, figure, kMessages / figure, one, figure / one, eight, figure / eight,
                    peakAboveReadyKiB / 1024.0);
    }
    std::fflush(stdout);
    channel.reset();
    service.reset();
    clients.signOut();
    net.stop();
    return sound ? 0 : 1;
}
