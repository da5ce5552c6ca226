// Decode contexts of one session opened, unlocked and closed from several
// threads at once, as the client's parallel decoders use them: the core's
// own locks keep its table of open contexts and its cache of checked sender
// chains sound, so every message opens with its own body, each close finds
// its own context once, and nothing is left open.
#include "CoreMessageDevices.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace coretest;

namespace {

constexpr int kThreads = 6;
constexpr int kMessagesPerThread = 12;

ByteVector encodeFor(const Device &sender, const std::string &body, node *recipient)
{
    Releaser r;
    int32_t status = 0;
    CFStringRef id = r(activeSessionBeginEncode(sender.session, r(cfString("1000")), r(cfString("Ovgroup")), &status));
    EXPECT_EQ(1, activeSessionEncodeSetData(sender.session, r(cfData(body)), id));
    crypto_array *nodes = node_array_create(1);
    EXPECT_TRUE(crypto_array_set_item(nodes, 0, recipient, false));
    CFDataRef packet = r(activeSessionEncodePacket(sender.session, nodes, id, &status));
    crypto_array_destroy(&nodes, true);
    EXPECT_EQ(1, status);
    EXPECT_EQ(1, activeSessionEndEncode(sender.session, id));
    return bytes(packet);
}

std::string bodyOf(const ZemvoContextDecode *record)
{
    if (!record || !record->payload)
        return {};
    const ByteVector b = bytes(record->payload->body);
    return std::string(b.begin(), b.end());
}

} // namespace

TEST(DecodeThreads, ParallelOpensUnlocksAndClosesOnOneSessionStaySound)
{
    Device alice{makeAccount("alice@example.org", "alice-laptop", kPassword)};
    Device bob{makeAccount("bob@example.org", "bob-laptop", kPassword)};
    std::vector<ByteVector> packets;
    for (int t = 0; t < kThreads; ++t)
        packets.push_back(encodeFor(alice, "body " + std::to_string(t), bob.published(0)));
    const ByteVector sealedKey = bob.ephemeral[0].sealedPrivate;

    std::atomic<int> unlocked{0}, wrongBody{0}, badClose{0};
    std::vector<std::thread> decoders;
    for (int t = 0; t < kThreads; ++t) {
        decoders.emplace_back([&, t]() {
            Releaser r;
            // Every thread builds its own sender records, as the client
            // copies them for each message; the first opens race to check
            // and cache the sender's chain.
            ZemvoUserStorage *user = bob.userRecord(alice);
            ZemvoAppStorage *app = bob.appRecord(alice);
            CFDataRef packet = r(cfData(packets[t]));
            CFDataRef key = r(cfData(sealedKey));
            for (int i = 0; i < kMessagesPerThread; ++i) {
                Releaser each;
                CFStringRef id = each(cfString("t" + std::to_string(t) + "-m" + std::to_string(i)));
                ZemvoInboxMetaStorage *meta = nullptr;
                initZemvoInboxMetaStorage(nullptr, id, nullptr, each(numberFromLong(1)), each(numberFromLong(0)),
                                          each(cfString("1000")), nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, &meta);
                const int32_t opened = activeSessionOpenDecodeCtx(bob.session, meta, user, app, packet, nullptr);
                freeInboxMetaStorage(&meta);
                if (opened != 1) {
                    ++wrongBody;
                    continue;
                }
                int32_t status = 0;
                each(activeSessionDecodeCtxGetKeyID(bob.session, id, &status));
                const ZemvoContextDecode *record = activeSessionDecodeCtxUnlock(bob.session, id, key);
                if (bodyOf(record) == "body " + std::to_string(t))
                    ++unlocked;
                else
                    ++wrongBody;
                if (activeSessionCloseDecodeCtx(bob.session, id) != 1
                    || activeSessionCloseDecodeCtx(bob.session, id) != ZEMVO_STATUS_NO_DECODE)
                    ++badClose;
            }
            freeZemvoAppStorage(&app);
            ZemvoUserStorageFree(&user);
        });
    }
    for (std::thread &d : decoders)
        d.join();
    EXPECT_EQ(kThreads * kMessagesPerThread, unlocked.load());
    EXPECT_EQ(0, wrongBody.load());
    EXPECT_EQ(0, badClose.load());
}
