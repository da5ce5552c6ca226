#pragma once

// The unread badge and the desktop notices of the application controller:
// which new message raises a notice and with what text, the notices of
// other events, and what a click on a notice opens. GUI thread.

#include <QIcon>
#include <QObject>
#include <QString>

class DashboardData;
class Settings;
class TrayNotification;

namespace ZemvoCore {
class ZemvoMessage;
}

// What the notices need of the window side (the front controller and its
// conversation models), implemented by whoever owns them.
class TrayNoticeHost
{
public:
    virtual ~TrayNoticeHost() = default;
    // Whether the controller holds a session object (signed in or signing in).
    virtual bool hasSession() = 0;
    virtual Settings *settings() = 0;
    virtual DashboardData *dashboard() = 0;
    // The total unread count of the conversation list.
    virtual int unreadCount() = 0;
    // The conversation's display name; empty when it is not listed.
    virtual QString conversationName(const QString &vGroupID) = 0;
    // The taskbar button's overlay; a null icon clears it.
    virtual void setBadgeIcon(const QIcon &icon) = 0;
    virtual bool isWindowActive() = 0;
    virtual void activateConvo(const QString &vGroupID) = 0;
    virtual void raiseMainWindow() = 0;
};

class TrayNotices : public QObject
{
    Q_OBJECT
public:
    // What decides a message notice, read from the message and the
    // preferences.
    struct MessageFacts {
        int convoType = 0;  // 0 one-to-one, else a room or group
        int msgType = 0;    // 1000 text, 6000 file, 8000 location
        bool notifyMe = false; // the conversation's "Only @Me"
        bool mentionsMe = false;
        bool mentionsAll = false;
        bool hasMentionTag = false; // the text holds one of the user's mention tags
        bool isScreenshot = false;
        bool filesEnabled = true;
        bool locationEnabled = true;
        bool onlyShow1To1 = false;
        QString sender;
        QString convoName;
    };

    explicit TrayNotices(TrayNotification *tray, QObject *parent = nullptr);
    void setHost(TrayNoticeHost *host) { m_host = host; }

    // The notice text for a message; empty: no notice.
    static QString messageNoticeText(const MessageFacts &facts);
    static QString unreadCountText(int count);
    static QIcon makeUnreadBadgeIcon(int count);

    void updateTrayAndNotify(bool newMessage, ZemvoCore::ZemvoMessage *message);
    QString lastNotifiedConvo() const { return m_lastNotifiedConvo; }

public slots:
    void showTrayMsg(const QString &msg);
    void slotTrayMessageClicked();
    void slotTrayShow();

private:
    MessageFacts factsOf(ZemvoCore::ZemvoMessage *message) const;
    void notifyMessage(ZemvoCore::ZemvoMessage *message);
    void notifyUnread(int count);
    bool playSound() const;

    TrayNotification *m_tray;
    TrayNoticeHost *m_host = nullptr;
    QString m_lastNotifiedConvo;
};
