/*
 * Asks the kernel over generic netlink which SSID an interface is using. currentSsid opens a
 * socket, lets resolveFamily find the id of nl80211, sends an interface request under that id and
 * hands the received bytes to parseInterfaceAnswer. The parser needs just bytes and a family id,
 * no socket. A sound answer without an SSID becomes InvalidState, a damaged one InvalidParameter.
 */
#include "network_info/Nl80211WlanQuery.h"

#include <libmnl/libmnl.h>
#include <linux/genetlink.h>
#include <linux/nl80211.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace network_info {

namespace {

constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kInvalidState = 5023;  // no current connection
constexpr std::size_t kSsidMax = 32;

struct SocketClose {
    void operator()(mnl_socket *s) const { mnl_socket_close(s); }
};
using Socket = std::unique_ptr<mnl_socket, SocketClose>;

WlanError errnoError(int error) { return WlanError::fromCode(codeFromErrno(error)); }

nlmsghdr *genlRequest(char *buffer, uint16_t family, uint8_t command, uint32_t seq)
{
    nlmsghdr *h = mnl_nlmsg_put_header(buffer);
    // In generic netlink the message type carries the family id, which is why the id must be
    // resolved before the real request.
    h->nlmsg_type = family;
    h->nlmsg_flags = NLM_F_REQUEST;
    h->nlmsg_seq = seq;
    auto *genl = static_cast<genlmsghdr *>(mnl_nlmsg_put_extra_header(h, sizeof(genlmsghdr)));
    genl->cmd = command;
    genl->version = 1;
    return h;
}

// One request, its one answer (or error message) into `answer`.
std::variant<std::size_t, WlanError> exchange(mnl_socket *sock, nlmsghdr *request, std::span<uint8_t> answer)
{
    if (mnl_socket_sendto(sock, request, request->nlmsg_len) < 0)
        return errnoError(errno);
    ssize_t n = mnl_socket_recvfrom(sock, answer.data(), answer.size());
    if (n < 0)
        return errnoError(errno);
    return static_cast<std::size_t>(n);
}

// Walks the messages of an answer; `fn` gets each one that is not an error
// and returns whether it was the one wanted.
template <class Fn>
std::optional<WlanError> forEachMessage(std::span<const uint8_t> answer, Fn fn)
{
    const auto *m = reinterpret_cast<const nlmsghdr *>(answer.data());
    int left = static_cast<int>(answer.size());
    for (; mnl_nlmsg_ok(m, left); m = mnl_nlmsg_next(m, &left)) {
        if (m->nlmsg_type == NLMSG_ERROR) {
            // Checked before the payload is read, since a short message would not hold a whole
            // nlmsgerr.
            if (m->nlmsg_len < mnl_nlmsg_size(sizeof(nlmsgerr)))
                return WlanError::fromCode(kInvalidParameter);
            int error = static_cast<const nlmsgerr *>(mnl_nlmsg_get_payload(m))->error;
            // The kernel sends errno values negated: -EINVAL becomes 22, then 87, then
            // InvalidParameter. Zero is a bare acknowledgement that carries no data, so it counts
            // as having no connection.
            return error == 0 ? WlanError::fromCode(kInvalidState) : errnoError(-error);
        }
        if (fn(m))
            return std::nullopt;
    }
    // Reached when no message was accepted, which includes an empty or truncated answer.
    return WlanError::fromCode(kInvalidParameter);
}

// The generic netlink attributes of a message, each given to `fn`; false
// when one of them overruns the message.
template <class Fn>
bool forEachAttribute(const nlmsghdr *m, Fn fn)
{
    if (m->nlmsg_len < mnl_nlmsg_size(GENL_HDRLEN))
        return false;
    const char *tail = static_cast<const char *>(mnl_nlmsg_get_payload_tail(m));
    const auto *attr = static_cast<const nlattr *>(mnl_nlmsg_get_payload_offset(m, GENL_HDRLEN));
    while (reinterpret_cast<const char *>(attr) < tail) {
        // Unlike a plain end of the list, an attribute that claims more bytes than remain makes
        // the whole message count as damaged.
        if (!mnl_attr_ok(attr, static_cast<int>(tail - reinterpret_cast<const char *>(attr))))
            return false;
        fn(attr);
        // Attributes are aligned to 4 bytes, so the next one may start past the tail; the loop's
        // `<` test covers that.
        attr = mnl_attr_next(attr);
    }
    return true;
}

std::variant<uint16_t, WlanError> resolveFamily(mnl_socket *sock, uint32_t seq)
{
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    // The controller's id is fixed, while other families can get theirs at run time, so nl80211 is
    // looked up by name.
    nlmsghdr *request = genlRequest(buffer, GENL_ID_CTRL, CTRL_CMD_GETFAMILY, seq);
    mnl_attr_put_strz(request, CTRL_ATTR_FAMILY_NAME, NL80211_GENL_NAME);
    std::vector<uint8_t> answer(MNL_SOCKET_BUFFER_SIZE);
    auto received = exchange(sock, request, answer);
    if (auto *error = std::get_if<WlanError>(&received))
        return *error;
    std::optional<uint16_t> family;
    std::optional<WlanError> error =
        forEachMessage(std::span(answer).first(std::get<std::size_t>(received)), [&](const nlmsghdr *m) {
            if (m->nlmsg_type != GENL_ID_CTRL)
                return false;
            forEachAttribute(m, [&](const nlattr *attr) {
                if (mnl_attr_get_type(attr) == CTRL_ATTR_FAMILY_ID && mnl_attr_get_payload_len(attr) >= 2)
                    family = mnl_attr_get_u16(attr);
            });
            return family.has_value();
        });
    if (error)
        return *error;
    // Always set here: forEachMessage returns no error only after the lambda returned true, which
    // requires a value.
    return *family;
}

}  // namespace

std::variant<std::vector<uint8_t>, WlanError> Nl80211WlanQuery::parseInterfaceAnswer(std::span<const uint8_t> answer,
                                                                                      uint16_t familyId)
{
    std::optional<std::vector<uint8_t>> ssid;
    bool malformed = false;
    std::optional<WlanError> error = forEachMessage(answer, [&](const nlmsghdr *m) {
        if (m->nlmsg_type != familyId)
            return false;
        // The lambda cannot return an error itself, so it notes the damage and accepts the message
        // to end the walk.
        malformed = !forEachAttribute(m, [&](const nlattr *attr) {
            if (mnl_attr_get_type(attr) != NL80211_ATTR_SSID)
                return;
            const auto *bytes = static_cast<const uint8_t *>(mnl_attr_get_payload(attr));
            std::size_t length = std::min<std::size_t>(mnl_attr_get_payload_len(attr), kSsidMax);
            // A zero-length attribute still sets the optional, so an empty SSID is returned as a
            // value and not as InvalidState.
            ssid.emplace(bytes, bytes + length);
        });
        return true;
    });
    if (error)
        return *error;
    // Tested before the SSID, so a name read ahead of the damaged attribute is discarded too.
    if (malformed)
        return WlanError::fromCode(kInvalidParameter);
    if (!ssid)
        return WlanError::fromCode(kInvalidState);
    return *ssid;
}

std::variant<std::vector<uint8_t>, WlanError> Nl80211WlanQuery::currentSsid(uint32_t ifIndex) const
{
    Socket sock(mnl_socket_open2(NETLINK_GENERIC, SOCK_CLOEXEC));
    // The bind is skipped when opening failed, so errno belongs to whichever call went wrong.
    if (!sock || mnl_socket_bind(sock.get(), 0, MNL_SOCKET_AUTOPID) < 0)
        return errnoError(errno);
    auto family = resolveFamily(sock.get(), 1);
    if (auto *error = std::get_if<WlanError>(&family))
        return *error;  // no wireless support in this kernel
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    nlmsghdr *request = genlRequest(buffer, std::get<uint16_t>(family), NL80211_CMD_GET_INTERFACE, 2);
    mnl_attr_put_u32(request, NL80211_ATTR_IFINDEX, ifIndex);
    std::vector<uint8_t> answer(MNL_SOCKET_BUFFER_SIZE);
    auto received = exchange(sock.get(), request, answer);
    if (auto *error = std::get_if<WlanError>(&received))
        return *error;
    // Just the received bytes are passed on; the rest of the buffer is zero filler, not part of
    // the answer.
    return parseInterfaceAnswer(std::span(answer).first(std::get<std::size_t>(received)), std::get<uint16_t>(family));
}

}  // namespace network_info
