#include "rt/MicroRT.h"

#include "WinCodes.h"
#include "rt/Fatal.h"
#include "rt/RuntimeCore.h"
#include "rt/RuntimeThreadState.h"
#include "rt/ThreadContext.h"

#include <utility>

namespace urt::rt {
namespace {

struct ThreadStart {
    RuntimeCore *core;  // one owner, for the thread
    std::string name;
    std::shared_ptr<RuntimeThreadState> state;
};

void *runtimeThreadMain(void *argument)
{
    auto *start = static_cast<ThreadStart *>(argument);
    RuntimeCore *core = start->core;
    std::shared_ptr<RuntimeThreadState> state = std::move(start->state);
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    delete start;
    ThreadContext *tc = ThreadContext::current();
    tc->enterRuntime(core);
    Result<void> result = core->run();
    core->releaseOwner();  // the loop's owner; the slot keeps one until thread end
    state->finish(std::move(result));
    return nullptr;
}

}  // namespace

Result<MicroRT> MicroRT::create()
{
    Result<RuntimeCore *> core = RuntimeCore::create();
    if (!core)
        return core.error();
    return MicroRT(core.value());
}

MicroRT::MicroRT(MicroRT &&other) noexcept : core_(std::exchange(other.core_, nullptr)) {}

MicroRT &MicroRT::operator=(MicroRT &&other) noexcept
{
    if (this != &other) {
        if (core_)
            core_->releaseOwner();
        core_ = std::exchange(other.core_, nullptr);
    }
    return *this;
}

MicroRT::~MicroRT()
{
    if (core_)
        core_->releaseOwner();
}

Result<RuntimeThread> MicroRT::start(const std::string &name)
{
    if (core_->setRunning())
        fatal("Cannot call `start` on a running MicroRT instance");
    core_->addOwner();
    auto state = std::make_shared<RuntimeThreadState>();
    auto *startInfo = new ThreadStart{core_, name, state};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackSize);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, runtimeThreadMain, startInfo);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete startInfo;
        core_->releaseOwner();
        return IoError::os(cport::win::errorFromErrno(rc));
    }
    core_->addOwner();
    return RuntimeThread(core_, thread, std::move(state));
}

}  // namespace urt::rt
