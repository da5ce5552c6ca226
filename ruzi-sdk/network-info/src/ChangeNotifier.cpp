/*
 * Turns kernel messages about address changes into single wake-ups. create() opens a netlink
 * socket and a stop eventfd, and the constructor starts a thread that polls both. The thread
 * reports a change through on_unicast_address_change, which completes the armed wait or sets a
 * pending flag; wait() consumes that flag or arms a new sender. Both sides meet in the
 * NotificationContext under its lock, so a change between two waits is remembered.
 */
#include "network_info/ChangeNotifier.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace network_info {

using urt::Unit;
namespace oneshot = urt::rt::oneshot;

void on_unicast_address_change(NotificationContext *context)
{
    // This reference spans the locked block: the mutex lives in the context and must be unlocked
    // before the reference is given back.
    context->addOwner();
    {
        std::lock_guard<std::mutex> g(context->lock);
        // Kept when no wait is armed, or the armed wait was given up.
        bool delivered = context->sender && std::move(*std::exchange(context->sender, std::nullopt)).send(Unit{});
        // Changes coalesce: if three arrive after one wait(), the first completes it, the second
        // sets the flag and the third leaves it set.
        if (!delivered)
            context->pending = true;
    }
    context->releaseOwner();
}

std::variant<ChangeNotifier, IpHelperError> ChangeNotifier::create()
{
    int sock = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (sock < 0)
        return IpHelperError::fromCode(codeFromErrno(errno));
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // Saved first, because close() may overwrite errno.
        int e = errno;
        ::close(sock);
        return IpHelperError::fromCode(codeFromErrno(e));
    }
    int stop = ::eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
        int e = errno;
        ::close(sock);
        return IpHelperError::fromCode(codeFromErrno(e));
    }
    return ChangeNotifier(urt::makeRef<NotificationContext>(), sock, stop);
}

ChangeNotifier::ChangeNotifier(urt::Ref<NotificationContext> context, int socket, int stopEvent)
    : context_(std::move(context)), socket_(socket), stopEvent_(stopEvent)
{
    // The second reference is the registration's, held by the thread.
    thread_ = std::thread([systemRef = context_, socket, stopEvent]() mutable { run(std::move(systemRef), socket, stopEvent); });
}

// Moving is possible while the thread runs, since its lambda captured the descriptors and the
// reference by value, not `this`. The -1 values keep the moved-from destructor from closing them.
ChangeNotifier::ChangeNotifier(ChangeNotifier &&other) noexcept
    : context_(std::move(other.context_)),
      socket_(std::exchange(other.socket_, -1)),
      stopEvent_(std::exchange(other.stopEvent_, -1))
{
    thread_ = std::move(other.thread_);
}

void ChangeNotifier::run(urt::Ref<NotificationContext> context, int sock, int stop)
{
    std::vector<char> buffer(16384);
    for (;;) {
        pollfd fds[2] = {{sock, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        // After EINTR both revents are still zero, so the loop simply polls again.
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        // MSG_DONTWAIT keeps the thread from blocking here, where the stop event could not wake
        // it.
        ssize_t n = ::recv(sock, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == ENOBUFS)  // notifications were lost: something changed
                on_unicast_address_change(context.get());
            continue;
        }
        bool changed = false;
        for (auto *h = reinterpret_cast<nlmsghdr *>(buffer.data()); NLMSG_OK(h, static_cast<unsigned>(n));
             h = NLMSG_NEXT(h, n))
            changed = changed || h->nlmsg_type == RTM_NEWADDR || h->nlmsg_type == RTM_DELADDR;
        if (changed)
            on_unicast_address_change(context.get());
    }
}

ChangeNotifier::~ChangeNotifier()
{
    if (thread_.joinable()) {
        uint64_t one = 1;
        (void)!::write(stopEvent_, &one, sizeof one);
        // Joining comes before the closes because the thread still uses both descriptors.
        thread_.join();  // the registration's reference goes with the thread
    }
    if (socket_ >= 0)
        ::close(socket_);
    if (stopEvent_ >= 0)
        ::close(stopEvent_);
}

oneshot::Receiver<Unit> ChangeNotifier::wait()
{
    auto [tx, rx] = oneshot::channel<Unit>();
    // Declared outside the locked block so that an old sender is destroyed after the mutex is
    // released.
    std::optional<oneshot::Sender<Unit>> replaced;
    {
        std::lock_guard<std::mutex> g(context_->lock);
        if (context_->pending) {
            context_->pending = false;
            std::move(tx).send(Unit{});
        } else {
            replaced = std::exchange(context_->sender, std::move(tx));
        }
    }
    return std::move(rx);  // a replaced sender is destroyed here: its receiver is cancelled
}

bool ChangeNotifier::hasPendingChange() const
{
    std::lock_guard<std::mutex> g(context_->lock);
    return context_->pending;
}

}  // namespace network_info
