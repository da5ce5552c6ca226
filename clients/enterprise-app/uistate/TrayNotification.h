#pragma once

// The program's tray icon, which also shows every desktop notice as a toast
// and turns a click on a toast into messageClicked, so that clicks on
// toasts and on the icon's own messages are handled alike. GUI thread.

#include "IWinToastHandler.h"

#include <QPointer>
#include <QSystemTrayIcon>

class TrayNotification;

// Hands a click on a toast to the tray icon that owns the handler, while
// that icon lives.
class WinToastHandler : public WinToastLib::IWinToastHandler
{
public:
    void setOwner(TrayNotification *owner) { m_owner = owner; }

    void toastActivated() const override;
    void toastActivated(int actionIndex) const override;
    void toastDismissed(WinToastDismissalReason state) const override;
    void toastFailed() const override;

private:
    QPointer<TrayNotification> m_owner;
};

class TrayNotification : public QSystemTrayIcon
{
    Q_OBJECT
public:
    explicit TrayNotification(QObject *parent = nullptr);

    // The icon kind and display time are accepted for the callers' sake;
    // the toast's own lifetime and image are fixed.
    void showToast(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, int displayMs,
                   bool playSound);

private:
    WinToastHandler m_toastHandler;
};
