// Links clicked in the window. A link in a received message is whatever
// its sender wrote, so only web and mail links go to the desktop's handler
// at once; the program's own links are handled inside; any other scheme
// (a file, another program's handler) opens only once the user agreed.
#include "zemvoQuickMain.h"

#include "Settings.h"
#include "ZemvoQuickLog.h"

#include "ZemvoDeepLinkHandler.h"
#include "ZemvoRuntime.h"

#include <QDesktopServices>
#include <QUrl>

using ZemvoCore::ZemvoRuntime;

void zemvoQuickMain::slotHyperlinkActivated(QString link)
{
    const QUrl url(link.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        qCWarning(lcQuick) << "HYPERLINK: not a link, ignored";
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
        return;
    }
    if (m_settings && scheme == m_settings->oidcURLProtocol()) {
        if (ZemvoDeepLinkHandler *handler = ZemvoRuntime::getDeepLinkHandler())
            handler->onActivate(url);
        return;
    }
    showMessageBox(tr("This link opens another program:\n%1\n\nOpen it only if you trust where it came from.")
                       .arg(url.toDisplayString()),
                   tr("Open Link"), {tr("Cancel"), tr("Open")}, [url](int answer) {
                       if (answer == 1)
                           QDesktopServices::openUrl(url);
                   });
}
