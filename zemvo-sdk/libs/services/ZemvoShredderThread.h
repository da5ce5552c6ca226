#pragma once

#include "ZemvoShredderFolder.h"

#include <QObject>
#include <QReadWriteLock>
#include <QWaitCondition>

#include <atomic>

class QThread;
class ZemvoShredderService;

// The shredder worker: overwrites the free space of the shredder folder's
// volume with zero-filled files and deletes them again, in two runs on the
// service's thread. The background run trickles out one fill file per
// 10 / intensity minutes while someone is signed in, keeping at most ten;
// the super shred fills the whole free space once, with progress, and ends
// completed (the volume was full) or cancelled (cancel, stop, or an error).
//
// The start, stop and cancel operations run on the caller's thread (the
// runtime's facade): they only touch the atomic flags, the intensity and
// the folder, and start a run by a queued signal. The lock serves only the
// background pause, one wait on the wake-up condition that a stop or a
// sign-out ends early; between files the thread sleeps.
class ZemvoShredderThread : public QObject
{
    Q_OBJECT
public:
    enum ThreadState { UNINITIALIZED = 0, STARTED = 1, STOPPED = 2 };
    Q_ENUM(ThreadState)
    enum RunState { Idle = 0, BackgroundRun = 1, SuperShredRun = 2 };

    static constexpr int chunkSize = 10485760; // one fill file
    static constexpr int minIntensity = 0;
    static constexpr int maxIntensity = 1000; // MiB per minute
    static constexpr int maxBackgroundFiles = 10;
    static constexpr qint64 pauseSliceMs = 100; // the unit of the pause's length

    // The background pause's wait: on the condition (the lock held for
    // writing) for at most `ms`; returns the milliseconds that passed.
    // Tests put in a wait that moves their own clock; nullptr restores the
    // real one.
    using PauseWait = qint64 (*)(QWaitCondition &wakeUp, QReadWriteLock &lock, qint64 ms);
    static void setPauseWait(PauseWait wait);
    // The pause after each background fill file, in 100 ms slices.
    static int pauseSlices(int intensity);

    // Creating thread, before the thread starts.
    ZemvoShredderThread(QThread *thread, ZemvoShredderService *service, int intensity);
    ~ZemvoShredderThread() override;

    // Caller's thread.
    bool startShred();
    void startShredWithIntensity(int intensity);
    bool stopShred(bool restart);
    void startSuperShred();
    void cancelSuperShred();
    // The session has closed: a background pause ends now, not at its end.
    void noteSignedOut();
    // The service's destructor: ends a run at once and refuses new ones, so
    // that the thread can finish.
    void shutDown();

    int intensity() const { return m_intensity; }
    int runState() const { return m_runState; }
    int threadState() const { return m_threadState; }
    QString folderPath() const { return m_folder.path(); }

signals:
    void signalStartShredder();
    void signalStartSuperShredder();
    void signalPercentComplete(int percent);
    void signalShredCompleted();
    void signalShredCanceled();

public slots:
    // Shredder thread.
    void runShredderService();
    void runSuperShred();

private:
    struct Progress {
        float fraction = 0;
        int percent = -1;
    };

    bool isSignedIn() const;
    bool isInterrupted() const { return m_cancel || m_stop; }
    void requestStop(bool restart);
    ZemvoShredderFolder::Fill writeFillFile();
    void pauseBeforeNextFile();
    ZemvoShredderFolder::Fill fillFreeSpace();
    void reportProgress(Progress &progress);
    void reportEnd(ZemvoShredderFolder::Fill end);

    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QThread *m_thread;               // not owned
    ZemvoShredderService *m_service; // not owned
    std::atomic_int m_threadState{UNINITIALIZED};
    const ZemvoShredderFolder m_folder;
    int m_fileCount = 0; // shredder thread only; also the next file's number
    std::atomic_int m_intensity;
    std::atomic_int m_runState{Idle};
    QWaitCondition m_wakeUp;
    quint64 m_freeSpace = 0; // shredder thread only
    quint64 m_written = 0;   // shredder thread only
    std::atomic_bool m_cancel{false};
    std::atomic_bool m_stop{false};
    std::atomic_bool m_restartBackground{false};
};
