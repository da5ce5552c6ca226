#pragma once

#include <QtGlobal>

#include <atomic>

// Base of every persisted row. Rows are shared between notify lists, models
// and workers of several threads, so nobody deletes one directly: a row that
// is no longer wanted goes to deferredDelete, which deletes it no earlier than
// a minute later, inside a later release call.
class ZemvoDBObject
{
public:
    static constexpr qint64 releaseDelaySeconds = 60;

    ZemvoDBObject() = default;
    virtual ~ZemvoDBObject();

    // Whether a write is due: not released, and new (id -1) or modified.
    // Row classes call this first and write only when it answers true.
    virtual bool Save();
    // Implemented empty by every row class.
    virtual void onRowLoaded() = 0;

    // Marks the row released and queues it; sweeps rows whose time has come.
    // Callable from any thread; a second release of the same row is a no-op.
    static void deferredDelete(ZemvoDBObject *row);
    // Rows released and not yet deleted (for diagnostics and tests).
    static int pendingReleaseCount();

    bool isModified() const { return m_modified.load(std::memory_order_relaxed); }
    void setModified(bool modified) { m_modified.store(modified, std::memory_order_relaxed); }
    bool isPersist() const { return m_persist; }
    void setPersist(bool persist) { m_persist = persist; }
    bool isNotify() const { return m_notify; }
    void setNotify(bool notify) { m_notify = notify; }
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    bool isReleased() const { return m_released; }
    // A row whose stored row is gone: it is never written again, and its
    // owner still hands it to deferredDelete.
    void markReleased() { m_released = true; }
    qint64 releaseTime() const { return m_releaseTime; }

    // Called by every row's destructor, on the thread that destroys it, so
    // that what keeps rows for later on that thread (a store turn) drops
    // the row. Set once; null (the start) calls nothing.
    using DestroyedHook = void (*)(const ZemvoDBObject *row);
    static void setDestroyedHook(DestroyedHook hook);

private:
    static int sweepLocked(qint64 now);

    // Atomic: a row's writer may ask whether a write is due while another
    // thread marks it (the fields themselves are guarded by their owners).
    std::atomic<bool> m_modified{false};
    bool m_persist = true;
    bool m_notify = true;
    qint32 m_id = -1;
    bool m_released = false;
    qint64 m_releaseTime = 0;
};
