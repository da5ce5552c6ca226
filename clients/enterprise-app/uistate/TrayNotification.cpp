/*
 * Registers the program for Windows toasts when the tray icon is constructed, then builds a new
 * toast for every showToast call. All toasts share one handler, a member of the icon, and a click
 * comes back through it as the icon's messageClicked signal. Clicks on an action button,
 * dismissals and failures are ignored.
 */
#include "TrayNotification.h"

#include "ProductIdentity.h"
#include "UiStateLog.h"

#include "WinToast.h"

#include <QCoreApplication>

using WinToastLib::WinToast;
using WinToastLib::WinToastTemplate;

void WinToastHandler::toastActivated() const
{
    // The owner is null until the icon's constructor sets it as its last step; a click with no
    // owner is dropped.
    if (m_owner)
        emit m_owner->messageClicked();
}

void WinToastHandler::toastActivated(int) const {}
void WinToastHandler::toastDismissed(WinToastDismissalReason) const {}
void WinToastHandler::toastFailed() const {}

TrayNotification::TrayNotification(QObject *parent) : QSystemTrayIcon(parent)
{
    WinToast *toasts = WinToast::instance();
    toasts->setAppName(productName());
    const QString version = platformName() + QStringLiteral(" ") + versionString(true) + QStringLiteral("\r\n")
                            + buildString(true);
    toasts->setAppUserModelId(WinToast::configureAUMI(organisationName(), productName(), productName(), version));
    // A failure is logged and construction goes on, so the tray icon itself exists even where
    // toasts can't be shown.
    if (!toasts->initialize())
        qCDebug(lcUiState) << "Error, your system in not compatible!";
    m_toastHandler.setOwner(this);
}

void TrayNotification::showToast(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon,
                                 int, bool playSound)
{
    WinToastTemplate toast(WinToastTemplate::ImageAndText04);
    toast.setImagePath(QCoreApplication::applicationDirPath() + QStringLiteral("/trayicon.png"));
    toast.setTextField(title, WinToastTemplate::FirstLine);
    toast.setTextField(text, WinToastTemplate::SecondLine);
    toast.setExpiration(1000);
    toast.setAudioOption(playSound ? WinToastTemplate::Default : WinToastTemplate::Silent);
    WinToast::instance()->showToast(toast, &m_toastHandler);
}
