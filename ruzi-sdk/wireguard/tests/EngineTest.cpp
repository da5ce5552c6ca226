// The engine against itself: both roles of the handshake, transport data,
// the replay window, cookies, the timers under a manual clock, key texts.
// (Interoperation with a standard peer is PeerTest.)
#include "wireguard/Tunnel.h"

#include "../src/ReplayWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace wireguard;
using namespace std::chrono_literals;

namespace {

using Buffer = std::vector<uint8_t>;

// Result packets are views into the output buffer; a test that reuses the buffer or alters the
// bytes needs its own copy.
Buffer copy(std::span<const uint8_t> s)
{
    return Buffer(s.begin(), s.end());
}

// A minimal IPv4 packet of the given total length (header fields only).
Buffer ipv4Packet(std::size_t length, uint8_t fill)
{
    Buffer p(length, fill);
    // Version 4 with a header of five 32-bit words. The length is big-endian: 1420 is stored as
    // 0x05, 0x8C. onData reads just these fields, so the rest can be filler.
    p[0] = 0x45;
    p[2] = static_cast<uint8_t>(length >> 8);
    p[3] = static_cast<uint8_t>(length);
    return p;
}

// Two engines that know each other's keys, on one manual clock.
struct Pair {
    // Shared by both engines, so one advance moves both. It is declared before a and b because the
    // constructor passes it on.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    StaticSecret aKey = StaticSecret::generate();
    StaticSecret bKey = StaticSecret::generate();
    std::unique_ptr<Tunnel> a, b;  // a initiates
    // Two buffers, used in turn: the input of each step is a view into the one written by the step
    // before, and the output goes to the other.
    Buffer out = Buffer(2048), back = Buffer(2048);
    const std::array<uint8_t, 6> source{127, 0, 0, 1, 0x12, 0x34};

    explicit Pair(std::optional<uint16_t> keepalive = std::nullopt)
    {
        // Only a gets the persistent keepalive, so b's timers show the passive one alone. The two
        // indexes differ, so a mix-up between the ends would show.
        a = Tunnel::create({aKey, bKey.publicKey(), std::nullopt, keepalive, 0x123456, clock, {}});
        b = Tunnel::create({bKey, aKey.publicKey(), std::nullopt, std::nullopt, 0xABCDEF, clock, {}});
    }

    // Messages take a millisecond on the way.
    void tick() { clock->advance(1ms); }

    // a sends an initiation, b answers, a confirms with a keepalive.
    void handshake()
    {
        // Forced, so that it also works when an initiation is already pending.
        TunnelResult init = a->formatHandshakeInitiation(out, true);
        ASSERT_EQ(init.action, Action::WriteToNetwork);
        tick();
        TunnelResult resp = b->decapsulate(source, init.packet, back);
        ASSERT_EQ(resp.action, Action::WriteToNetwork) << errorName(resp.error);
        tick();
        TunnelResult conf = a->decapsulate(source, resp.packet, out);
        ASSERT_EQ(conf.received, MessageKind::HandshakeResponse);
        ASSERT_EQ(conf.action, Action::WriteToNetwork);
        tick();
        // This message moves b's session from Next to Current; before it, b could not send data.
        TunnelResult ka = b->decapsulate(source, conf.packet, back);
        ASSERT_EQ(ka.received, MessageKind::Keepalive);
        ASSERT_TRUE(ka.authenticated);
    }
};

}  // namespace

TEST(Engine, handshakeThenDataBothWays)
{
    Pair p;
    p.handshake();
    EXPECT_EQ(*p.a->currentSessionIndex() >> 8, 0x123456u) << "the 24-bit index leads every session index";
    // 20 is the smallest valid IPv4 packet and 21 pads to 32 bytes; 1400 pads to 1408 and 1420 to
    // 1424.
    for (std::size_t size : {20, 21, 1400, 1420}) {
        Buffer packet = ipv4Packet(size, 0x5a);
        TunnelResult sealed = p.a->encapsulate(packet, p.out);
        ASSERT_EQ(sealed.action, Action::WriteToNetwork);
        EXPECT_EQ(sealed.packet.size() % 16, 0u) << "padded to 16";
        TunnelResult opened = p.b->decapsulate(p.source, sealed.packet, p.back);
        ASSERT_EQ(opened.action, Action::WriteToTunnelV4) << errorName(opened.error);
        EXPECT_TRUE(opened.authenticated);
        // Compared before b seals its reply into the same buffer, which would overwrite the view.
        EXPECT_EQ(copy(opened.packet), packet) << "padding stripped by the IP length";

        TunnelResult reply = p.b->encapsulate(packet, p.back);
        ASSERT_EQ(reply.action, Action::WriteToNetwork);
        TunnelResult got = p.a->decapsulate(p.source, reply.packet, p.out);
        EXPECT_EQ(got.action, Action::WriteToTunnelV4);
    }
    TunnelStats s = p.a->stats();
    EXPECT_TRUE(s.lastHandshake.has_value());
    EXPECT_GT(s.txBytes, 0u);
    EXPECT_GT(s.rxBytes, 0u);
    // All four replies arrived, counters 0 to 3, so received and next are both 4.
    EXPECT_EQ(s.loss, 0.0f);
}

TEST(Engine, datagramsThatMustBeDropped)
{
    Pair p;
    p.handshake();
    Buffer packet = ipv4Packet(100, 1);
    Buffer sealed = copy(p.a->encapsulate(packet, p.out).packet);
    // The first delivery must succeed, since the replay case below depends on this counter being
    // marked.
    ASSERT_EQ(p.b->decapsulate(p.source, sealed, p.back).action, Action::WriteToTunnelV4);
    // A temporary Pair has keys of its own, so its MAC1 was made for another responder.
    Buffer init = copy(Pair().a->formatHandshakeInitiation(p.out, true).packet);

    struct Case {
        const char *name;
        Buffer datagram;
        WireGuardError expected;
    };
    std::vector<Case> cases;
    cases.push_back({"a replayed transport message", sealed, WireGuardError::DuplicateCounter});
    Buffer altered = sealed;
    // Byte 40 lies in the encrypted part, behind the 16-byte header.
    altered[40] ^= 1;
    // The confirming keepalive took counter 0 and this packet 1, so the flipped bit makes it 129.
    // Left at 1, the message would fail as a duplicate before its tag was looked at.
    altered[8] ^= 0x80;  // a fresh counter, so the tag is what fails
    cases.push_back({"an altered transport message", altered, WireGuardError::InvalidAeadTag});
    Buffer unknownIndex = sealed;
    // Byte 4 is the low byte of the receiver index, the session serial, so the result names no
    // slot of b.
    unknownIndex[4] ^= 0xff;
    cases.push_back({"a transport message for no session", unknownIndex, WireGuardError::WrongIndex});
    cases.push_back({"an initiation meant for another key", init, WireGuardError::InvalidMac});
    // 20 bytes cannot hold header and tag; the length is refused before any session is looked up.
    cases.push_back({"a truncated message", Buffer(sealed.begin(), sealed.begin() + 20),
                     WireGuardError::IncorrectPacketLength});
    cases.push_back({"an unknown type", Buffer{9, 0, 0, 0, 1, 2, 3}, WireGuardError::WrongPacketType});
    cases.push_back({"fewer than four bytes", Buffer{4, 0, 0}, WireGuardError::InvalidPacket});
    // One session serves all cases: a refused message is not marked in the window, so no case
    // affects the next.
    for (const Case &c : cases) {
        TunnelResult r = p.b->decapsulate(p.source, c.datagram, p.back);
        EXPECT_EQ(r.action, Action::Error) << c.name;
        EXPECT_EQ(r.error, c.expected) << c.name << ": " << errorName(r.error);
        EXPECT_FALSE(r.authenticated) << c.name;
    }
}

TEST(Engine, replayedInitiationIsRefused)
{
    Pair p;
    Buffer init = copy(p.a->formatHandshakeInitiation(p.out, true).packet);
    EXPECT_EQ(p.b->decapsulate(p.source, init, p.back).action, Action::WriteToNetwork);
    // The same bytes carry the same timestamp, and the responder wants a later one than the last
    // it accepted.
    TunnelResult again = p.b->decapsulate(p.source, init, p.back);
    EXPECT_EQ(again.error, WireGuardError::WrongTai64nTimestamp);
}

TEST(Engine, cookieReplyUnderLoadThenMac2)
{
    Pair p;
    p.b->setUnderLoad(true);
    TunnelResult init = p.a->formatHandshakeInitiation(p.out, true);
    // b answers before it processes the handshake, so it has no session yet and has not used the
    // timestamp.
    TunnelResult cookie = p.b->decapsulate(p.source, init.packet, p.back);
    ASSERT_EQ(cookie.action, Action::WriteToNetwork);
    ASSERT_EQ(cookie.packet.size(), 64u);
    EXPECT_EQ(cookie.packet[0], 3);
    TunnelResult took = p.a->decapsulate(p.source, cookie.packet, p.out);
    EXPECT_EQ(took.received, MessageKind::CookieReply);
    EXPECT_TRUE(took.authenticated);
    EXPECT_EQ(took.action, Action::Done);
    // The next initiation carries MAC2 and is answered.
    TunnelResult retry = p.a->formatHandshakeInitiation(p.out, true);
    TunnelResult resp = p.b->decapsulate(p.source, retry.packet, p.back);
    ASSERT_EQ(resp.action, Action::WriteToNetwork);
    EXPECT_EQ(resp.packet.size(), 92u);
    // From another address the cookie does not hold; a cookie reply altered
    // on the way is refused.
    p.tick();
    const std::array<uint8_t, 6> elsewhere{10, 0, 0, 9, 0, 1};
    // a's cookie was made for the first source, so MAC2 does not match here and b sends a new
    // cookie reply.
    Buffer other = copy(p.b->decapsulate(elsewhere, p.a->formatHandshakeInitiation(p.out, true).packet, p.back).packet);
    ASSERT_EQ(other.size(), 64u);
    // Byte 40 is inside the sealed cookie, which starts at 32, so the change breaks the tag.
    other[40] ^= 1;
    TunnelResult bad = p.a->decapsulate(p.source, other, p.out);
    EXPECT_EQ(bad.error, WireGuardError::InvalidAeadTag);
    EXPECT_FALSE(bad.authenticated);
}

TEST(Engine, timersUnderAManualClock)
{
    struct Case {
        const char *name;
        std::optional<uint16_t> keepalive;
        bool sendData;  // a sends one packet after the handshake
        std::chrono::nanoseconds advance;
        uint8_t expectedType;  // 0: nothing due
    };
    // The advance counts from a few milliseconds after a's last message, so the 24 s case is just
    // past its limit and the 23 s case short of it. The types are 1 for an initiation and 4 for
    // transport data.
    const Case cases[] = {
        {"nothing due right after the handshake", std::nullopt, false, 1s, 0},
        {"persistent keepalive after 24 s", 24, false, 24s, 4},
        {"no persistent keepalive before 24 s", 24, false, 23s, 0},
        {"rekey after 120 s", std::nullopt, false, 121s, 1},
        {"data without an answer: new handshake after 15 s", std::nullopt, true, 16s, 1},
    };
    for (const Case &c : cases) {
        Pair p(c.keepalive);
        p.handshake();
        // Puts the data strictly after the last message a received; the timer asks for
        // lastReceived to be earlier than lastSentData.
        p.tick();
        if (c.sendData) {
            ASSERT_EQ(p.a->encapsulate(ipv4Packet(60, 0), p.out).action, Action::WriteToNetwork);
        }
        p.clock->advance(c.advance);
        TunnelResult r = p.a->updateTimers(p.out);
        if (c.expectedType == 0) {
            EXPECT_EQ(r.action, Action::Done) << c.name;
            continue;
        }
        {
            ASSERT_EQ(r.action, Action::WriteToNetwork) << c.name;
            EXPECT_EQ(r.packet[0], c.expectedType) << c.name;
            if (c.expectedType == 4) {
                EXPECT_EQ(r.packet.size(), 32u) << c.name << ": a keepalive is empty";
            }
        }
    }
}

TEST(Engine, passiveKeepaliveAnswersUnansweredData)
{
    Pair p;
    p.handshake();
    Buffer sealed = copy(p.a->encapsulate(ipv4Packet(60, 0), p.out).packet);
    p.tick();
    // b now has received data newer than anything it sent, which is what arms the passive
    // keepalive.
    ASSERT_EQ(p.b->decapsulate(p.source, sealed, p.back).action, Action::WriteToTunnelV4);
    // One second short of the 10 s delay; the next advance reaches it exactly, and the comparison
    // includes the limit.
    p.clock->advance(9s);
    EXPECT_EQ(p.b->updateTimers(p.back).action, Action::Done);
    p.clock->advance(1s);
    TunnelResult ka = p.b->updateTimers(p.back);
    ASSERT_EQ(ka.action, Action::WriteToNetwork);
    EXPECT_EQ(ka.packet.size(), 32u);
    EXPECT_EQ(p.b->updateTimers(p.back).action, Action::Done) << "one keepalive per unanswered packet";
}

TEST(Engine, handshakeRetriesThenGivesUp)
{
    Pair p;
    ASSERT_EQ(p.a->encapsulate(ipv4Packet(60, 0), p.out).packet[0], 1) << "no session: an initiation";
    // The second packet is dropped, not queued, while the handshake is pending.
    EXPECT_EQ(p.a->encapsulate(ipv4Packet(60, 0), p.out).action, Action::Done) << "one initiation at a time";
    int retries = 0;
    // Steps of 100 ms, so 1000 of them cover 100 s and leave room past the expected end at step
    // 900.
    for (int step = 1; step <= 1000; ++step) {
        p.clock->advance(100ms);
        TunnelResult r = p.a->updateTimers(p.out);
        if (r.action == Action::WriteToNetwork) {
            EXPECT_EQ(r.packet[0], 1);
            ++retries;
        }
        if (r.action == Action::Error) {
            EXPECT_EQ(r.error, WireGuardError::ConnectionExpired);
            EXPECT_EQ(step, 900) << "gives up after 90 s";
            break;
        }
    }
    // Without jitter, retries fall at 5, 10 and so on up to 85 s, 17 in all, and the one due at 90
    // s gives way to the giving up. Jitter and the 100 ms steps stretch the interval and can cost
    // one.
    EXPECT_GE(retries, 16);
    EXPECT_LE(retries, 17) << "about one retry every 5 s";
}

TEST(Engine, sessionsExpireAfterThreeRejectPeriods)
{
    Pair p;
    p.handshake();
    // Just past the 180 s limit for sending; the session still sits in its slot.
    p.clock->advance(181s);
    EXPECT_EQ(p.a->encapsulate(ipv4Packet(60, 0), p.out).packet[0], 1) << "a rejected session is not used";
    // 541 s in all, past three times 180. The attempt begun above has also run out and gives the
    // same error, so the missing session index is what shows that the keys were cleared.
    p.clock->advance(360s);
    TunnelResult r = p.a->updateTimers(p.out);
    EXPECT_EQ(r.error, WireGuardError::ConnectionExpired);
    EXPECT_FALSE(p.a->currentSessionIndex().has_value());
}

TEST(Engine, refusesBadParameters)
{
    StaticSecret k = StaticSecret::generate();
    // 0x1000000 is the first value that needs a 25th bit; 0xFFFFFF below is the greatest allowed.
    // The null clock selects the system clock.
    EXPECT_EQ(Tunnel::create({k, StaticSecret::generate().publicKey(), std::nullopt, 24, 0x1000000, nullptr, {}}),
              nullptr);
    std::array<uint8_t, 32> zero{};  // a low-order point: no shared secret
    EXPECT_EQ(Tunnel::create({k, PublicKey(zero), std::nullopt, 24, 1, nullptr, {}}), nullptr);
    EXPECT_NE(Tunnel::create({k, StaticSecret::generate().publicKey(), std::nullopt, 24, 0xFFFFFF, nullptr, {}}),
              nullptr);
}

TEST(KeyText, forms)
{
    const std::string b64 = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
    struct Case {
        std::string text;
        bool ok;
    };
    // The first three are one key in padded base64, unpadded base64 and hex. The others fail by
    // length, by stray bits ('j' is 35, not a multiple of 4), by '=' inside the key text and by
    // 'g' as a hex digit.
    const Case cases[] = {
        {b64, true},
        {b64.substr(0, 43), true},
        {"c80" "9f3e5317e9575c9b5ed78b638b7ce530dabe85ddab614220241801ddf0669", true},
        {b64.substr(0, 40), false},
        {"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmj=", false},  // stray low bits
        {"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBm==", false},
        {"g809f3e5317e9575c9b5ed78b638b7ce530dabe85ddab614220241801ddf0669", false},
        {"", false},
    };
    for (const Case &c : cases) {
        std::optional<PublicKey> k = PublicKey::parse(c.text);
        EXPECT_EQ(k.has_value(), c.ok) << c.text;
        if (k) {
            // Whatever the input form, the output is the padded base64 text.
            EXPECT_EQ(k->toBase64(), b64) << c.text;
        }
    }
}

TEST(ReplayWindowTest, acceptsEachCounterOnceWithinTheWindow)
{
    ReplayWindow w;
    struct Step {
        uint64_t counter;
        bool accepted;
    };
    // The steps build on one another. After 2000 the next counter is 2001, so 16 is 1985 below it,
    // the most allowed, and 15 is one too many. The jump to 100000 passes the whole ring, after
    // which 99999 must read as new and 2001 as too old.
    const Step steps[] = {
        {0, true}, {0, false}, {5, true}, {3, true}, {3, false}, {4, true}, {2000, true},
        {16, true},   // 1984 behind: the edge of the window
        {15, false},  // beyond it
        {1999, true}, {2000, false}, {100000, true}, {99999, true}, {2001, false},
    };
    for (const Step &s : steps) {
        bool ok = w.check(s.counter);
        EXPECT_EQ(ok, s.accepted) << s.counter;
        // mark expects a counter that check has accepted, so refused ones are left out, as in
        // Session::open.
        if (ok)
            w.mark(s.counter);
    }
}
