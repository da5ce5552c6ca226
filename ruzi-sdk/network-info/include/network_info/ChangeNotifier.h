#pragma once
// Address-change notifications of the calling thread's network namespace
// (IPv4 and IPv6 unicast addresses added, removed or changed on any link).
// A system thread of the notifier reads them and calls
// on_unicast_address_change, which completes the armed wait. A change that
// comes while no wait is armed is kept and completes the next wait at once.
#include "network_info/Errors.h"
#include "rt/Oneshot.h"
#include "rt/Poll.h"
#include "rt/RefCounted.h"

#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace network_info {

struct NotificationContext final : urt::RefCounted {
    std::mutex lock;
    std::optional<urt::rt::oneshot::Sender<urt::Unit>> sender;
    bool pending = false;  // a change came while no wait was armed
};

// The system thread's entry: completes the armed wait, or keeps the change.
void on_unicast_address_change(NotificationContext *context);

class ChangeNotifier {
public:
    // Registers for notifications, or the error of the netlink set-up.
    static std::variant<ChangeNotifier, IpHelperError> create();

    ChangeNotifier(ChangeNotifier &&other) noexcept;
    ChangeNotifier &operator=(ChangeNotifier &&) = delete;
    ChangeNotifier(const ChangeNotifier &) = delete;
    // Cancels the registration (stops and joins the system thread) before
    // letting go of the context.
    ~ChangeNotifier();

    // Arms the notifier; the receiver completes at the next change (sent), or
    // when a later wait replaces this one (cancelled).
    urt::rt::oneshot::Receiver<urt::Unit> wait();
    // Whether a change is being kept for the next wait.
    bool hasPendingChange() const;

private:
    ChangeNotifier(urt::Ref<NotificationContext> context, int socket, int stopEvent);
    // The system thread: owns the registration's reference to the context.
    static void run(urt::Ref<NotificationContext> context, int socket, int stopEvent);

    urt::Ref<NotificationContext> context_;
    int socket_ = -1;
    int stopEvent_ = -1;
    std::thread thread_;
};

}  // namespace network_info
