#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

// A read-write lock that one thread may take again in any mix while it holds
// it: reads inside reads, writes inside writes, and reads inside its own
// write (QReadWriteLock's recursive mode blocks on that last one). A write
// taken while the same thread reads waits until it is the only reader.
// Holds are released in the reverse order of taking them.
class ZemvoRecursiveRWLock
{
public:
    void lockForRead();
    void lockForWrite();
    void unlock();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread::id m_writer;             // guarded by m_mutex
    int m_writeDepth = 0;                 // guarded by m_mutex
    std::unordered_map<std::thread::id, int> m_readers; // guarded by m_mutex
};

// Scoped holds on a ZemvoRecursiveRWLock.
class ZemvoReadLocker
{
public:
    explicit ZemvoReadLocker(ZemvoRecursiveRWLock &lock) : m_lock(lock) { m_lock.lockForRead(); }
    ~ZemvoReadLocker() { m_lock.unlock(); }
    ZemvoReadLocker(const ZemvoReadLocker &) = delete;
    ZemvoReadLocker &operator=(const ZemvoReadLocker &) = delete;

private:
    ZemvoRecursiveRWLock &m_lock;
};

class ZemvoWriteLocker
{
public:
    explicit ZemvoWriteLocker(ZemvoRecursiveRWLock &lock) : m_lock(lock) { m_lock.lockForWrite(); }
    ~ZemvoWriteLocker() { m_lock.unlock(); }
    ZemvoWriteLocker(const ZemvoWriteLocker &) = delete;
    ZemvoWriteLocker &operator=(const ZemvoWriteLocker &) = delete;

private:
    ZemvoRecursiveRWLock &m_lock;
};
