#pragma once
// Spawning bodies, and stopping the current runtime.
//   spawnOn(core, body): from any thread, onto the given runtime.
//   spawn(body): from inside a task, onto the calling thread's runtime.
//   stop(): from inside a task: the loop destroys every live task and ends.
// A spawned body first runs when its runtime next drains its spawn queue,
// never inside the spawning call.
#include "rt/Fatal.h"
#include "rt/JoinHandle.h"
#include "rt/RuntimeCore.h"
#include "rt/SpawnWrapper.h"
#include "rt/Task.h"
#include "rt/ThreadContext.h"

#include <new>

namespace urt::rt {

template <Pollable F>
JoinHandle<PollOutput<F>> spawnOn(RuntimeCore *core, F body)
{
    using Out = PollOutput<F>;
    using Wrapper = SpawnWrapper<F>;
    Ref<JoinState<Out>> state = makeRef<JoinState<Out>>();
    Ref<JoinWaker> waker = makeRef<JoinWaker>();
    void *storage = ::operator new(sizeof(Wrapper), std::align_val_t(alignof(Wrapper)));
    new (storage) Wrapper(std::move(body), state, waker);
    Task *task = new Task(Body{storage, &Wrapper::table}, core, state.get());
    JoinHandle<Out> handle(core, std::move(state), std::move(waker), task);
    core->enqueueSpawn(task);
    return handle;
}

// The calling thread's runtime; fatal on a thread without one.
RuntimeCore *currentRuntimeOrFatal();

template <Pollable F>
JoinHandle<PollOutput<F>> spawn(F body)
{
    if (!ThreadContext::current()) {
        { F dropped(std::move(body)); }
        fatal("cannot access a Thread Local Storage value during or after destruction");
    }
    return spawnOn(currentRuntimeOrFatal(), std::move(body));
}

void stop();

}  // namespace urt::rt
