// Messages decoded per second through the core library (decode context with
// the sender's chain and signature, key id, unlock with the stored key pair,
// payload parse, close) on 1 and on 8 threads, against OpenSSL doing only the
// asymmetric work one decode needs on keys parsed once. A sender device seen
// before has its chain checked already, so a decode needs one ECDSA
// verification (the packet signature) and one ECDH; the first message of a
// device also verifies the root's signature over its node key (two
// verifications), the floor of the earlier decoder, printed for comparison.
// Beside the core-only path, the client's (ClientDecodePath: the decoder with
// the key pair looked up in a real store and consumed), against the same
// floor and against the core-only path, so the figure is one the client
// reaches.
#include "BenchTiming.h"
#include "ClientDecodePath.h"
#include "DecodeFloor.h"
#include "CoreMessageDevices.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

using namespace coretest;

namespace {

constexpr int kThreads = 8;
constexpr double kSlice = 0.3;
// The client path uses up one prepared message per decode: each round
// decodes a batch of them.
constexpr int kClientBatch = 200;
constexpr int kClientRounds = 5;

// One thread's decoder: its own message ids over the same packet.
struct Decoder {
    const Device &self;
    CFDataRef packet;
    ZemvoUserStorage *user;
    ZemvoAppStorage *app;
    CFDataRef key;
    std::string prefix;
    long n = 0;

    void decode()
    {
        Releaser r;
        CFStringRef id = r(cfString(prefix + std::to_string(n++)));
        ZemvoInboxMetaStorage *meta = nullptr;
        initZemvoInboxMetaStorage(nullptr, id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, &meta);
        int32_t status = activeSessionOpenDecodeCtx(self.session, meta, user, app, packet, nullptr);
        r(activeSessionDecodeCtxGetKeyID(self.session, id, &status));
        const ZemvoContextDecode *opened = activeSessionDecodeCtxUnlock(self.session, id, key);
        if (!opened || !opened->payload)
            std::abort();
        activeSessionCloseDecodeCtx(self.session, id);
        freeInboxMetaStorage(&meta);
    }
};

// The summed rates of `threads` threads, each running op(t).
double threaded(int threads, const std::function<void(int)> &op)
{
    std::vector<double> rates(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&, t] { rates[t] = bench::rate([&] { op(t); }, kSlice); });
    for (std::thread &w : workers)
        w.join();
    double total = 0;
    for (double r : rates)
        total += r;
    return total;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The client's store and session log every key they consume; the
    // figures are the output.
    if (qEnvironmentVariableIsEmpty("ZEMVO_BENCH_LOGS"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    Device sender{makeAccount("sender@example.org", "sender-laptop", kPassword)};
    Device receiver{makeAccount("receiver@example.org", "receiver-laptop", kPassword)};
    Releaser r;
    int32_t status = 0;
    CFStringRef encode = r(activeSessionBeginEncode(sender.session, r(cfString("1000")), r(cfString("Obench")), &status));
    (void)activeSessionEncodeSetData(sender.session, r(cfData(ByteVector(300, 0x41))), encode);
    crypto_array *nodes = node_array_create(1);
    (void)crypto_array_set_item(nodes, 0, receiver.published(0), false);
    CFDataRef packet = r(activeSessionEncodePacket(sender.session, nodes, encode, &status));
    crypto_array_destroy(&nodes, true);
    if (status != 1)
        return 1;

    const ZemvoSealPlace nodePlace{"Zemvo_Account", "ePrivateKey", ZEMVO_SEAL_ACCOUNT_ROW};
    const std::string keyRow = std::to_string(receiver.ephemeral[0].identifier);
    const ZemvoSealPlace keyPlace{"Zemvo_KeyPair", "privateKey", keyRow.c_str()};
    ByteVector nodeDer =
        bytes(r(activeSessionDecryptBytes(sender.session, &nodePlace, r(cfData(sender.account.sealedNodeKey)), &status)));
    ByteVector ephemeralDer = bytes(
        r(activeSessionDecryptBytes(receiver.session, &keyPlace, r(cfData(receiver.ephemeral[0].sealedPrivate)), &status)));
    bench::DecodeFloor floor(nodeDer, ephemeralDer);

    std::vector<Decoder> decoders;
    for (int t = 0; t < kThreads; t++)
        decoders.push_back({receiver, packet, receiver.userRecord(sender), receiver.appRecord(sender),
                            r(cfData(receiver.ephemeral[0].sealedPrivate)), "m" + std::to_string(t) + "-"});

    bench::report("message decode", "decodes/s", "OpenSSL floor (1 verify + 1 ECDH)",
                  bench::compare([&] { return bench::rate([&] { decoders[0].decode(); }, kSlice); },
                                 [&] { return bench::rate([&] { floor.decode(); }, kSlice); }));
    bench::report("message decode", "decodes/s", "OpenSSL floor of a first message (2 verify + 1 ECDH)",
                  bench::compare([&] { return bench::rate([&] { decoders[0].decode(); }, kSlice); },
                                 [&] { return bench::rate([&] { floor.decodeFirstOfDevice(); }, kSlice); }));
    bench::report("message decode on 8 threads", "decodes/s", "OpenSSL floor (1 verify + 1 ECDH) on 8 threads",
                  bench::compare([&] { return threaded(kThreads, [&](int t) { decoders[t].decode(); }); },
                                 [&] { return threaded(kThreads, [&](int) { floor.decode(); }); }, 5));

    ClientDecodePath client((kClientRounds + 1) * kClientBatch);
    if (!client.ok()) {
        std::fprintf(stderr, "decode bench: the client path could not be prepared\n");
        return 1;
    }
    bool clientOpened = true;
    auto clientRate = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kClientBatch; ++i)
            clientOpened = client.decodeNext() && clientOpened;
        return kClientBatch / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    clientRate(); // warm-up
    std::vector<double> clientRates, coreRates, floorRates;
    for (int round = 0; round < kClientRounds; ++round) {
        clientRates.push_back(clientRate());
        coreRates.push_back(bench::rate([&] { decoders[0].decode(); }, kSlice));
        floorRates.push_back(bench::rate([&] { floor.decode(); }, kSlice));
    }
    if (!clientOpened) {
        std::fprintf(stderr, "decode bench: a message did not open on the client path\n");
        return 1;
    }
    const double clientFigure = bench::median(clientRates);
    bench::report("message decode through the client (decoder, key pair looked up and consumed)", "decodes/s",
                  "OpenSSL floor (1 verify + 1 ECDH)", {clientFigure, bench::median(floorRates)});
    bench::report("message decode through the client (decoder, key pair looked up and consumed)", "decodes/s",
                  "core-only decode", {clientFigure, bench::median(coreRates)});
    for (Decoder &d : decoders) {
        freeZemvoAppStorage(&d.app);
        ZemvoUserStorageFree(&d.user);
    }
    return 0;
}
