#include "ZemvoDBObject.h"

#include "ZemvoRuntimeLog.h"
#include "ZemvoWallClock.h"

#include <QDebug>
#include <QList>
#include <QRecursiveMutex>

#include <atomic>

namespace {
// Recursive: the destructors run by a sweep may release further rows.
QRecursiveMutex g_releaseMutex;
qint64 g_nextSweepTime = 0;
std::atomic<ZemvoDBObject::DestroyedHook> g_destroyedHook{nullptr};

// Never destroyed: rows still listed at process exit are left alone rather
// than deleted while other static objects may already be gone.
QList<ZemvoDBObject *> &releasedRows()
{
    static auto *rows = new QList<ZemvoDBObject *>;
    return *rows;
}
}

ZemvoDBObject::~ZemvoDBObject()
{
    if (DestroyedHook hook = g_destroyedHook.load(std::memory_order_acquire))
        hook(this);
}

void ZemvoDBObject::setDestroyedHook(DestroyedHook hook)
{
    g_destroyedHook.store(hook, std::memory_order_release);
}

bool ZemvoDBObject::Save()
{
    return !m_released && (m_id == -1 || isModified());
}

void ZemvoDBObject::deferredDelete(ZemvoDBObject *row)
{
    if (!row)
        return;
    QMutexLocker locker(&g_releaseMutex);
    if (row->m_releaseTime != 0)
        return;
    const qint64 now = ZemvoWallClock::seconds();
    row->m_released = true;
    row->m_releaseTime = now + releaseDelaySeconds;
    int reaped = 0;
    if (now > g_nextSweepTime) {
        reaped = sweepLocked(now);
        g_nextSweepTime = now + releaseDelaySeconds;
    }
    releasedRows().append(row);
    if (reaped > 0)
        qCDebug(lcRuntime) << reaped << "DB Objects reaped";
}

int ZemvoDBObject::pendingReleaseCount()
{
    QMutexLocker locker(&g_releaseMutex);
    return releasedRows().size();
}

// Walks from the last entry so removals do not shift the entries still to be
// visited. A destructor may append to the list; those rows are newer and their
// time has not come, so the index walk stays valid.
int ZemvoDBObject::sweepLocked(qint64 now)
{
    QList<ZemvoDBObject *> &rows = releasedRows();
    int reaped = 0;
    for (int i = rows.size() - 1; i >= 0; --i) {
        if (i >= rows.size())
            continue;
        ZemvoDBObject *candidate = rows.at(i);
        if (candidate->m_releaseTime < now) {
            rows.removeAt(i);
            delete candidate;
            ++reaped;
        }
    }
    return reaped;
}
