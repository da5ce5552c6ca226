/*
 * Runs one WireGuard tunnel without any I/O: callers hand in packets, datagrams and timer ticks,
 * and the TunnelResult says what to send or deliver. Outgoing packets are sealed by the Current
 * session or, without a usable one, replaced by a handshake initiation; incoming datagrams go by
 * type to a handler in State. Finished handshakes fill the session slots, and updateTimers reads
 * the time marks left by the other paths to decide on retries, rekeys and keepalives, so it must
 * be called regularly.
 */
#include "wireguard/Tunnel.h"

#include "Handshake.h"
#include "Messages.h"
#include "Session.h"
#include "wireguard/Primitives.h"

#include <openssl/crypto.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>

namespace wireguard {

using std::chrono::nanoseconds;

namespace {

// Slots of State::sessions. Current seals what we send, Previous still opens messages that were
// under way when the keys changed, and Next holds a responder's new session until a message opens
// under it.
constexpr std::size_t Current = 0, Previous = 1, Next = 2;

TunnelResult error(WireGuardError e, MessageKind kind = MessageKind::None)
{
    TunnelResult r;
    r.action = Action::Error;
    r.error = e;
    r.received = kind;
    return r;
}

// The packet is a view into the caller's buffer and lasts only until that buffer is reused; n must
// not exceed out.size().
TunnelResult write(Action action, std::span<uint8_t> out, std::size_t n)
{
    TunnelResult r;
    r.action = action;
    r.packet = out.first(n);
    return r;
}

nanoseconds jitter()
{
    uint16_t r = 0;
    crypto::randomBytes(std::span<uint8_t>(reinterpret_cast<uint8_t *>(&r), sizeof r));
    // r / 65536 is below 1, so the result lies from 0 up to but not including MaxJitter; r = 32768
    // gives half. Multiplying first matters, as the integer division alone would give 0.
    return nanoseconds(msg::MaxJitter.count() * r / 65536);
}

}  // namespace

// The state behind the public class. Its methods do not lock: the public callers already hold the
// mutex, which is not recursive.
struct Tunnel::State {
    // A keepalive interval of 0 is stored as absent. Kept as zero seconds, it would be due at
    // every timer tick.
    State(const TunnelConfig &c)
        : handshake(c.privateKey, c.peerPublicKey, c.presharedKey),
          clock(c.clock ? c.clock : std::make_shared<SystemClock>()),
          logger(c.logger),
          index(c.index),
          persistentKeepalive(c.persistentKeepalive && *c.persistentKeepalive
                                  ? std::optional<nanoseconds>(std::chrono::seconds(*c.persistentKeepalive))
                                  : std::nullopt)
    {
    }

    mutable std::mutex lock;
    Handshake handshake;
    std::shared_ptr<const Clock> clock;
    Logger logger;
    uint32_t index;
    uint8_t sessionSerial = 0;
    std::optional<nanoseconds> persistentKeepalive;
    std::array<std::unique_ptr<Session>, 3> sessions;

    // Timer marks (monotonic); nullopt when the event has not happened.
    std::optional<nanoseconds> attemptStarted;      // first initiation of the current attempt
    // Drawn anew with each initiation and then kept, so that updateTimers measures against one
    // fixed deadline.
    nanoseconds retryJitter{};
    // lastSent also moves with handshake messages and keepalives, lastSentData only with packets
    // from encapsulate. The timers need the difference to tell a silent peer from an idle tunnel.
    std::optional<nanoseconds> lastSent, lastSentData, lastReceived, lastReceivedData;
    // A request left for updateTimers by encapsulate and onData, whose output buffer is already
    // taken by the packet they return.
    bool wantHandshake = false;
    bool underLoad = false;

    // Statistics.
    std::optional<std::chrono::seconds> lastHandshakeWall;
    // Whole transport messages are counted, with header, padding and tag, keepalives included;
    // handshake messages are not.
    uint64_t txBytes = 0, rxBytes = 0;
    std::optional<uint32_t> rttMs;

    // Cookies we hand out as a responder under load.
    std::array<uint8_t, 32> cookieSecret{};
    std::optional<nanoseconds> cookieSecretBorn;

    nanoseconds now() const { return clock->monotonic(); }
    void log(LogLevel level, const std::string &text) const
    {
        if (logger)
            logger(level, text);
    }
    // The tunnel index fills the upper 24 bits and the serial the low 8, wrapping from 255 to 0:
    // index 0x123456 yields 0x12345600, then 0x12345601. Shifting a session index right by 8 gives
    // the tunnel back.
    uint32_t nextLocalIndex() { return index << 8 | sessionSerial++; }

    // The test for sending. onData checks only the age, because the replay window itself refuses
    // counters from RejectAfterMessages on.
    bool sessionUsable(const Session &s, nanoseconds t) const
    {
        return t - s.established() < msg::RejectAfterTime && s.sendCounter() < msg::RejectAfterMessages;
    }

    TunnelResult initiation(std::span<uint8_t> out, nanoseconds t)
    {
        // Checked first, so that a short buffer uses up no session index and leaves a pending
        // handshake as it was.
        if (out.size() < msg::InitiationSize)
            return error(WireGuardError::DestinationBufferTooSmall);
        handshake.formatInitiation(nextLocalIndex(), clock->wall(), t, out.first<msg::InitiationSize>());
        // Kept across retries: the time to give up runs from the first initiation, while the retry
        // delay runs from the latest.
        if (!attemptStarted)
            attemptStarted = t;
        retryJitter = jitter();
        wantHandshake = false;
        lastSent = t;
        log(LogLevel::Debug, "Sending handshake initiation");
        return write(Action::WriteToNetwork, out, msg::InitiationSize);
    }

    // An empty packet seals to header and tag alone, 32 bytes. Current must be set. lastSentData
    // stays untouched, since a keepalive expects no answer and must not look like unanswered data.
    TunnelResult keepalive(std::span<uint8_t> out, nanoseconds t)
    {
        Session &s = *sessions[Current];
        std::size_t n = s.seal({}, out);
        if (n == 0)
            return error(WireGuardError::DestinationBufferTooSmall);
        lastSent = t;
        txBytes += n;
        return write(Action::WriteToNetwork, out, n);
    }

    void install(const SessionKeys &keys, nanoseconds t)
    {
        auto session = std::make_unique<Session>(keys, t);
        if (keys.initiator) {
            // The order matters: Current has to move to Previous before it is overwritten, and
            // whatever Previous held is destroyed.
            sessions[Previous] = std::move(sessions[Current]);
            sessions[Current] = std::move(session);
        } else {
            // Responder: not used for sending until the initiator's first
            // transport message proves it holds the keys.
            sessions[Next] = std::move(session);
        }
        // Wall time, for the statistics only; every timer works on the monotonic clock.
        lastHandshakeWall = std::chrono::duration_cast<std::chrono::seconds>(clock->wall().time_since_epoch());
        attemptStarted.reset();
        wantHandshake = false;
    }

    // The time marks go with the keys, or an old lastSentData would start a handshake at the next
    // tick. The statistics stay. With a persistent keepalive the empty lastSent makes the next
    // updateTimers begin a new handshake.
    void clearAll()
    {
        for (auto &s : sessions)
            s.reset();
        handshake.abandon();
        attemptStarted.reset();
        wantHandshake = false;
        lastSent = lastSentData = lastReceived = lastReceivedData = std::nullopt;
    }

    TunnelResult onInitiation(std::span<const uint8_t> source, std::span<const uint8_t> d, std::span<uint8_t> out,
                              nanoseconds t);
    TunnelResult onResponse(std::span<const uint8_t> d, std::span<uint8_t> out, nanoseconds t);
    TunnelResult onCookieReply(std::span<const uint8_t> d, nanoseconds t);
    TunnelResult onData(std::span<const uint8_t> d, std::span<uint8_t> out, nanoseconds t);
    crypto::Mac cookieFor(std::span<const uint8_t> source, nanoseconds t);
};

// The cookie is a MAC over the source address, so nothing is stored per sender: the same source
// gets the same cookie until the secret is replaced. One handed out late in the secret's life
// therefore holds for less than CookieLifetime.
crypto::Mac Tunnel::State::cookieFor(std::span<const uint8_t> source, nanoseconds t)
{
    if (!cookieSecretBorn || t - *cookieSecretBorn >= msg::CookieLifetime) {
        crypto::randomBytes(cookieSecret);
        cookieSecretBorn = t;
    }
    return crypto::mac(cookieSecret, source);
}

// The checks run from cheap to costly: length, MAC1, the cookie when under load, and only then the
// key agreement in respond.
TunnelResult Tunnel::State::onInitiation(std::span<const uint8_t> source, std::span<const uint8_t> d,
                                         std::span<uint8_t> out, nanoseconds t)
{
    const MessageKind kind = MessageKind::HandshakeInitiation;
    if (d.size() != msg::InitiationSize)
        return error(WireGuardError::IncorrectPacketLength, kind);
    if (!handshake.mac1Valid(d, msg::InitMac1))
        return error(WireGuardError::InvalidMac, kind);
    if (underLoad) {
        crypto::Mac cookie = cookieFor(source, t);
        // MAC2 covers the message up to its own field and is keyed with the cookie, so a match
        // shows that the sender received our reply at this source address.
        crypto::Mac mac2 = crypto::mac(cookie, d.first(msg::InitMac2));
        if (CRYPTO_memcmp(mac2.data(), d.data() + msg::InitMac2, 16) != 0) {
            if (out.size() < msg::CookieReplySize)
                return error(WireGuardError::DestinationBufferTooSmall, kind);
            uint8_t *r = out.data();
            msg::writeLe32(r, msg::TypeCookieReply);
            // The sender's own index is echoed so that it can match the reply to its initiation.
            std::memcpy(r + msg::CookieReceiver, d.data() + msg::InitSender, 4);
            crypto::randomBytes(std::span<uint8_t>(r + msg::CookieNonce, 24));
            crypto::Key key(std::span<const uint8_t, 32>(handshake.cookieKeyForReplies()));
            // The initiation's MAC1 is the associated data, which ties the reply to that one
            // message.
            crypto::xchachaSeal(key, std::span<const uint8_t>(r + msg::CookieNonce, 24), cookie,
                                d.subspan(msg::InitMac1, 16), std::span<uint8_t>(r + msg::CookieSealed, 32));
            TunnelResult res = write(Action::WriteToNetwork, out, msg::CookieReplySize);
            res.received = kind;
            return res;
        }
    }
    // Tested before respond, so that a short buffer does not use up the initiation.
    if (out.size() < msg::ResponseSize)
        return error(WireGuardError::DestinationBufferTooSmall, kind);
    SessionKeys keys;
    WireGuardError e = handshake.respond(d, nextLocalIndex(), t, out.first<msg::ResponseSize>(), keys);
    if (e != WireGuardError::None)
        return error(e, kind);
    install(keys, t);
    lastReceived = lastSent = t;
    log(LogLevel::Debug, "Received handshake initiation, sending response");
    TunnelResult res = write(Action::WriteToNetwork, out, msg::ResponseSize);
    res.received = kind;
    res.authenticated = true;
    return res;
}

TunnelResult Tunnel::State::onResponse(std::span<const uint8_t> d, std::span<uint8_t> out, nanoseconds t)
{
    const MessageKind kind = MessageKind::HandshakeResponse;
    if (d.size() != msg::ResponseSize)
        return error(WireGuardError::IncorrectPacketLength, kind);
    // Read beforehand, so that the value does not depend on what consumeResponse leaves of the
    // pending handshake.
    const nanoseconds sentAt = handshake.initiationSentAt();
    SessionKeys keys;
    WireGuardError e = handshake.consumeResponse(d, keys);
    if (e != WireGuardError::None)
        return error(e, kind);
    // From the latest initiation to its response, cut to whole milliseconds; one millisecond each
    // way gives 2.
    rttMs = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t - sentAt).count());
    install(keys, t);
    lastReceived = t;
    log(LogLevel::Info, "Handshake completed");
    // A keepalive confirms the new session to the responder at once.
    TunnelResult res = keepalive(out, t);
    res.received = kind;
    res.authenticated = true;
    return res;
}

// Nothing is sent here. The cookie is kept by the handshake for the next initiation, which comes
// with the retry timer or a forced call.
TunnelResult Tunnel::State::onCookieReply(std::span<const uint8_t> d, nanoseconds t)
{
    const MessageKind kind = MessageKind::CookieReply;
    if (d.size() != msg::CookieReplySize)
        return error(WireGuardError::IncorrectPacketLength, kind);
    WireGuardError e = handshake.consumeCookieReply(d, t);
    if (e != WireGuardError::None)
        return error(e, kind);
    log(LogLevel::Debug, "Received cookie reply");
    TunnelResult res;
    res.received = kind;
    res.authenticated = true;
    return res;
}

TunnelResult Tunnel::State::onData(std::span<const uint8_t> d, std::span<uint8_t> out, nanoseconds t)
{
    const MessageKind kind = MessageKind::TransportData;
    if (d.size() < msg::DataMinSize)
        return error(WireGuardError::IncorrectPacketLength, kind);
    const uint32_t receiver = msg::readLe32(d.data() + msg::DataReceiver);
    // The array size stands for "not found".
    std::size_t slot = sessions.size();
    for (std::size_t i = 0; i < sessions.size(); ++i)
        if (sessions[i] && sessions[i]->localIndex() == receiver)
            slot = i;
    if (slot == sessions.size())
        return error(WireGuardError::WrongIndex, kind);
    Session &s = *sessions[slot];
    if (t - s.established() >= msg::RejectAfterTime)
        return error(WireGuardError::ConnectionExpired, kind);
    std::size_t plain = 0;
    WireGuardError e = s.open(d, out, plain);
    if (e != WireGuardError::None)
        return error(e, kind);
    // Only now, with the tag verified, has the initiator proved that it holds the keys; promoting
    // earlier would let a forged message push out Current. The old Current stays readable as
    // Previous.
    if (slot == Next) {
        sessions[Previous] = std::move(sessions[Current]);
        sessions[Current] = std::move(sessions[Next]);
    }
    rxBytes += d.size();
    lastReceived = t;
    // After a promotion the Next slot is null and the session is found under Current.
    Session &current = *sessions[slot == Next ? Current : slot];
    // Covers an initiator that mostly receives and so would not rekey through encapsulate. With
    // 180, 10 and 5 seconds it asks for new keys from 165 seconds on, before the session is
    // rejected.
    if (current.initiator() && t - current.established() >= msg::RejectAfterTime - msg::KeepaliveTimeout - msg::RekeyTimeout)
        wantHandshake = true;
    TunnelResult res;
    res.received = kind;
    res.authenticated = true;
    // Returns before lastReceivedData is set, so a keepalive is never answered with another
    // keepalive.
    if (plain == 0) {
        res.received = MessageKind::Keepalive;
        return res;
    }
    lastReceivedData = t;
    const uint8_t version = out[0] >> 4;
    std::size_t length = 0;
    // The IPv4 length field counts the header, the IPv6 one does not: a payload length of 100
    // makes a packet of 140 bytes.
    if (version == 4 && plain >= 20) {
        length = std::size_t(out[2]) << 8 | out[3];
        res.action = Action::WriteToTunnelV4;
    } else if (version == 6 && plain >= 40) {
        length = 40 + (std::size_t(out[4]) << 8 | out[5]);
        res.action = Action::WriteToTunnelV6;
    }
    // Done here means that neither version matched. A length beyond the plain text or of zero is
    // refused too; the result stays authenticated, since the tag was right.
    if (res.action == Action::Done || length > plain || length == 0) {
        res.action = Action::Error;
        res.error = WireGuardError::InvalidPacket;
        return res;
    }
    // Cuts the padding off: a 21-byte packet arrives as 32 bytes and leaves as 21.
    res.packet = out.first(length);
    return res;
}

Tunnel::Tunnel(std::unique_ptr<State> state) : state_(std::move(state)) {}
Tunnel::~Tunnel() = default;

// Returns null for an index over 24 bits, which would not survive the shift in nextLocalIndex, or
// for a peer key that gives no shared secret.
std::unique_ptr<Tunnel> Tunnel::create(TunnelConfig config)
{
    if (config.index > 0xFFFFFF)
        return nullptr;
    // The result is not used; only the success of the exchange counts. It fails for low-order
    // points such as the all-zero key.
    crypto::Key probe;
    if (!crypto::x25519(config.privateKey.bytes(), config.peerPublicKey.bytes(), probe))
        return nullptr;
    return std::unique_ptr<Tunnel>(new Tunnel(std::make_unique<State>(config)));
}

TunnelResult Tunnel::formatHandshakeInitiation(std::span<uint8_t> out, bool force)
{
    std::lock_guard<std::mutex> g(state_->lock);
    const nanoseconds t = state_->now();
    // An unforced call leaves a pending handshake alone and returns an empty result; force
    // replaces it with a new initiation.
    if (!force && state_->handshake.awaitingResponse())
        return {};
    return state_->initiation(out, t);
}

TunnelResult Tunnel::encapsulate(std::span<const uint8_t> packet, std::span<uint8_t> out)
{
    std::lock_guard<std::mutex> g(state_->lock);
    State &st = *state_;
    const nanoseconds t = st.now();
    Session *s = st.sessions[Current].get();
    if (s && st.sessionUsable(*s, t)) {
        std::size_t n = s->seal(packet, out);
        if (n == 0)
            return error(WireGuardError::DestinationBufferTooSmall);
        // The packet has gone out under the old keys, which last until the reject limits, so the
        // rekey can wait for updateTimers. Leaving it to the initiator keeps both ends from
        // starting at once.
        if (s->initiator() && (t - s->established() >= msg::RekeyAfterTime || s->sendCounter() >= msg::RekeyAfterMessages))
            st.wantHandshake = true;
        st.lastSent = st.lastSentData = t;
        st.txBytes += n;
        return write(Action::WriteToNetwork, out, n);
    }
    // No usable session: the packet is dropped and a handshake begins.
    if (st.handshake.awaitingResponse())
        return {};
    return st.initiation(out, t);
}

TunnelResult Tunnel::decapsulate(std::span<const uint8_t> source, std::span<const uint8_t> datagram,
                                 std::span<uint8_t> out)
{
    std::lock_guard<std::mutex> g(state_->lock);
    State &st = *state_;
    const nanoseconds t = st.now();
    if (datagram.size() < 4)
        return error(WireGuardError::InvalidPacket, MessageKind::Unknown);
    // The type is read as four little-endian bytes, so the three after the first must be zero. The
    // source matters only for cookies.
    switch (msg::readLe32(datagram.data())) {
    case msg::TypeInitiation: return st.onInitiation(source, datagram, out, t);
    case msg::TypeResponse: return st.onResponse(datagram, out, t);
    case msg::TypeCookieReply: return st.onCookieReply(datagram, t);
    case msg::TypeData: return st.onData(datagram, out, t);
    default: return error(WireGuardError::WrongPacketType, MessageKind::Unknown);
    }
}

// Each call returns at most one action, so the order of the checks is their priority.
TunnelResult Tunnel::updateTimers(std::span<uint8_t> out)
{
    std::lock_guard<std::mutex> g(state_->lock);
    State &st = *state_;
    const nanoseconds t = st.now();
    Session *current = st.sessions[Current].get();
    // A responder that has not yet heard a transport message has its keys only in Next, and they
    // must expire as well.
    Session *newest = current ? current : st.sessions[Next].get();

    // Nothing new for three reject periods: every key goes.
    if (newest && t - newest->established() >= 3 * msg::RejectAfterTime) {
        st.clearAll();
        st.log(LogLevel::Info, "Connection expired");
        return error(WireGuardError::ConnectionExpired);
    }
    if (st.handshake.awaitingResponse() && st.attemptStarted) {
        // Comes before the retry check, so that a retry due at the same moment does not prolong
        // the attempt.
        if (t - *st.attemptStarted >= msg::RekeyAttemptTime) {
            st.handshake.abandon();
            st.attemptStarted.reset();
            st.log(LogLevel::Info, "Handshake did not complete in time");
            return error(WireGuardError::ConnectionExpired);
        }
        if (t - st.handshake.initiationSentAt() >= msg::RekeyTimeout + st.retryJitter)
            return st.initiation(out, t);
        // While a response is pending, neither keepalives nor a further handshake are considered.
        return {};
    }
    const bool usable = current && st.sessionUsable(*current, t);
    bool start = st.wantHandshake;
    if (usable && current->initiator() && t - current->established() >= msg::RekeyAfterTime)
        start = true;  // rekey
    if (st.lastSentData && (!st.lastReceived || *st.lastReceived < *st.lastSentData) &&
        t - *st.lastSentData >= msg::KeepaliveTimeout + msg::RekeyTimeout)
        start = true;  // sent data and heard nothing back
    // Without a usable session no keepalive can be sealed, so its interval starts a handshake
    // instead.
    if (!usable && st.persistentKeepalive && (!st.lastSent || t - *st.lastSent >= *st.persistentKeepalive))
        start = true;
    if (start) {
        // Forgotten, or the same unanswered packet would start another handshake once this one is
        // over.
        st.lastSentData.reset();
        return st.initiation(out, t);
    }
    if (!usable)
        return {};
    if (st.persistentKeepalive && (!st.lastSent || t - *st.lastSent >= *st.persistentKeepalive))
        return st.keepalive(out, t);
    // Passive keepalive: data came in and we have sent nothing since. Sending it moves lastSent
    // past lastReceivedData, so it goes out once.
    if (st.lastReceivedData && (!st.lastSent || *st.lastSent < *st.lastReceivedData) &&
        t - *st.lastReceivedData >= msg::KeepaliveTimeout)
        return st.keepalive(out, t);
    return {};
}

TunnelStats Tunnel::stats() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    const State &st = *state_;
    TunnelStats s;
    s.lastHandshake = st.lastHandshakeWall;
    s.txBytes = st.txBytes;
    s.rxBytes = st.rxBytes;
    s.rttMs = st.rttMs;
    // Counters start at 0 in each session, so next() is how many the peer has used: 95 received of
    // 100 gives a loss of 0.05. The test for 0 avoids a division by zero before the first message.
    if (const Session *c = st.sessions[Current].get(); c && c->window().next() > 0)
        s.loss = 1.0f - static_cast<float>(c->window().received()) / static_cast<float>(c->window().next());
    return s;
}

// Needs no lock, because the index is set in State's constructor and not changed afterwards.
uint32_t Tunnel::index() const
{
    return state_->index;
}

// A responder still reports its old session, or nullopt, until the first message under the new
// keys promotes it.
std::optional<uint32_t> Tunnel::currentSessionIndex() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    if (const Session *c = state_->sessions[Current].get())
        return c->localIndex();
    return std::nullopt;
}

void Tunnel::setUnderLoad(bool underLoad)
{
    std::lock_guard<std::mutex> g(state_->lock);
    state_->underLoad = underLoad;
}

}  // namespace wireguard
