#pragma once

#include "NPLLockHeld.h"

// A flag behind its own calling-library lock (a scene's active and
// publishing flags are read by other threads than the ones that set them).
class LockedFlag
{
public:
    LockedFlag() : m_lock(NPLLockCreate()) {}
    ~LockedFlag() { NPLLockDestroy(m_lock); }
    LockedFlag(const LockedFlag &) = delete;
    LockedFlag &operator=(const LockedFlag &) = delete;

    void set(bool value)
    {
        NPLLockHeld held(m_lock);
        m_value = value;
    }
    bool get() const
    {
        NPLLockHeld held(m_lock);
        return m_value;
    }

private:
    NPLLock *m_lock;
    bool m_value = false;
};
