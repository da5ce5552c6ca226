/*
 * Represents one conversation as a row of the list: it copies values from the ZemvoConvo, derives
 * the title, section, sort key and guard colours from them, and owns the conversation's message
 * model. updateFromConvo is the central step, run once on construction and again for later
 * changes; its parts build on each other, so their order matters. The list model supplies the
 * settings, guard, room states and activator, and each of these may be missing. An item is retired
 * through dispose, which defers the deletion.
 */
#include "ConvoItem.h"

#include "ConvoActivator.h"
#include "ConvoModel.h"
#include "ConvoRoomStates.h"
#include "MessageItem.h"
#include "MessageModel.h"
#include "Settings.h"

#include "EnvironmentMgr.h"
#include "ZemvoConvo.h"
#include "ZemvoMessage.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QDebug>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

ConvoItem::ConvoItem(ZemvoConvo *c, ConvoModel *model)
    : bookmark(this)
    , convo(c)
    , convoModel(model)
{
    // A starting value only: with a conversation, updateFromConvo below replaces it with the
    // conversation's own. An item without a conversation keeps it, and gets no message model
    // either.
    if (EnvironmentMgr *environment = EnvironmentMgr::instance())
        bor = environment->maxMessageBOR().toInt();
    if (!convo)
        return;
    isDM = convo->convoType == ZemvoConvo::OneToOne;
    isRoom = convo->convoType == ZemvoConvo::Room;
    isGroup = convo->convoType == ZemvoConvo::Group;
    messageModel = new MessageModel(this);
    messageModel->setModelState(MessageModel::Created);
    connect(messageModel, &MessageModel::messageUnlocked, this, &ConvoItem::messageUnlocked);
    updateFromConvo(false);
}

ConvoItem::~ConvoItem()
{
    // A model not disposed of (the item went with its parent) must not
    // call back into a half-destroyed item.
    if (messageModel) {
        messageModel->detachMessageList();
        delete messageModel;
    }
}

ConvoModel *ConvoItem::getConvoModel() const
{
    return convoModel;
}

Settings *ConvoItem::settings() const
{
    return convoModel ? convoModel->settingsObject() : nullptr;
}

bool ConvoItem::autoUnlock() const
{
    Settings *s = settings();
    return s && s->isAutoUnlockMessages();
}

bool ConvoItem::isCurrentConvo() const
{
    ConvoActivator *activator = convoModel ? convoModel->activator() : nullptr;
    return activator && activator->currentItem() == this;
}

bool ConvoItem::isSecureRoomList() const
{
    return convoModel && convoModel->isRoomModel();
}

ConvoItem::ConvoType ConvoItem::getConvoType() const
{
    if (isRoom)
        return Room;
    return isGroup ? Group : OneToOne;
}

// ---- values from the conversation ----

bool ConvoItem::updateFromConvo(bool isCurrent)
{
    if (!convo)
        return false;
    vgroupId = convo->vGroupID;
    // New activity ends a forced position, so sortKey places the item by its normal order again. A
    // sorting timestamp of 0 falls back to the last timestamp below.
    if (timestamp != convo->lastSortingTimestamp) {
        forcedPosition = 0;
        timestamp = convo->lastSortingTimestamp;
    }
    if (timestamp == 0)
        timestamp = convo->lastTimestamp;
    isModerator = convo->masterOfRoom;
    if (ttl != convo->destructTime) {
        ttl = convo->destructTime;
        emit ttlChanged();
    }
    if (bor != convo->bor) {
        bor = convo->bor;
        emit borChanged();
    }
    ConvoRoomStates *states = convoModel ? convoModel->roomStates() : nullptr;
    // One-to-one conversations, and lists that have no room states, count as synced.
    isStateSynced = isDM || !states || states->hasRoomSyncEvents(convo);
    notifyMe = convo->getNotifyMe();
    pinned = convo->isPinned();
    updateGuardLevel();
    // The unread state is recomputed only when the last-read time has moved since the previous
    // update.
    if (convo->lastReadTimestamp != lastReadSeen) {
        lastReadSeen = convo->lastReadTimestamp;
        updateUnreadState(false, QString());
    }
    updateMembers();
    // The old title is kept because updateTitle overwrites it. The signals for a changed room or
    // group title wait until the end, when section and preview are up to date as well.
    const QString oldTitle = title;
    const bool titled = updateTitle();
    const bool roomTitleChanged = (isRoom || isGroup) && title != oldTitle;
    if (isCurrentConvo() && messageModel)
        messageModel->messageRefresh();
    updateCreatorText();
    // The list re-reads the read states when the conversation reports a
    // read-state change; this store has no flag for it, so every update
    // compares them.
    if (titled && messageModel)
        messageModel->messageReadStateRefresh();
    // Needs pinned from above and isBot from updateTitle. computeSection also reads the previous
    // sectionType, so the member must not be reset beforehand.
    sectionType = computeSection(isCurrent);
    refreshPreview(false);
    if (roomTitleChanged) {
        emit titleChanged();
        if (convoModel) {
            QPointer<ConvoItem> self(this);
            emit convoModel->convoChanged(self);
        }
    }
    return titled;
}

void ConvoItem::updateMembers()
{
    if (isRoom || isGroup) {
        QVariantList moderators;
        for (ZemvoUser *user : convo->membership().moderatorSnapshot())
            moderators << user->getUserID();
        // The lists are compared element by element, so the same moderators in another order count
        // as a change too.
        if (QVariant(moderators) != convoModerators) {
            convoModerators = moderators;
            emit moderatorsChanged();
        }
    }
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    // The count is one more than the snapshot for rooms and groups, so 4 listed members give 5.
    // One-to-one conversations show 0.
    convoUsersCount = (isRoom || isGroup) ? members.size() + 1 : 0;
    QVariantList users;
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    const QString ownNetwork = session ? session->accountOrSessionValue() : QString();
    int outside = 0;
    for (ZemvoUser *user : members) {
        users << user->getUserID();
        // Counts active members whose network id is known and differs from the own one. Without a
        // session the own id is empty, so each active member with a network id counts.
        if (!user->isInactive() && !user->getNetworkId().isEmpty() && user->getNetworkId() != ownNetwork)
            ++outside;
    }
    convoUsers = users;
    outOfNetworkMembers = outside;
}

bool ConvoItem::updateTitle()
{
    // Each of the three branches leaves a non-empty title, if need be a placeholder. The "<no
    // members>" text therefore concerns only a conversation that is none of these types.
    if (isRoom) {
        title = convo->getVGroupTag();
        if (title.isEmpty())
            title = QStringLiteral("<restoring room>");
        if (description != convo->roomPurpose) {
            description = convo->roomPurpose;
            emit descriptionChanged();
        }
    } else if (isDM) {
        dmTitleAndUser(convo, title, dmUser);
        for (ZemvoUser *user : convo->membership().memberSnapshot()) {
            if (user->isBot) {
                isBot = true;
                break;
            }
        }
    } else if (isGroup) {
        title = groupTitle(convo);
        if (description != convo->roomPurpose) {
            description = convo->roomPurpose;
            emit descriptionChanged();
        }
    }
    if (!title.isEmpty())
        return true;
    title = QStringLiteral("<no members>");
    return false;
}

void ConvoItem::updateCreatorText()
{
    // The name is used only if there is a first name; otherwise the user id stands in, and
    // "<unknown>" if the creator is not known.
    QString creator = QStringLiteral("<unknown>");
    if (ZemvoUser *user = convo->createdBy) {
        creator = user->getUserID();
        if (!user->firstName.trimmed().isEmpty())
            creator = user->firstName.trimmed() + QLatin1Char(' ') + user->lastName.trimmed();
    }
    // Both values go into one arg() call, which replaces in a single pass, so a "%1" inside a name
    // is not expanded.
    creatorText = tr("Created on %1 by %2.").arg(convo->createdDate, creator);
}

int ConvoItem::computeSection(bool isCurrent) const
{
    Settings *s = settings();
    const bool showUnread = true; // the unread section is always on
    const bool dmConvoList = !s || s->dmConvoList();
    // The order of the tests is the precedence: pinned beats unread, and unread beats the sections
    // by type.
    if (pinned)
        return PinnedItem;
    // The open conversation does not jump to the unread section when a message arrives. With 2
    // unread and a previous section of RoomItem it stays there while current, but moves to
    // UnreadItem otherwise. If it is already in the unread section it remains there as long as
    // something is unread.
    if (showUnread && convo->unreadMessages >= 1 && !(isCurrent && sectionType != UnreadItem))
        return UnreadItem;
    // With the separate one-to-one list switched off, those conversations share the room section,
    // bots included. Missing settings count as switched on.
    if (isRoom || isGroup || !dmConvoList)
        return RoomItem;
    if (convoModel && isBot)
        return DMBotItem; // the bot section is always enabled
    return DMItem;
}

void ConvoItem::dmTitleAndUser(ZemvoConvo *convo, QString &title, QString &user)
{
    // Both results are cleared first, so nothing of an earlier partner survives. They are filled
    // only if exactly one member besides the own user remains and has an id; otherwise the user
    // stays empty and the title becomes the placeholder.
    title.clear();
    user.clear();
    QList<ZemvoUser *> others = convo->membership().memberSnapshot();
    others.removeAll(ZemvoCore::getSelfUser());
    if (others.size() == 1 && !others.first()->getUserID().isEmpty()) {
        title = others.first()->getDisplayName(true);
        user = others.first()->getUserID();
    }
    if (title.isEmpty())
        title = QStringLiteral("1-to-1 (no member)");
}

QString ConvoItem::groupTitle(ZemvoConvo *convo)
{
    const QString name = ZemvoCore::createConvoNameForGroup(convo);
    return name.isEmpty() ? QStringLiteral("All Members have Left") : name;
}

QString ConvoItem::senderPrefix(ZemvoCore::ZemvoMessage *message, bool colon)
{
    ZemvoUser *sender = message ? message->getSenderUser() : nullptr;
    if (!sender)
        return QString();
    // "Ann" gives "Ann: " with the colon and "Ann " without. A sender with neither first name nor
    // id gives an empty string, so no lone colon appears.
    QString prefix = sender->firstName.trimmed();
    if (prefix.isEmpty())
        prefix = sender->getUserID();
    if (prefix.isEmpty())
        return prefix;
    if (colon)
        prefix += QLatin1Char(':');
    return prefix + QLatin1Char(' ');
}

QString ConvoItem::durationText(int seconds)
{
    // 3725 seconds split into 1, 2 and 5 and read "1h 2m 5s". Parts that are zero are left out,
    // and a duration of zero or less gives no text at all.
    const int h = seconds / 3600;
    const int m = (seconds % 3600) / 60;
    const int s = seconds % 60;
    if (h <= 0 && m <= 0 && s <= 0)
        return QString();
    QString text = tr("Duration:") + QStringLiteral(" <b>");
    if (h >= 1)
        text += QString::number(h) + tr("h") + QLatin1Char(' ');
    if (m > 0)
        text += QString::number(m) + tr("m") + QLatin1Char(' ');
    if (s > 0)
        text += QString::number(s) + tr("s");
    return text + QStringLiteral("</b>");
}

QString ConvoItem::sortKey() const
{
    // Meant for ascending text comparison. The section comes first, which keeps sections together,
    // and a forced position adds a '0' that sorts ahead of the time digits.
    QString key = QString::number(sectionType) + QLatin1Char('_');
    if (forcedPosition == 1)
        key += QLatin1Char('0');
    if (convoModel && convoModel->sortType() == ConvoModel::SortAlphabetic)
        return key + title.toLower();
    // Inverting the bits puts newer items first: timestamp 2 gives a smaller number than timestamp
    // 1. Ordinary timestamps all invert to 20 digits, so comparing them as text matches comparing
    // them as numbers.
    return key + QString::number(~quint64(timestamp));
}

QString ConvoItem::nameKey() const
{
    // The prefix puts one-to-one conversations ahead of rooms and groups; within each part the
    // lower-cased title decides.
    return (isDM ? QStringLiteral("1_") : QStringLiteral("2_")) + title.toLower();
}

QVariantMap ConvoItem::callInfo() const
{
    // An empty map stands for no active call.
    if (!convo || !convo->currentCall.active)
        return QVariantMap();
    const ZemvoCallRecord &call = convo->currentCall;
    return QVariantMap{
        {QStringLiteral("callID"), call.callId},
        {QStringLiteral("callKey"), call.callKey},
        {QStringLiteral("callURI"), call.hostIP},
        {QStringLiteral("callURIIPv6"), call.hostIPv6},
        {QStringLiteral("callSenderUserIdHash"), call.startedBy},
        {QStringLiteral("callStartMsgId"), call.startMsgId},
        {QStringLiteral("callParticipants"), call.participants},
        {QStringLiteral("callVgroupId"), call.vGroupID},
        {QStringLiteral("callInvited"), call.isInvite},
    };
}

QString ConvoItem::guardLabel() const
{
    if (!convo)
        return QString();
    return guardLevel.valid ? guardLevel.label : QStringLiteral("<invalid label>");
}

QString ConvoItem::guardTextColor() const
{
    if (!convo)
        return QString();
    return guardLevel.valid ? guardLevel.textColor : QStringLiteral("#111111");
}

QString ConvoItem::guardBgColor() const
{
    if (!convo)
        return QString();
    return guardLevel.valid ? guardLevel.bgColor : QStringLiteral("#000000");
}

// The list reads the guard only here, never from data(). With the guard
// off the values stay those of a conversation without a level.
void ConvoItem::updateGuardLevel()
{
    ConvoGuardLevels *guard = convoModel ? convoModel->guardLevels() : nullptr;
    if (!guard || !guard->guardEnabled()) {
        guardLevel = ConvoSecurityLevel();
        guardCheck = false;
        return;
    }
    // The refresh comes before levelOf so that the level read is the recomputed one. Unforced, it
    // recomputes only a conversation marked for it, which keeps frequent list updates cheap.
    guard->refresh(convo, false);
    guardLevel = guard->levelOf(convo);
    guardCheck = convo->guard.guardCheck;
}

bool ConvoItem::hasBotModerator() const
{
    if (!convo)
        return false;
    for (ZemvoUser *user : convo->membership().moderatorSnapshot()) {
        if (user->isBot) {
            qDebug() << "Bot moderator: " << user->getUserID();
            return true;
        }
    }
    return false;
}

uint ConvoItem::unreadCount() const
{
    // Negative counts become 0 before the conversion, because -1 as an unsigned value would read
    // as 4294967295.
    return convo ? uint(std::max(0, convo->unreadMessages)) : 0;
}

void ConvoItem::dispose()
{
    // The shared pointer to the model on display must be cleared first, or it would dangle once
    // the model is deleted.
    if (messageModel && ConvoModel::convoMessagesModel == messageModel)
        ConvoModel::convoMessagesModel = nullptr;
    if (messageModel) {
        // Detaching takes effect at once, while the deletions wait for the event loop so that
        // callers still on the stack can finish. Nulling the member tells the destructor that the
        // model has been dealt with.
        messageModel->detachMessageList();
        messageModel->deleteLater();
        messageModel = nullptr;
    }
    deleteLater();
}

void ConvoItem::messageUnlocked(QPointer<MessageItem> &msg)
{
    // Only the message shown in the preview matters here; unlocking another one leaves the row's
    // text unchanged.
    if (msg && msg == previewItem)
        refreshPreview(true);
}

void ConvoItem::refreshConvoRow()
{
    if (convoModel) {
        QPointer<ConvoItem> self(this);
        convoModel->itemDataChanged(self);
    }
}

void ConvoItem::refreshController()
{
    // The controller recomputes the values of its own current conversation, whichever item made
    // the call.
    if (ConvoActivator *activator = convoModel ? convoModel->activator() : nullptr)
        activator->refreshConvoProperties();
}
