#pragma once

// Sleep and wake of the host, from logind's PrepareForSleep signal.
//
// Keeps two process-wide flags that the workers read: host asleep (from the
// suspend announcement to the resume) and just resumed (from the resume until
// the application controller has handled the wake-up). Each change of state
// emits signalWindowsPowerEvent once; the controller connects it queued.

#include <QDBusConnection>
#include <QObject>

class WindowsPowerEventFilter : public QObject
{
    Q_OBJECT
public:
    // bus: the bus logind speaks on; the system bus in production.
    explicit WindowsPowerEventFilter(const QDBusConnection &bus = QDBusConnection::systemBus(),
                                     QObject *parent = nullptr);
    ~WindowsPowerEventFilter() override;

    bool isWatching() const { return m_watching; }

    // Readable from any thread.
    static bool isHostAsleep();
    static bool isJustResumed();
    // Called by the controller once it has handled the wake-up.
    static void clearJustResumed();

    // The two announcements; true when the announcement was taken as
    // handled (a repeated suspend is; a resume never is).
    bool handleSuspend();
    bool handleResume();

signals:
    void signalWindowsPowerEvent(bool isSleep);

private slots:
    void slotPrepareForSleep(bool start);

private:
    QDBusConnection m_bus;
    bool m_watching = false;
};
