/*
 * Runs a small call server over TCP. Each listener has an accept thread, which starts a serve
 * thread for each client it takes; serve exchanges the hello, cuts the stream into frames and
 * passes media to relayMedia and other packets to dispatch. A call is just the joined clients with
 * the same event id, found by scanning m_clients. m_mutex guards that set and the clients' call
 * state, and is released before anything is written to a socket. m_membershipMutex, taken before
 * m_mutex, keeps a join or a leave and the messages it sends from mixing with another.
 */
#include "TestHub.h"

#include "protocol.pb.h"

#include <npl/NPL.h>
#include <npl/NplFrame.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Held by shared_ptr: a thread copies the pointer under the hub's mutex and writes after releasing
// it, so a client can leave the set while someone is still sending to it. The descriptor stays
// open until the last holder lets go.
struct TestHub::Client
{
    int fd = -1;
    std::string peer;
    // Several serve threads write to the same client, and a frame may take more than one send; the
    // lock keeps frames from being mixed.
    std::mutex writeMutex;
    // Set once the connection request is accepted; guarded by the hub's mutex.
    std::string uid, name, eventId;
    // Only joined clients count as call members. Clearing this takes a client out of its call at
    // once, even while its connection is still open.
    bool joined = false;
    bool onHold = false;
    bool mutedByHost = false;
    bool screenShared = false;
    bool statusSubscribed = false; // connection-status reports wanted
    // The streams it published: id and type (Proto::StreamType).
    std::vector<std::pair<std::string, int>> streams;

    ~Client()
    {
        if (fd >= 0)
            close(fd);
    }

    bool write(const std::string &bytes)
    {
        std::lock_guard<std::mutex> lock(writeMutex);
        const char *p = bytes.data();
        size_t left = bytes.size();
        while (left) {
            // MSG_NOSIGNAL turns a write to a vanished client into an error return instead of a
            // SIGPIPE, which would end the process. A short send is continued from where it
            // stopped.
            const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            p += n;
            left -= size_t(n);
        }
        return true;
    }
    bool sendMessage(uint16_t id, const google::protobuf::MessageLite &message)
    {
        // The partial form does not insist on required fields, so a message with some of them
        // unset is still sent.
        const std::string bytes = message.SerializePartialAsString();
        return write(npl::encodePacketFrame(0, id, bytes.data(), bytes.size()));
    }
};

namespace {

Proto::SubscribeCommand subscription(const std::string &streamId, int type, const std::string &uid,
                                     const std::string &name)
{
    Proto::SubscribeCommand command;
    command.set_stream_id(streamId);
    command.set_name(name);
    command.set_user_id(uid);
    command.set_user_name(name);
    command.set_type(Proto::StreamType(type));
    return command;
}

bool splitAddress(const std::string &text, std::string *host, std::string *port)
{
    // The last colon, because IPv6 hosts contain colons: "[::1]:5000" gives the host "::1" and the
    // port "5000". Without brackets, "::1" would be split into ":" and "1".
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    *host = text.substr(0, colon);
    *port = text.substr(colon + 1);
    if (host->size() >= 2 && host->front() == '[' && host->back() == ']')
        *host = host->substr(1, host->size() - 2);
    return !host->empty();
}

std::string addressText(const sockaddr_storage &address, bool withPort)
{
    char host[INET6_ADDRSTRLEN] = {};
    uint16_t port;
    if (address.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        port = ntohs(a->sin6_port);
        return withPort ? "[" + std::string(host) + "]:" + std::to_string(port) : std::string(host);
    }
    const auto *a = reinterpret_cast<const sockaddr_in *>(&address);
    inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
    return withPort ? std::string(host) + ":" + std::to_string(port) : std::string(host);
}

int listenOn(const std::string &text, std::string *bound)
{
    std::string host, port;
    if (!splitAddress(text, &host, &port))
        return -1;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // Numeric only: no name lookup, so a host name here is an error.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo *list = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0)
        return -1;
    int fd = socket(list->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (list->ai_family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    // A failed socket call is caught here too; on -1 the option calls above merely fail.
    if (fd < 0 || bind(fd, list->ai_addr, list->ai_addrlen) != 0 || listen(fd, 64) != 0) {
        if (fd >= 0)
            close(fd);
        freeaddrinfo(list);
        return -1;
    }
    freeaddrinfo(list);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
    *bound = addressText(local, true);
    return fd;
}

// recv may return fewer bytes than asked for, so this repeats until the buffer is full. False
// means that the stream ended or failed first, and the buffer may be partly filled.
bool readExact(int fd, char *buffer, size_t size)
{
    while (size) {
        const ssize_t n = recv(fd, buffer, size, 0);
        if (n <= 0)
            return false;
        buffer += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

TestHub::TestHub(Options options) : m_options(std::move(options)) {}

TestHub::~TestHub()
{
    stop();
}

// Opens every listener before starting a thread, so m_addresses is complete when the first join
// reads it. On failure the listeners opened so far stay in m_listeners, where stop closes them.
bool TestHub::start()
{
    for (const std::string &text : m_options.listen) {
        std::string bound;
        const int fd = listenOn(text, &bound);
        if (fd < 0) {
            std::fprintf(stderr, "test-hub: cannot listen on %s\n", text.c_str());
            return false;
        }
        m_listeners.push_back(fd);
        m_addresses.push_back(bound);
    }
    for (int fd : m_listeners)
        m_threads.emplace_back(&TestHub::acceptLoop, this, fd);
    return true;
}

void TestHub::stop()
{
    // Makes a second call do nothing, such as the destructor's after an explicit stop.
    if (m_stopping.exchange(true))
        return;
    // Shutting a listener down wakes the thread blocked in accept4. It is closed only after the
    // join, so its number cannot be reused while that thread might still use it.
    for (int fd : m_listeners)
        shutdown(fd, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &client : m_clients)
            shutdown(client->fd, SHUT_RDWR);
    }
    // Each accept thread joins its own workers before it ends, so this waits for the serve threads
    // too.
    for (std::thread &thread : m_threads)
        thread.join();
    for (int fd : m_listeners)
        close(fd);
}

void TestHub::closeAll(int32_t reason)
{
    // A copy, so that the writes below happen without the locks: a client that reads slowly would
    // otherwise block the whole hub.
    std::set<std::shared_ptr<Client>> clients;
    {
        // All go at once: nobody is told of the others leaving.
        std::lock_guard<std::mutex> membership(m_membershipMutex);
        std::lock_guard<std::mutex> lock(m_mutex);
        clients = m_clients;
        // leave returns early for a client that is not joined, which is what keeps the LEAVE
        // messages from being sent.
        for (const auto &client : clients)
            client->joined = false;
    }
    for (const auto &client : clients) {
        // Half-close and let the client end the stream: closing a socket
        // with unread input resets it, which could overtake the reason.
        client->write(npl::encodeCloseFrame(reason));
        shutdown(client->fd, SHUT_WR);
    }
}

void TestHub::acceptLoop(int listener)
{
    // Local to this thread, so it needs no lock.
    std::vector<std::thread> workers;
    while (!m_stopping) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = accept4(listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0)
            break;
        auto client = std::make_shared<Client>();
        client->fd = fd;
        client->peer = addressText(peer, false);
        if (!m_options.onlyFrom.empty() && client->peer != m_options.onlyFrom) {
            close(fd); // refused before the hello: not the path the test allows
            continue;
        }
        {
            // In the set before its thread starts, so that a stop can find the client and wake its
            // recv.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_clients.insert(client);
        }
        workers.emplace_back(&TestHub::serve, this, client);
    }
    {
        // A client accepted while stop was going through the set may have been missed there.
        // Without this second pass its recv could block, and the joins below would never return.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &client : m_clients)
            shutdown(client->fd, SHUT_RDWR);
    }
    for (std::thread &worker : workers)
        worker.join();
}

void TestHub::serve(std::shared_ptr<Client> client)
{
    char hello[4];
    // The client speaks first and the hub answers with the same four bytes. On a mismatch no frame
    // is read, and the cleanup below runs as for any other client.
    if (readExact(client->fd, hello, sizeof hello) && std::string_view(hello, 4) == npl::kHello &&
        client->write(std::string(npl::kHello))) {
        npl::FrameReader reader;
        char buffer[16384];
        bool open = true;
        while (open) {
            const ssize_t n = recv(client->fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            // One recv may hold part of a frame or several; the reader keeps the remainder for the
            // next round.
            reader.append(buffer, size_t(n));
            npl::Frame frame;
            npl::FrameReader::Result result = npl::FrameReader::Result::NeedMore;
            // `open` is tested first, so frames that arrived behind a Close are not handled.
            while (open && (result = reader.next(&frame)) == npl::FrameReader::Result::Ready) {
                if (frame.type == npl::FrameType::Close)
                    open = false;
                else if (frame.channel == npl::kMediaChannel)
                    relayMedia(client, frame.id, frame.payload);
                else
                    dispatch(client, frame.id, frame.payload);
            }
            // After a malformed frame the start of the next one is unknown, so the connection
            // ends.
            if (result == npl::FrameReader::Result::Bad)
                break;
        }
    }
    leave(client);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clients.erase(client);
    }
    // Another thread may still hold the client and so keep its descriptor open; the shutdown ends
    // the connection for the peer without waiting for that.
    shutdown(client->fd, SHUT_RDWR);
}

// The caller holds m_mutex. The returned pointers stay valid after it is released, though a member
// may have left by then. The set is ordered by pointer, so the result is not in order of joining.
std::vector<std::shared_ptr<TestHub::Client>> TestHub::callMembersLocked(const std::string &eventId) const
{
    std::vector<std::shared_ptr<Client>> members;
    for (const auto &client : m_clients)
        if (client->joined && client->eventId == eventId)
            members.push_back(client);
    return members;
}

void TestHub::dispatch(const std::shared_ptr<Client> &client, uint16_t id, const std::string &payload)
{
    if (id == Proto::CONNECTION_REQUEST) {
        join(client, payload);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!client->joined)
            return; // nothing but the request before the answer
    }
    switch (id) {
    // Passed on to the other members as received, without being parsed.
    case Proto::END_CALL:
    case Proto::ADD_TO_CALL_NOTIFICATION:
        forward(client, id, payload);
        break;
    case Proto::USER_ON_HOLD: {
        Proto::UserOnHold hold;
        if (!hold.ParseFromString(payload))
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            client->onHold = hold.onhold();
        }
        // The sender is left out because it already knows its own state. A mute by the host,
        // below, goes to everyone, as the muted member has to learn of it.
        userStatus(client, Proto::UserStatus::STATUS, client);
        break;
    }
    case Proto::HOST_COMMAND: {
        Proto::HostCommand command;
        if (!command.ParseFromString(payload) ||
            (command.command() != Proto::MUTE_AUDIO && command.command() != Proto::UNMUTE_AUDIO))
            return;
        std::shared_ptr<Client> target;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A user id has at most one joined client in a call, since join replaces the older
            // one.
            for (const auto &member : callMembersLocked(client->eventId))
                if (member->uid == command.userid())
                    target = member;
            if (target)
                target->mutedByHost = command.command() == Proto::MUTE_AUDIO;
        }
        if (target)
            userStatus(target, Proto::UserStatus::STATUS, nullptr);
        break;
    }
    case Proto::SCREEN_SHARE_REQUEST:
        requestScreenShare(client, payload);
        break;
    case Proto::AV_STREAM_PUBLISHED:
        publishStream(client, payload);
        break;
    case Proto::SCREEN_SHARE_FINISHED: {
        Proto::ScreenSharingFinished finished;
        bool was = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Remembers whether there was a share to end, so that a stray message causes no status
            // update.
            was = client->screenShared;
            client->screenShared = false;
        }
        if (finished.ParseFromString(payload) && was)
            userStatus(client, Proto::UserStatus::STATUS, nullptr);
        break;
    }
    case Proto::CONNECTION_STATUS_REQUEST: {
        Proto::ConnectionStatusRequest request;
        if (!request.ParseFromString(payload))
            return;
        // Every request other than UNSUBSCRIBE counts as a subscription.
        const bool subscribe = request.request() != Proto::ConnectionStatusRequest::UNSUBSCRIBE;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            client->statusSubscribed = subscribe;
        }
        // Gives the new subscriber a report at once instead of at the next change of members.
        // eventId can be read without the lock here because only the client's own thread sets it,
        // in join.
        if (subscribe)
            connectionStatus(client->eventId);
        break;
    }
    default:
        break; // the hub relays no media and ignores the rest
    }
}

// One member of a call shares its screen at a time; everyone is told who.
void TestHub::requestScreenShare(const std::shared_ptr<Client> &client, const std::string &payload)
{
    Proto::ScreenSharingRequest request;
    Proto::ScreenSharingResponse response;
    if (!request.ParseFromString(payload)) {
        response.set_answer(Proto::ScreenSharingResponse::REJECTED);
        response.set_error("malformed screen sharing request");
        client->sendMessage(Proto::SCREEN_SHARE_RESPONSE, response);
        return;
    }
    {
        // Checking and claiming happen under one lock; otherwise two members asking at the same
        // moment could both be accepted.
        std::lock_guard<std::mutex> lock(m_mutex);
        bool taken = false;
        // The client's own share does not count, so a member that already shares is accepted
        // again.
        for (const auto &member : callMembersLocked(client->eventId))
            taken = taken || (member != client && member->screenShared);
        response.set_answer(taken ? Proto::ScreenSharingResponse::REJECTED : Proto::ScreenSharingResponse::ACCEPTED);
        if (taken)
            response.set_error("another member shares a screen");
        else
            client->screenShared = true;
    }
    client->sendMessage(Proto::SCREEN_SHARE_RESPONSE, response);
    if (response.answer() == Proto::ScreenSharingResponse::ACCEPTED)
        userStatus(client, Proto::UserStatus::STATUS, nullptr);
}

void TestHub::join(const std::shared_ptr<Client> &client, const std::string &payload)
{
    // Held to the end, sends included, so that another join or leave cannot slip its messages
    // between the member list and the notices that follow it.
    std::lock_guard<std::mutex> membership(m_membershipMutex);
    Proto::ConnectionRequest request;
    Proto::ConnectionResponse response;
    std::shared_ptr<Client> replaced;
    if (!request.ParseFromString(payload) || request.eventid().empty()) {
        response.set_answer(Proto::ConnectionResponse::REJECTED);
        response.set_error(request.IsInitialized() ? "no call named" : "malformed connection request");
        client->sendMessage(Proto::CONNECTION_RESPONSE, response);
        return;
    }
    std::vector<std::shared_ptr<Client>> members;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second request on a joined connection is ignored without an answer.
        if (client->joined)
            return;
        members = callMembersLocked(request.eventid());
        for (const auto &member : members)
            if (member->uid == request.uid())
                replaced = member;
        // A returning user needs no free place. With a limit of 4 and 4 members, a fifth user is
        // refused, but one of the four joining from another device gets in, since the old
        // connection goes in the same step and the count stays 4.
        if (!replaced && members.size() >= m_options.maxUsers) {
            response.set_answer(Proto::ConnectionResponse::REJECTED);
            response.set_error("call is full");
        } else {
            client->uid = request.uid();
            client->name = request.name();
            client->eventId = request.eventid();
            client->joined = true;
            // With this cleared, the old connection's own leave does nothing, so the others are
            // not told that a user who is still in the call has left.
            if (replaced)
                replaced->joined = false;
            // Read again, so that the list and the user count include the newcomer and not the
            // connection it replaced.
            members = callMembersLocked(client->eventId);
            response.set_answer(Proto::ConnectionResponse::ACCEPTED);
            response.set_hub_addr(m_addresses.empty() ? std::string() : m_addresses.front());
            auto *info = response.mutable_info();
            info->set_session_name(client->eventId);
            info->set_user_count(uint32_t(members.size()));
            info->set_max_users(m_options.maxUsers);
        }
    }
    if (replaced) {
        // The same user joined from another device: the older one goes.
        Proto::ByeMessage bye;
        bye.set_reason(Proto::BYE_NEW_DEVICE_JOINED);
        replaced->sendMessage(Proto::BYE_CLIENT, bye);
        // Wakes the old client's serve thread, which then cleans up after itself.
        shutdown(replaced->fd, SHUT_RDWR);
    }
    // The answer goes first: the newcomer knows that it is accepted before it gets the member
    // list, and gets that before the streams.
    client->sendMessage(Proto::CONNECTION_RESPONSE, response);
    if (response.answer() != Proto::ConnectionResponse::ACCEPTED)
        return;
    // Holds the newcomer as well, which is already among the members. The others get only its own
    // JOIN entry, through userStatus.
    Proto::UserList everyone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &member : members) {
            auto *status = everyone.add_sessions();
            status->set_action(Proto::UserStatus::JOIN);
            status->set_name(member->name);
            status->set_userid(member->uid);
            status->set_num_devices(1);
            status->set_onhold(member->onHold);
        }
    }
    client->sendMessage(Proto::USER_STATUS, everyone);
    userStatus(client, Proto::UserStatus::JOIN, client);
    subscribeNewcomer(client);
    connectionStatus(client->eventId);
}

// Every member's link at its best, to the members that asked for reports;
// sent whenever the members change.
void TestHub::connectionStatus(const std::string &eventId)
{
    Proto::ConnectionStatus status;
    std::vector<std::shared_ptr<Client>> subscribed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &member : callMembersLocked(eventId)) {
            auto *entry = status.add_users();
            entry->set_userid(member->uid);
            // Nothing is measured: each member gets the same fixed value in both directions.
            entry->set_upbars(Proto::UserConnectionStatus::CAP75);
            entry->set_downbars(Proto::UserConnectionStatus::CAP75);
            if (member->statusSubscribed)
                subscribed.push_back(member);
        }
    }
    for (const auto &member : subscribed)
        member->sendMessage(Proto::CONNECTION_STATUS, status);
}

// The other members receive a stream once it is published.
void TestHub::publishStream(const std::shared_ptr<Client> &client, const std::string &payload)
{
    Proto::StreamPublished published;
    // A stream needs both an id and a type to be announced; a message without either is ignored.
    if (!published.ParseFromString(payload) || published.stream_id().empty() || !published.has_type())
        return;
    std::vector<std::shared_ptr<Client>> members;
    Proto::SubscribeCommand command;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Kept for later: subscribeNewcomer announces it to those who join afterwards, and leave
        // withdraws it.
        client->streams.emplace_back(published.stream_id(), int(published.type()));
        members = callMembersLocked(client->eventId);
        command = subscription(published.stream_id(), published.type(), client->uid, client->name);
    }
    for (const auto &member : members)
        if (member != client)
            member->sendMessage(Proto::AV_SUBSCRIBE_COMMAND, command);
}

// A newcomer receives what the others already publish.
void TestHub::subscribeNewcomer(const std::shared_ptr<Client> &client)
{
    // Collected under the lock and sent after it, because the other members' streams may change
    // while this client is being written to.
    std::vector<Proto::SubscribeCommand> commands;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &member : callMembersLocked(client->eventId))
            if (member != client)
                for (const auto &[stream, type] : member->streams)
                    commands.push_back(subscription(stream, type, member->uid, member->name));
    }
    for (const auto &command : commands)
        client->sendMessage(Proto::AV_SUBSCRIBE_COMMAND, command);
}

void TestHub::leave(const std::shared_ptr<Client> &client)
{
    std::lock_guard<std::mutex> membership(m_membershipMutex);
    std::vector<std::shared_ptr<Client>> members;
    std::vector<std::pair<std::string, int>> streams;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Covers a connection that never joined, one replaced by a newer device and one already
        // removed by closeAll.
        if (!client->joined)
            return;
        client->joined = false;
        client->screenShared = false;
        // Takes the streams out and leaves the client's list empty, so that they are withdrawn
        // once.
        streams.swap(client->streams);
        // Read after joined is cleared, so the leaver is not among those told.
        members = callMembersLocked(client->eventId);
    }
    // Streams are withdrawn before the LEAVE message, while the receivers still know the member
    // they belong to.
    for (const auto &[stream, type] : streams) {
        Proto::UnsubscribeCommand command;
        command.set_stream_id(stream);
        for (const auto &member : members)
            member->sendMessage(Proto::AV_UNSUBSCRIBE_COMMAND, command);
    }
    // eventId stays set after leaving; userStatus and connectionStatus find the call's remaining
    // members by it.
    userStatus(client, Proto::UserStatus::LEAVE, client);
    connectionStatus(client->eventId);
}

void TestHub::forward(const std::shared_ptr<Client> &from, uint16_t id, const std::string &payload)
{
    std::vector<std::shared_ptr<Client>> members;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        members = callMembersLocked(from->eventId);
    }
    // Channel 0 carries the control packets, unlike the media channel that relayMedia uses.
    for (const auto &member : members)
        if (member != from)
            member->write(npl::encodePacketFrame(0, id, payload.data(), payload.size()));
}

// A member's media goes to the other members of its call, naming the
// sender.
void TestHub::relayMedia(const std::shared_ptr<Client> &from, uint16_t id, const std::string &payload)
{
    std::vector<std::shared_ptr<Client>> members;
    std::string sender;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Media from a client outside any call is dropped, and so is not recorded either.
        if (!from->joined)
            return;
        sender = from->uid;
        members = callMembersLocked(from->eventId);
    }
    // Recorded once per packet, however many members receive it, and before the sender's id is
    // added. The recorder has its own lock, so m_mutex is not needed here.
    m_recorder.record(id, payload);
    const std::string relayed = npl::encodeRelayedMedia(sender, payload.data(), payload.size());
    // Every receiver gets the same bytes, so the frame is built once. The packet id stays as the
    // sender gave it.
    const std::string frame = npl::encodePacketFrame(npl::kMediaChannel, id, relayed.data(), relayed.size());
    for (const auto &member : members)
        if (member != from)
            member->write(frame);
}

// One participant's state, to everyone in its call but `except`.
void TestHub::userStatus(const std::shared_ptr<Client> &about, int action, const std::shared_ptr<Client> &except)
{
    Proto::UserList list;
    std::vector<std::shared_ptr<Client>> members;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto *status = list.add_sessions();
        status->set_action(Proto::UserStatus::Action(action));
        status->set_name(about->name);
        status->set_userid(about->uid);
        status->set_onhold(about->onHold);
        status->set_audiomutedbyhost(about->mutedByHost);
        status->set_screenshared(about->screenShared);
        members = callMembersLocked(about->eventId);
    }
    for (const auto &member : members)
        if (member != except)
            member->sendMessage(Proto::USER_STATUS, list);
}
