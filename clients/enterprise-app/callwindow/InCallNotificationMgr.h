#pragma once

#include <QObject>
#include <QTimer>
#include <QVariantMap>

// The in-call notification the call window shows in a bubble, and the timer
// that decides how long the bubble stays. GUI thread only.
class InCallNotificationMgr : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap notification READ notification NOTIFY notificationChanged)
public:
    enum NotificationAction { New = 0, Dismiss = 1, Raise = 2 };
    Q_ENUM(NotificationAction)
    enum UserAction { Dismissed = 0, Ignored = 1, Button1 = 2, Button2 = 3 };
    Q_ENUM(UserAction)

    static constexpr int defaultTimeoutMs = 3500;
    // What a second startTimer adds to the time left.
    static constexpr int restartExtensionMs = 1000;

    explicit InCallNotificationMgr(QObject *parent = nullptr);

    QVariantMap notification() const { return current; }

    Q_INVOKABLE void userAction(InCallNotificationMgr::UserAction action, int reference = -1);
    Q_INVOKABLE void startTimer(int timeout = defaultTimeoutMs);
    Q_INVOKABLE void stopTimer();
    Q_INVOKABLE void addToTimer(int toAdd);

signals:
    void notificationChanged();
    void timeout();
    void hideNotification();

public slots:
    void timeOut();

private:
    QVariantMap current;
    QTimer timer;
};
