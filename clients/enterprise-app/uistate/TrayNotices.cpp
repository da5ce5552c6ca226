/*
 * Turns an unread count or an incoming message into a tray badge and, where the preferences allow,
 * a toast. updateTrayAndNotify sets the badge first, then gathers what matters about the message
 * into a plain MessageFacts and picks the wording from that alone; an empty text means no toast.
 * The private steps use the host and its settings unchecked and rely on updateTrayAndNotify having
 * tested both. A message toast leaves its conversation behind for a later click to open. The tray
 * pointer is used without a test, so it must be valid for as long as toasts can be shown.
 */
#include "TrayNotices.h"

#include "Branding.h"
#include "DashboardData.h"
#include "Settings.h"
#include "TrayNotification.h"

#include "EnvironmentMgr.h"
#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoMessage.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int textMessage = ZemvoBodyContent::MsgType_Text;
constexpr int fileMessage = ZemvoBodyContent::MsgType_FileShare;
constexpr int locationMessage = ZemvoBodyContent::MsgType_Location;
constexpr int noticeMs = 1000;

QString tr(const char *text)
{
    return QCoreApplication::translate("zemvoMain", text);
}

// "@" and the user id, "@" and the first and last name without blanks,
// and "@all".
QStringList selfMentionTags()
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    if (!self)
        return {QStringLiteral("@all")};
    // "Ann Marie" and "Lee" give "@AnnMarieLee". With both names empty the tag is a bare "@",
    // which containsAny passes over, since it would otherwise match any text with an at sign.
    QString name = self->firstName + self->lastName;
    name.remove(QLatin1Char(' '));
    return {QLatin1Char('@') + self->getUserID(), QLatin1Char('@') + name, QStringLiteral("@all")};
}

bool containsAny(const QString &text, const QStringList &tags)
{
    for (const QString &tag : tags)
        if (tag.size() > 1 && text.contains(tag, Qt::CaseInsensitive))
            return true;
    return false;
}

QString roomText(const TrayNotices::MessageFacts &f)
{
    // With notifyMe set, a text without a mention yields no toast; files and locations skip this
    // branch and are announced as usual. The order differs from the switch below: a message that
    // mentions both the user and everyone reads "mentioned you" here and "mentioned everyone"
    // there.
    if (f.notifyMe && f.msgType == textMessage) {
        if (f.mentionsMe)
            return tr("%1 mentioned you in %2").arg(f.sender, f.convoName);
        if (f.hasMentionTag)
            return tr("%1 mentioned everyone in %2").arg(f.sender, f.convoName);
        return QString();
    }
    switch (f.msgType) {
    case textMessage:
        if (f.mentionsAll)
            return tr("%1 mentioned everyone in %2").arg(f.sender, f.convoName);
        if (f.mentionsMe)
            return tr("%1 mentioned you in %2").arg(f.sender, f.convoName);
        return tr("%1 sent a message in %2").arg(f.sender, f.convoName);
    case fileMessage:
        if (!f.filesEnabled)
            return QString();
        return f.isScreenshot ? tr("%1 took a screenshot in %2").arg(f.sender, f.convoName)
                              : tr("%1 sent a file in %2").arg(f.sender, f.convoName);
    case locationMessage:
        return f.locationEnabled ? tr("%1 has shared their location in %2").arg(f.sender, f.convoName) : QString();
    default:
        return QString();
    }
}

QString oneToOneText(const TrayNotices::MessageFacts &f)
{
    switch (f.msgType) {
    case textMessage:
        return tr("You have a message from %1").arg(f.sender);
    case fileMessage:
        if (!f.filesEnabled)
            return QString();
        return f.isScreenshot ? tr("%1 took a screenshot in ").arg(f.sender) : tr("You have a file from %1").arg(f.sender);
    case locationMessage:
        return f.locationEnabled ? tr("%1 has shared their location.").arg(f.sender) : QString();
    default:
        return QString();
    }
}

} // namespace

TrayNotices::TrayNotices(TrayNotification *tray, QObject *parent) : QObject(parent), m_tray(tray) {}

QString TrayNotices::messageNoticeText(const MessageFacts &facts)
{
    if (facts.convoType == 0)
        return oneToOneText(facts);
    return facts.onlyShow1To1 ? QString() : roomText(facts);
}

QString TrayNotices::unreadCountText(int count)
{
    return tr("You have %1").arg(count) + (count == 1 ? tr(" new message") : tr(" new messages"));
}

QIcon TrayNotices::makeUnreadBadgeIcon(int count)
{
    // A count of 150 is drawn as "99+" in the smaller font so that three characters fit, 42 as
    // "42", and a negative count as "0".
    const int shown = qMax(0, count < 100 ? count : 99);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::red);
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    // The radius of 15.36 plus half of the one-pixel pen reaches 15.86, just inside the 16 pixels
    // available, so the smoothed edge is not cut off.
    painter.drawEllipse(QPointF(16, 16), 15.36, 15.36);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(count < 100 ? 22 : 16);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString text = count < 100 ? QString::number(shown) : QString::number(shown) + QLatin1Char('+');
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignHCenter | Qt::AlignVCenter, text);
    painter.end();
    return QIcon(pixmap);
}

void TrayNotices::updateTrayAndNotify(bool newMessage, ZemvoCore::ZemvoMessage *message)
{
    if (!m_host || !m_host->hasSession())
        return;
    const int unread = m_host->unreadCount();
    // Done before the preferences are looked at, so the badge stays right with notifications off.
    // At zero an empty icon clears it.
    m_host->setBadgeIcon(unread > 0 ? makeUnreadBadgeIcon(unread) : QIcon());
    Settings *settings = m_host->settings();
    if (!newMessage || !settings || !settings->enableNotifications())
        return;
    if (message)
        notifyMessage(message);
    else
        notifyUnread(unread);
}

TrayNotices::MessageFacts TrayNotices::factsOf(ZemvoCore::ZemvoMessage *message) const
{
    MessageFacts facts;
    facts.msgType = message->type;
    // A missing sender leaves the name empty, and notifyMessage then drops the message. Without a
    // conversation or an environment, the related facts keep the defaults of MessageFacts.
    ZemvoCore::ZemvoUser *sender = message->getSenderUser();
    facts.sender = sender ? sender->getDisplayName(true) : QString();
    facts.convoName = m_host->conversationName(message->vGroupID);
    if (ZemvoCore::ZemvoConvo *convo = message->getConvo()) {
        facts.convoType = convo->convoType;
        facts.notifyMe = convo->getNotifyMe();
    }
    facts.mentionsMe = message->metadata.mentionsMe;
    facts.mentionsAll = message->metadata.mentionsAll;
    facts.hasMentionTag = containsAny(message->bodyText, selfMentionTags());
    facts.isScreenshot = !message->files.isEmpty() && message->files.first().metadata.isScreenshot;
    if (const EnvironmentMgr *environment = EnvironmentMgr::instance()) {
        facts.filesEnabled = environment->filesEnabled();
        facts.locationEnabled = environment->locationEnabled();
    }
    facts.onlyShow1To1 = m_host->settings()->onlyShow1To1Notifications();
    return facts;
}

void TrayNotices::notifyMessage(ZemvoCore::ZemvoMessage *message)
{
    const MessageFacts facts = factsOf(message);
    if (facts.sender.isEmpty() || facts.convoName.isEmpty())
        return;
    QString text = messageNoticeText(facts);
    if (text.isEmpty())
        return;
    // Comes after the empty-text test, so a message that the rules silenced does not return as an
    // anonymous toast.
    if (m_host->settings()->showAnonymousNotifications())
        text = tr("You have a new message");
    m_tray->showToast(Branding::brandedProductName(), text, QSystemTrayIcon::NoIcon, noticeMs, playSound());
    m_lastNotifiedConvo = message->vGroupID;
}

void TrayNotices::notifyUnread(int count)
{
    QString text;
    // With nothing unread, a toast appears only while the window is inactive, and it names no
    // number.
    if (count > 0)
        text = unreadCountText(count);
    else if (!m_host->isWindowActive())
        text = tr("You have a new message");
    if (!text.isEmpty())
        m_tray->showToast(Branding::brandedProductName(), text, QSystemTrayIcon::Information, noticeMs, playSound());
}

bool TrayNotices::playSound() const
{
    // Toasts are silent during a call. Without a host or dashboard no call can be known, so the
    // sound plays.
    DashboardData *dashboard = m_host ? m_host->dashboard() : nullptr;
    return !(dashboard && dashboard->inCall());
}

void TrayNotices::showTrayMsg(const QString &msg)
{
    m_tray->showToast(Branding::brandedProductName(), msg, QSystemTrayIcon::Information, noticeMs, playSound());
}

void TrayNotices::slotTrayMessageClicked()
{
    if (!m_host)
        return;
    // Empty until a message toast has been shown; a click then just raises the window.
    if (!m_lastNotifiedConvo.isEmpty())
        m_host->activateConvo(m_lastNotifiedConvo);
    m_host->raiseMainWindow();
}

void TrayNotices::slotTrayShow()
{
    if (m_host)
        m_host->raiseMainWindow();
}
