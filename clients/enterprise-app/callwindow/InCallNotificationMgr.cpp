/*
 * Drives the bubble's lifetime with one single-shot timer. Its expiry and a direct call of timeOut
 * both emit timeout, while a user's answer stops the timer and emits hideNotification instead.
 */
#include "InCallNotificationMgr.h"

#include "CallWindowLog.h"

InCallNotificationMgr::InCallNotificationMgr(QObject *parent)
    : QObject(parent), timer(this)
{
    // Extensions add to the exact time left; a coarse timer would round it.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &InCallNotificationMgr::timeout);
}

void InCallNotificationMgr::timeOut()
{
    emit timeout();
}

void InCallNotificationMgr::userAction(UserAction action, int reference)
{
    switch (action) {
    case Dismissed:
        qCDebug(lcCallWindow) << "user dismissed the notification";
        break;
    case Ignored:
        qCDebug(lcCallWindow) << "user ignored the notification";
        break;
    case Button1:
        qCDebug(lcCallWindow) << "user selected button 1";
        break;
    case Button2:
        qCDebug(lcCallWindow) << "user selected button 2";
        break;
    }
    qCDebug(lcCallWindow).nospace() << "action for reference #" << reference;
    // Stopped first, so that no timeout follows for a bubble the user has already answered.
    stopTimer();
    emit hideNotification();
}

void InCallNotificationMgr::startTimer(int timeoutMs)
{
    if (timer.isActive()) {
        // The timeout passed in is ignored here: with 2000 ms left, a second start leaves 3000 ms.
        timer.start(timer.remainingTime() + restartExtensionMs);
        return;
    }
    timer.setSingleShot(true);
    timer.start(timeoutMs);
}

void InCallNotificationMgr::stopTimer()
{
    timer.stop();
}

void InCallNotificationMgr::addToTimer(int toAdd)
{
    // An idle timer stays idle; only startTimer sets it going.
    if (timer.isActive())
        timer.start(timer.remainingTime() + toAdd);
}
