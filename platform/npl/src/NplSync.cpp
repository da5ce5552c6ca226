// Locks, conditions and threads of the calling library over the standard
// library. Locks are re-entrant: a holder may enter again.
#include "npl/NPL.h"

#include "NplError.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct NPLLock
{
    std::recursive_mutex mutex;
};

struct NPLCondition
{
    // The _any variant is needed because std::condition_variable works only with std::mutex, not a
    // recursive one.
    std::condition_variable_any condition;
};

struct NPLThread
{
    std::thread thread;
};

extern "C" {

NPLLock *NPLLockCreate(void)
{
    return new NPLLock;
}

void NPLLockEnter(NPLLock *lock)
{
    if (lock)
        lock->mutex.lock();
}

void NPLLockLeave(NPLLock *lock)
{
    if (lock)
        lock->mutex.unlock();
}

void NPLLockDestroy(NPLLock *lock)
{
    delete lock;
}

NPLCondition *NPLConditionCreate(void)
{
    return new NPLCondition;
}

// Gives 0 when woken, 1 on timeout and -1 on a null argument. A wake-up may be spurious, so
// callers must test their own state again in a loop.
int NPLConditionWait(NPLCondition *condition, NPLLock *lock, int timeoutMs)
{
    if (!condition || !lock)
        return npl::fail(NPL_ERROR_ARGUMENT, -1);
    // Adopts the lock the caller has already entered. The wait unlocks it just once, so a caller
    // that entered twice would keep others out while it sleeps.
    std::unique_lock<std::recursive_mutex> held(lock->mutex, std::adopt_lock);
    int result = 0;
    if (timeoutMs < 0)
        condition->condition.wait(held);
    else if (condition->condition.wait_for(held, std::chrono::milliseconds(timeoutMs)) == std::cv_status::timeout)
        result = 1;
    held.release(); // the caller still holds it
    return result;
}

void NPLConditionWakeOne(NPLCondition *condition)
{
    if (condition)
        condition->condition.notify_one();
}

void NPLConditionDestroy(NPLCondition *condition)
{
    delete condition;
}

NPLThread *NPLThreadCreate(NPLThreadEntry entry, void *argument, int flags, const char *name)
{
    if (!entry || flags != 0)
        return npl::fail(NPL_ERROR_ARGUMENT, nullptr);
    auto *thread = new NPLThread;
    // Linux allows 15 characters and a terminator; a longer name would be refused whole. The copy
    // is captured by value, so the caller's text may go away once this returns.
    const std::string threadName = name ? std::string(name).substr(0, 15) : std::string();
    try {
        thread->thread = std::thread([entry, argument, threadName] {
            if (!threadName.empty())
                pthread_setname_np(pthread_self(), threadName.c_str());
            entry(argument);
        });
    } catch (const std::system_error &) {
        // No thread was started, so the std::thread inside is empty and can be destroyed without a
        // join.
        delete thread;
        return npl::fail(NPL_ERROR_RESOURCE, nullptr);
    }
    return thread;
}

int NPLThreadJoin(NPLThread *thread)
{
    // A thread joining itself would wait forever, so that is refused.
    if (!thread || !thread->thread.joinable() || thread->thread.get_id() == std::this_thread::get_id())
        return npl::fail(NPL_ERROR_ARGUMENT, -1);
    thread->thread.join();
    // Join and detach both free the handle, so just one of them may be called, once.
    delete thread;
    return 0;
}

int NPLThreadDetach(NPLThread *thread)
{
    if (!thread || !thread->thread.joinable())
        return npl::fail(NPL_ERROR_ARGUMENT, -1);
    // Must come before the delete: destroying a std::thread that is still joinable ends the
    // process.
    thread->thread.detach();
    delete thread;
    return 0;
}

} // extern "C"
