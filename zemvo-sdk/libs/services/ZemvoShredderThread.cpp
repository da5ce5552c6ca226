#include "ZemvoShredderThread.h"

#include "ZemvoDataDirectories.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSession.h"
#include "ZemvoShredderService.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>

using Fill = ZemvoShredderFolder::Fill;

namespace {
qint64 realPauseWait(QWaitCondition &wakeUp, QReadWriteLock &lock, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    wakeUp.wait(&lock, QDeadlineTimer(ms));
    return clock.elapsed();
}

std::atomic<ZemvoShredderThread::PauseWait> g_pauseWait{&realPauseWait};
}

void ZemvoShredderThread::setPauseWait(PauseWait wait)
{
    g_pauseWait.store(wait ? wait : &realPauseWait);
}

// 10 / intensity minutes in 100 ms slices, with the single-precision
// rounding of the original formula (intensity 7: 857 slices).
int ZemvoShredderThread::pauseSlices(int intensity)
{
    if (intensity <= 0)
        return 0;
    const double slices = double(float(chunkSize)) / (double(float(intensity)) * 1024 * 1024) * 60 * 10;
    return int(float(slices));
}

ZemvoShredderThread::ZemvoShredderThread(QThread *thread, ZemvoShredderService *service, int intensity)
    : m_thread(thread)
    , m_service(service)
    , m_folder(getShredderDir().absolutePath())
    , m_intensity(qBound(minIntensity, intensity, maxIntensity))
{
    m_folder.purge(false); // fill files an earlier process left behind
    qRegisterMetaType<ZemvoShredderThread::ThreadState>("ThreadState");
    m_thread->setObjectName(QStringLiteral("ZemvoShredderThread"));
    moveToThread(m_thread);
    connect(m_thread, &QThread::finished, this, &QObject::deleteLater);
    connect(this, &ZemvoShredderThread::signalStartShredder, this, &ZemvoShredderThread::runShredderService,
            Qt::QueuedConnection);
    connect(this, &ZemvoShredderThread::signalStartSuperShredder, this, &ZemvoShredderThread::runSuperShred,
            Qt::QueuedConnection);
    connect(this, &ZemvoShredderThread::signalPercentComplete, m_service, &ZemvoShredderService::signalPercentComplete,
            Qt::QueuedConnection);
    connect(this, &ZemvoShredderThread::signalShredCompleted, m_service, &ZemvoShredderService::signalShredCompleted,
            Qt::QueuedConnection);
    connect(this, &ZemvoShredderThread::signalShredCanceled, m_service, &ZemvoShredderService::signalShredCanceled,
            Qt::QueuedConnection);
    m_threadState = STARTED;
}

// Runs on the shredder thread once it has finished, so no run is active.
ZemvoShredderThread::~ZemvoShredderThread()
{
    m_restartBackground = false;
    m_folder.purge(true);
    qCDebug(lcServices) << "SHREDDER THREAD: Worker Destroyed.";
}

bool ZemvoShredderThread::startShred()
{
    if (m_runState != BackgroundRun) {
        m_stop = false;
        emit signalStartShredder();
    }
    return true;
}

void ZemvoShredderThread::startShredWithIntensity(int intensity)
{
    m_intensity = qBound(minIntensity, intensity, maxIntensity);
    startShred();
}

// The stop is recorded also while no run is active yet: a start still
// queued to the thread then ends at once instead of outliving the stop.
bool ZemvoShredderThread::stopShred(bool restart)
{
    m_folder.purge(false);
    requestStop(restart);
    return true;
}

void ZemvoShredderThread::startSuperShred()
{
    Q_ASSERT(QThread::currentThread() != m_thread);
    if (m_runState == SuperShredRun)
        return;
    if (m_runState == BackgroundRun) {
        m_folder.purge(false);
        requestStop(true);
        while (m_runState == BackgroundRun)
            QThread::yieldCurrentThread();
    }
    emit signalStartSuperShredder();
}

void ZemvoShredderThread::cancelSuperShred()
{
    if (m_runState == SuperShredRun)
        m_cancel = true;
}

void ZemvoShredderThread::noteSignedOut()
{
    QWriteLocker locker(&m_lock);
    m_wakeUp.wakeAll();
}

void ZemvoShredderThread::shutDown()
{
    m_threadState = STOPPED;
    m_cancel = true;
    requestStop(false);
}

bool ZemvoShredderThread::isSignedIn() const
{
    return bool(ZemvoCore::ZemvoSession::activeSession());
}

void ZemvoShredderThread::requestStop(bool restart)
{
    QWriteLocker locker(&m_lock);
    m_stop = true;
    m_restartBackground = restart;
    m_wakeUp.wakeAll();
}

// Every file counts as a full chunk, however much of it was written.
Fill ZemvoShredderThread::writeFillFile()
{
    const Fill fill = m_folder.writeFillFile(m_fileCount, chunkSize, m_cancel, m_stop);
    m_written += chunkSize;
    ++m_fileCount;
    return fill;
}

// Background: one fill file, then the pause; it ends on stop, at intensity
// 0 and when nobody is signed in any more (looked at when the pause is
// woken). The files of an ended run go with it.
void ZemvoShredderThread::runShredderService()
{
    qCDebug(lcServices) << "ZemvoShredder: starting background";
    if (!isSignedIn() || m_threadState == STOPPED)
        return;
    m_runState = BackgroundRun;
    m_written = 0;
    m_folder.ensureExists();
    while (!m_stop && m_intensity > 0 && isSignedIn()) {
        writeFillFile();
        if (m_fileCount >= maxBackgroundFiles) {
            m_folder.purge(false);
            m_fileCount = 0;
        }
        pauseBeforeNextFile();
    }
    m_folder.purge(false);
    m_fileCount = 0;
    m_runState = Idle;
}

// One wait for the whole pause (again after a wake-up that ended nothing):
// the flags are read under the lock that their setters take to wake it, so
// no wake-up is lost.
void ZemvoShredderThread::pauseBeforeNextFile()
{
    qint64 left = qint64(pauseSlices(m_intensity)) * pauseSliceMs;
    QWriteLocker locker(&m_lock);
    while (left > 0 && !m_stop && isSignedIn())
        left -= g_pauseWait.load()(m_wakeUp, m_lock, left);
}

void ZemvoShredderThread::runSuperShred()
{
    if (m_runState == SuperShredRun || m_threadState == STOPPED)
        return;
    m_cancel = false;
    m_stop = false;
    if (m_threadState == STOPPED) // a shutdown that came in between keeps its stop
        m_stop = true;
    m_runState = SuperShredRun;
    qCDebug(lcServices) << "SUPER SHREDDER: Start";
    const Fill end = fillFreeSpace();
    m_folder.purge(false);
    m_fileCount = 0;
    reportEnd(end);
    m_runState = Idle;
    // Background shredding that the super shred interrupted resumes.
    if (m_restartBackground.exchange(false) && !m_stop)
        emit signalStartShredder();
}

// Fill files until the volume is full (VolumeFull), a flag is set
// (Interrupted) or a file cannot be written (Failed). A volume without free
// bytes is full already.
Fill ZemvoShredderThread::fillFreeSpace()
{
    m_freeSpace = 0;
    m_written = 0;
    const qint64 available = m_folder.ensureExists() ? m_folder.bytesAvailable() : -1;
    if (available < 0) {
        qCWarning(lcServices).noquote() << "SUPER SHREDDER: Error, no usable shredder folder at " + m_folder.path();
        return Fill::Failed;
    }
    if (available == 0)
        return Fill::VolumeFull;
    m_freeSpace = quint64(available);
    Progress progress;
    Fill fill = writeFillFile();
    while (fill == Fill::Written && !isInterrupted()) {
        reportProgress(progress);
        fill = writeFillFile();
    }
    if (fill == Fill::Written)
        return Fill::Interrupted;
    if (fill == Fill::VolumeFull) {
        m_written = qMax(m_written, m_freeSpace);
        reportProgress(progress);
    }
    return fill;
}

// Only advances of more than half a percent of the free space are
// reported, and each percentage once (100 stays where the count passes the
// free space).
void ZemvoShredderThread::reportProgress(Progress &progress)
{
    const float fraction = float(m_written) / float(m_freeSpace);
    if (fraction - progress.fraction <= 0.005f)
        return;
    progress.fraction = fraction;
    const int percent = qMin(100, int(std::lround(fraction * 100.0f)));
    if (percent <= progress.percent)
        return;
    progress.percent = percent;
    qCDebug(lcServices).noquote() << QStringLiteral("SUPER SHREDDER: %1% complete").arg(percent);
    emit signalPercentComplete(percent);
}

// Completed only when the free space was filled; a cancel, a stop and an
// error all end the run as cancelled, so that a run which did not overwrite
// the free space never reads as done.
void ZemvoShredderThread::reportEnd(Fill end)
{
    const bool cancelled = m_cancel.exchange(false);
    if (end == Fill::VolumeFull && !cancelled) {
        qCDebug(lcServices) << "SUPER SHREDDER: Complete!";
        emit signalShredCompleted();
        return;
    }
    if (end == Fill::Failed)
        qCWarning(lcServices) << "SUPER SHREDDER: Error, the free space could not be overwritten.";
    qCDebug(lcServices) << "SUPER SHREDDER: Canceled!";
    emit signalShredCanceled();
}
