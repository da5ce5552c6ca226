#include "rt/TaskWaker.h"

#include "rt/RuntimeCore.h"
#include "rt/Task.h"

namespace urt::rt {
namespace {

Task *task(const void *data)
{
    return static_cast<Task *>(const_cast<void *>(data));
}

const void *cloneWaker(const void *data)
{
    task(data)->addOwner();
    return data;
}

// Consumes the waker: its count goes with the wake. The last owner schedules
// nothing, as nobody could poll the task any more.
void wakeTask(const void *data)
{
    Task *t = task(data);
    if (t->references() > 1)
        t->core()->wakeTask(t);
    t->releaseOwner();
}

void wakeTaskByRef(const void *data)
{
    Task *t = task(data);
    t->core()->wakeTask(t);
}

void releaseWaker(const void *data)
{
    task(data)->releaseOwner();
}

}  // namespace

const WakerVTable TaskWaker::table = {cloneWaker, wakeTask, wakeTaskByRef, releaseWaker};

}  // namespace urt::rt
