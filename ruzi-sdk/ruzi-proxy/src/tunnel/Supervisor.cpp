#include "log/Log.h"
#include "ruzi_proxy/api/RuziApiError.h"
#include "ruzi_proxy/tunnel/TunnelTasks.h"

#include <array>
#include <optional>

namespace ruzi_proxy {
namespace {

// Ready with the position and outcome of the first finished task, looking
// at the positions in order on every poll (the lowest wins a tie).
class FirstFinished {
public:
    explicit FirstFinished(std::array<std::optional<TaskHandle>, 4> &tasks) : m_tasks(tasks) {}

    urt::Poll<std::pair<std::size_t, std::optional<TaskOutcome>>> poll(urt::Context &cx)
    {
        for (std::size_t i = 0; i < m_tasks.size(); ++i)
            if (auto out = m_tasks[i]->poll(cx))
                return std::pair{i, std::move(*out)};
        return std::nullopt;
    }

private:
    std::array<std::optional<TaskHandle>, 4> &m_tasks;
};

constexpr const char *kPrefixes[] = {"Error in process_proxy_packets: ", "Error in process_net_packets: ",
                                     "Error in timer: "};

} // namespace

urt::Async<void> supervise_tunnel(TaskHandle proxyPackets, TaskHandle netPackets, TaskHandle timerTask,
                                  TaskHandle abortWatcher, std::shared_ptr<ProxyContext> context,
                                  urt::signal::Signal connectionEnded)
{
    std::array<std::optional<TaskHandle>, 4> tasks;
    tasks[0].emplace(std::move(proxyPackets));
    tasks[1].emplace(std::move(netPackets));
    tasks[2].emplace(std::move(timerTask));
    tasks[3].emplace(std::move(abortWatcher));
    FirstFinished first(tasks);
    std::pair<std::size_t, std::optional<TaskOutcome>> finished = co_await first;
    std::size_t winner = finished.first;
    std::optional<TaskOutcome> &outcome = finished.second;
    for (std::size_t i = 0; i < tasks.size(); ++i)
        if (i != winner)
            std::move(*tasks[i]).cancel();
    // A task destroyed without a result (its runtime stopping) counts as failed.
    TaskOutcome result = outcome ? std::move(*outcome)
                                 : TaskOutcome(urt::IoError::withMessage(urt::IoError::Kind::Other, "task ended"));
    if (urt::log::enabled(urt::log::Level::Error)) {
        std::string rendering = result ? std::string("Ok(())") : "Err(" + api::describeIoError(result.error()) + ")";
        urt::log::write(urt::log::Level::Error, "ruzi_proxy",
                        winner == 3 ? std::string("Connection aborted") : kPrefixes[winner] + rendering);
    }
    context->statusCallback.report(result ? ProxyStatus::of(StatusCode::Disconnected)
                                          : ProxyStatus::failure(result.error()));
    connectionEnded.raise();
}

} // namespace ruzi_proxy
