#pragma once

// The window side of the controller's desktop notices: the session, the
// preferences and dashboard the controller owns, and the conversation list
// and active conversation the front controller publishes to the window.
// GUI thread.

#include "TrayNotices.h"

class ConvoModelMgr;
class QObject;
class zemvoMain;

class ControllerTrayHost : public TrayNoticeHost
{
public:
    explicit ControllerTrayHost(zemvoMain &main) : m_main(main) {}

    bool hasSession() override;
    Settings *settings() override;
    DashboardData *dashboard() override;
    int unreadCount() override;
    QString conversationName(const QString &vGroupID) override;
    // This platform's task bars have no overlay icon: the badge is kept
    // for whoever shows it.
    void setBadgeIcon(const QIcon &icon) override { m_badge = icon; }
    bool isWindowActive() override;
    void activateConvo(const QString &vGroupID) override;
    void raiseMainWindow() override;

    QIcon badge() const { return m_badge; }
    // The edition's tray image, else the application's icon.
    QIcon trayImage() const;

private:
    QObject *windowObject(const char *name) const;
    ConvoModelMgr *convoModels() const;

    zemvoMain &m_main;
    QIcon m_badge;
};
