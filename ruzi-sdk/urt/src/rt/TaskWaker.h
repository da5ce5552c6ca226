#pragma once
// The waker table of tasks (data = the Task). Safe from any thread.
#include "rt/Waker.h"

namespace urt::rt {

class Task;

struct TaskWaker {
    static const WakerVTable table;
    // The task's own waker: takes no count (the creation count belongs to it).
    static Waker own(Task *task) { return Waker(task, &table); }
};

}  // namespace urt::rt
