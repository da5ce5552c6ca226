// The sign-in sync of 10,000 messages waiting on the test server (loopback,
// real TLS and WSS): from the moment the push channel is asked to log in
// until the commit worker has opened, stored (bulk inserts into the SQLCipher
// file) and announced every one of them and ended the sync. The messages are
// copies of one real packet Ana's client encrypted for Ben's device (each
// copy has its own server id and number), so every decode does the work of a
// real one. Baseline: the decode floor of the decode benchmark (one P-521
// verification and one ECDH per message, on one thread: the commit worker
// opens messages one at a time, in order). Rounds alternate; medians.
#include "BenchTiming.h"
#include "DecodeFloor.h"

#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "TaskServiceFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoHooks.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageCommitThread.h"
#include "ZemvoMessageLinks.h"
#include "ZemvoMessageService.h"
#include "ZemvoSendContext.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"
#include "ZemvoSwitchboardLinks.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoUser.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QVector>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

using namespace nettest;
using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

namespace {

const QString kAna = QStringLiteral("ana.bench@example.org");
const QString kBen = QStringLiteral("ben.bench@example.org");
int kMessages = 10000; // a smaller count may be given as the first argument
constexpr int kRounds = 3;

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return condition();
}

QString activeAppId()
{
    return ZemvoServerSessionCodec::activeSessionIdentityJson(false).value("appid").toString();
}

int fail(const char *why)
{
    std::fprintf(stderr, "sign-in sync bench: %s\n", why);
    return 1;
}

// Ana's client sends one text to Ben; the server's copy of it.
QJsonObject sendOne(RegisteredClients &clients, NetworkTestServer &server, const QString &benApp)
{
    if (!clients.signIn(kAna, "ana"))
        return {};
    int status = 0;
    ZemvoUser *ben = ZemvoCore::createUserWithUsername(kBen, status);
    const QString vGroupID = ZemvoCore::ZemvoConvoStrings::coreGenerateVGroupID({ben}, false, status);
    auto *convo = new ZemvoConvo(vGroupID, QStringLiteral("Ben"), {ben}, 0, ZemvoConvo::OneToOne, true, 0, false);
    auto service = std::make_unique<ZemvoMessageService>();
    if (!service->login() || !waitUntil([&]() { return service->isLoggedIn(); }, 10000))
        return {};
    auto *context = new ZemvoSendContext(
        1000, convo, ZemvoCore::buildTextMessageBody(QStringLiteral("waiting for Ben at sign-in"), convo, {}),
        QString(), nullptr, {}, false);
    bool done = false;
    QObject::connect(context, &ZemvoSendContext::signalRequestCompleted, [&done]() { done = true; });
    if (!service->sendContext(context, false) || !waitUntil([&]() { return done; }, 20000) || context->result != 1)
        return {};
    context->deleteLater();
    service.reset();
    clients.signOut();
    const QJsonArray waiting = server.mailbox(benApp).value("messages").toArray();
    return waiting.size() == 1 ? waiting.first().toObject() : QJsonObject();
}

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
    if (!clients.registerUser(kAna, "ana") || !clients.registerUser(kBen, "ben"))
        return fail("registration failed");
    ZemvoCore::ZemvoConvoHooks::instance().generateVGroupID = &ZemvoCore::ZemvoConvoStrings::coreGenerateVGroupID;
    ZemvoCore::ZemvoMessageLinks::instance().account = []() -> ZemvoCore::ZemvoAccount * {
        const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
        return session ? session->account() : nullptr;
    };
    if (!clients.signIn(kBen, "ben"))
        return fail("Ben did not sign in");
    const QString benApp = activeAppId();
    clients.signOut();

    // One real packet for Ben's device, then as many copies as the sync
    // needs, each stored by the server under its own id and number.
    const QJsonObject first = sendOne(clients, *net.server, benApp);
    if (first.isEmpty())
        return fail("Ana's message did not reach Ben's mailbox");
    const QJsonObject copy{{"op", "store"}, {"app", benApp}, {"fromUser", first.value("sender")},
                           {"fromApp", first.value("senderAppId")}, {"vgroupId", first.value("vgroupid")},
                           {"messageType", 1000}, {"body", first.value("packet")},
                           {"timestamp", first.value("seconds")}, {"microSecs", first.value("usec")}};
    if (net.server->switchboardAll(QVector<QJsonObject>(kMessages - 1, copy).toList()) != kMessages - 1)
        return fail("the server did not store every copy");
    const QList<QJsonObject> copies = QVector<QJsonObject>(kMessages, copy).toList();

    // Ben signs in; his conversation with Ana is open (the commit announces
    // each message on its message list).
    if (!clients.signIn(kBen, "ben"))
        return fail("Ben did not sign in");
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    ZemvoCore::ZemvoAccount *account = session->account();
    bool created = false;
    ZemvoUser *ana = ZemvoSwitchboardLinks::defaults().resolveSender(first.value("sender").toString(), &created);
    if (!ana)
        return fail("Ana has no row in Ben's store");
    auto *convo = new ZemvoConvo(first.value("vgroupid").toString(), QStringLiteral("Ana"), {ana}, 0,
                                 ZemvoConvo::OneToOne, true, 0, false);
    std::atomic<int> announced{0};
    QObject::connect(&convo->messages, &ZemvoNotifyList::addedItem, &convo->messages,
                     [&announced](ZemvoDBObject *) { ++announced; }, Qt::DirectConnection);

    auto service = std::make_unique<ZemvoMessageService>();
    ZemvoSwitchboardLinks links = ZemvoSwitchboardLinks::defaults();
    links.account = [account]() { return account; };
    auto channel = std::make_unique<ZemvoSwitchboardService>(links);
    channel->connectMessageService(service.get());
    std::atomic<int> syncEnds{0};
    QObject::connect(service->commitWorker(), &ZemvoMessageCommitThread::signalDownloadAtLoginEnd,
                     service->commitWorker(), [&syncEnds](double) { ++syncEnds; }, Qt::DirectConnection);
    if (!service->login() || !waitUntil([&]() { return service->isLoggedIn(); }, 10000))
        return fail("Ben's message service did not log in");
    const QJsonObject identity = ZemvoServerSessionCodec::activeSessionIdentityJson(false);

    // One sync of messages new to this client, as every sign-in brings: the
    // rows of the last sync go and the server stores fresh copies (new ids
    // and numbers, after the account's position). Delivering the same ids
    // again would not be a sync: the session has opened them already, so
    // every one would fail to open and be stored as undecryptable.
    bool firstSync = true;
    auto syncRate = [&]() -> double {
        convo->releaseCachedMessages(true);
        if (!std::exchange(firstSync, false) && net.server->switchboardAll(copies) != kMessages) {
            std::fprintf(stderr, "sign-in sync bench: the server did not store every copy\n");
            return 0;
        }
        announced = 0;
        const int endsBefore = syncEnds;
        QElapsedTimer timer;
        timer.start();
        channel->login(identity.value("uname").toString(), identity.value("appid").toString(), session->authToken(),
                       session->networkId(), true);
        const bool complete =
            waitUntil([&]() { return announced >= kMessages && syncEnds > endsBefore; }, 120000);
        const double seconds = timer.nsecsElapsed() / 1e9;
        channel->logout(true);
        waitUntil([&]() { return !channel->isLoggedIn(); }, 10000);
        if (!complete) {
            std::fprintf(stderr, "sign-in sync bench: %d of %d announced, %d sync ends\n", int(announced), kMessages,
                         int(syncEnds) - endsBefore);
            return 0;
        }
        return kMessages / seconds;
    };
    const bench::DecodeFloor floor;
    const bench::Pair p = bench::compare(syncRate, [&] { return bench::rate([&] { floor.decode(); }, 0.3); },
                                         kRounds);
    std::printf("sign-in sync of %d messages: %.1f msgs/s (%.2f s), decode floor (1 verify + 1 ECDH, 1 thread) "
                "%.1f msgs/s, ratio %.2f\n",
                kMessages, p.figure, p.figure > 0 ? kMessages / p.figure : 0.0, p.baseline, p.figure / p.baseline);
    std::fflush(stdout);
    channel.reset();
    service.reset();
    clients.signOut();
    net.stop();
    return p.figure > 0 ? 0 : 1;
}
