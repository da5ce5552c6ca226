#pragma once

#include <npl/NPL.h>

// Holds a calling-library lock for one scope; the lock is re-entrant, so a
// nested hold on the same thread is fine.
class NPLLockHeld
{
public:
    explicit NPLLockHeld(NPLLock *lock) : m_lock(lock) { NPLLockEnter(m_lock); }
    ~NPLLockHeld() { NPLLockLeave(m_lock); }
    NPLLockHeld(const NPLLockHeld &) = delete;
    NPLLockHeld &operator=(const NPLLockHeld &) = delete;

private:
    NPLLock *m_lock;
};
