// The front controller's side of the conversation flows the window starts,
// and of the changes of users it follows.
#include "zemvoQuickMain.h"

#include "AnalyticsManager.h"
#include "Branding.h"
#include "ZemvoQuickLog.h"

#include "EnvironmentMgr.h"
#include "ZemvoUser.h"

// A user ID that mixes Latin, Greek and Cyrillic letters can pass for
// another user's: the user is told and may block them at once (Return
// blocks, Escape ignores).
void zemvoQuickMain::slotConvoDetectSuspectUsers(QList<ZemvoCore::ZemvoUser *> users)
{
    QStringList ids;
    for (ZemvoCore::ZemvoUser *user : users) {
        if (user)
            ids << user->getUserID();
    }
    if (ids.isEmpty())
        return;
    m_analytics->addEvent(QStringLiteral("suspected homograph attack"));
    const EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment || !environment->showHomographWarning())
        return;
    const QString support = m_branding->property("links_supportURL").toString();
    const QString text =
        ids.size() == 1
            ? tr("%1 has been flagged for potential spoofing by using mixed encoded characters in their username. "
                 "We recommend you verify this user before engaging in sensitive communication, or block them. "
                 "Learn more about <a href=\"%2\">Homograph Attacks</a>")
                  .arg(ids.first(), support)
            : tr("%1 have been flagged for potential spoofing by using mixed encoded characters in their usernames. "
                 "We recommend you verify these users before engaging in sensitive communication, or block them. "
                 "Learn more about <a href=\"%2\">Homograph Attacks</a>")
                  .arg(ids.join(QStringLiteral(", ")), support);
    // The answer may come after a sign-out: the users are found again.
    showMessageBox(text, tr("Warning"), {tr("OK"), tr("BLOCK")}, [ids](int answer) {
        if (answer == 0) {
            qCDebug(lcQuick).noquote() << "IGNORE SUSPECT USERS: " + ids.join(QStringLiteral(", "));
            return;
        }
        qCDebug(lcQuick).noquote() << "BLOCK SUSPECT USERS: " + ids.join(QStringLiteral(", "));
        for (const QString &id : ids) {
            if (ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithUserID(id))
                user->setBlocked(true);
        }
    });
}
