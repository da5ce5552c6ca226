// The virtual peer's ARP and neighbour-advertisement answers, byte for byte
// against the frames scapy builds for the same requests.
#include "stack/VirtualPeer.h"
#include "support/Scapy.h"

#include <gtest/gtest.h>

namespace proxy {
namespace {

using test::fromHex;
using test::toHex;

void expectAnswers(const std::string &command, std::optional<Frame> (*answer)(std::span<const uint8_t>))
{
    auto cases = test::scapy(command);
    ASSERT_GE(cases.size(), 4u) << "scapy produced no cases";
    for (const auto &c : cases) {
        ASSERT_EQ(c.size(), 3u);
        SCOPED_TRACE(c[0]);
        std::optional<Frame> got = answer(fromHex(c[1]));
        if (c[2] == "-") {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(toHex(*got), c[2]);
        }
    }
}

TEST(VirtualPeerTest, answersEveryArpRequestWithItsOwnAddress)
{
    expectAnswers("arp-cases", &VirtualPeer::answerArp);
}

TEST(VirtualPeerTest, answersNeighbourSolicitationsOnly)
{
    expectAnswers("ns-cases", &VirtualPeer::answerNeighbourSolicitation);
}

}  // namespace
}  // namespace proxy
