// Sends, state queries and disconnects racing a close: callers hold their
// own count on a connection, so the close handled on the receive thread
// never frees one under them. Run under ASan and TSan (GoogleTest, so no
// QtTest watchdog thread joins the picture).
#include "HubFixture.h"
#include "PopcornNetworkImpl.h"

#include "protocol.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

HubProcess &hub()
{
    static HubProcess process;
    static const bool started = process.startHub({});
    EXPECT_TRUE(started);
    return process;
}

} // namespace

class PopcornNetworkRace : public testing::TestWithParam<std::tuple<bool, int>>
{
};

TEST_P(PopcornNetworkRace, SendRacingClose)
{
    const bool hubCloses = std::get<0>(GetParam()); // else a caller disconnects
    ASSERT_FALSE(hub().addresses().isEmpty());
    const PopcornAddress pair{hub().addresses().at(0).toStdString(), ""};
    RecordingListener listener;
    PopcornNetworkImpl network;
    ASSERT_TRUE(network.connect(pair, &listener));
    ASSERT_TRUE(network.send(pair, 0, Proto::CONNECTION_REQUEST, connectionRequest("h-race", "race")));
    ASSERT_TRUE(listener.waitForMessage(Proto::CONNECTION_RESPONSE));

    Proto::UserOnHold hold;
    hold.set_onhold(true);
    const std::string payload = hold.SerializePartialAsString();
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            // Each caller goes on for a bounded number of calls past the close.
            for (int i = 0; i < 200000 && afterClose.load() < 2000; ++i) {
                network.send(pair, 0, Proto::USER_ON_HOLD, payload);
                network.isDown(pair);
                network.isCongested(pair);
                if (t == 0 && !hubCloses && i == 50)
                    network.disconnect(pair);
                if (t == 1 && !hubCloses && i == 60)
                    network.disconnectAll();
                if (closed)
                    afterClose.fetch_add(1);
            }
        });
    }
    if (hubCloses)
        hub().command("close 104");
    HubEvent event;
    const bool sawClose = listener.waitFor([](const HubEvent &e) { return e.kind == HubEvent::Closed; }, &event);
    closed = true;
    for (std::thread &caller : callers)
        caller.join();
    ASSERT_TRUE(sawClose);
    EXPECT_EQ(event.flag, hubCloses); // 104 is a network change, a local close is not
    EXPECT_FALSE(network.send(pair, 0, Proto::USER_ON_HOLD, payload));
    EXPECT_FALSE(network.isDown(pair)); // the pair is gone
}

INSTANTIATE_TEST_SUITE_P(Rounds, PopcornNetworkRace, testing::Combine(testing::Bool(), testing::Range(0, 6)));
