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
    // On the main window's taskbar button, once the window has loaded.
    void setBadgeIcon(const QIcon &icon) override;
    bool isWindowActive() override;
    void activateConvo(const QString &vGroupID) override;
    void raiseMainWindow() override;

    // The edition's tray image, else the application's icon.
    QIcon trayImage() const;

private:
    QObject *windowObject(const char *name) const;
    ConvoModelMgr *convoModels() const;

    zemvoMain &m_main;
};
