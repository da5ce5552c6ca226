// The open conversation's values as the window reads them: recomputed
// from its list item, each change signal emitted only on a change, the
// expiry limits capped by the network's maximums, and the security level
// with the notice bar.
#include "ActiveConvoController.h"

#include "ConvoGuardLevels.h"
#include "ConvoItem.h"
#include "ConvoNotifyMsg.h"

#include "EnvironmentMgr.h"
#include "ZemvoConvo.h"

#include <algorithm>

using ZemvoCore::ZemvoConvo;

namespace {

// 0 is no limit on either side: the tighter non-zero limit wins.
int cappedBurnOnRead(int bor, int maximum)
{
    // With bor 0 and a maximum of 60 the result is 60, with 30 and 0 it is 30, and with 30 and 60
    // it is 30. Both zero checks must come before std::min, which would otherwise pick 0, meaning
    // no limit, as the tighter value.
    if (bor == 0)
        return maximum;
    if (maximum == 0)
        return bor;
    return std::min(bor, maximum);
}

} // namespace

// Compares, stores, then signals, so a slot reading the property already sees the new value and a
// repeated refresh stays silent. T is deduced from both the member and the value, so their types
// must match exactly; that is why callers cast counts to int and pass QString() rather than a
// literal. The definition lives in this source file, so it can be instantiated only from here.
template <typename T>
void ActiveConvoController::assign(T &member, const T &value, void (ActiveConvoController::*changed)())
{
    if (member == value)
        return;
    member = value;
    emit(this->*changed)();
}

// Going through assign means that only values that differ from their defaults send a signal, so
// clearing twice is silent the second time.
void ActiveConvoController::clearConvoProperties()
{
    assign(m_convoTTL, 0, &ActiveConvoController::convoTTLChanged);
    assign(m_convoBOR, 0, &ActiveConvoController::convoBORChanged);
    assign(m_convoTitle, QString(), &ActiveConvoController::convoTitleChanged);
    assign(m_convoPurpose, QString(), &ActiveConvoController::convoPurposeChanged);
    assign(m_convoModerators, QVariant(), &ActiveConvoController::convoModeratorsChanged);
    assign(m_convoUsers, QVariant(), &ActiveConvoController::convoUsersChanged);
    assign(m_isModerator, false, &ActiveConvoController::convoIsMasterChanged);
    assign(m_isSecureRoom, false, &ActiveConvoController::isSecureRoomChanged);
    assign(m_isGroupConvo, false, &ActiveConvoController::isConvoRoomChanged);
    assign(m_convoNotifyMe, false, &ActiveConvoController::convoNotifyMeChanged);
    assign(m_guardCheck, false, &ActiveConvoController::guardCheckChanged);
    assign(m_guardWarning, false, &ActiveConvoController::guardWarningChanged);
    assign(m_guardLevelId, 0, &ActiveConvoController::guardLevelIdChanged);
    assign(m_guardLevel, 0, &ActiveConvoController::guardLevelChanged);
    assign(m_guardLabel, QString(), &ActiveConvoController::guardLabelChanged);
    assign(m_guardTextColor, QString(), &ActiveConvoController::guardTextColorChanged);
    assign(m_guardBgColor, QString(), &ActiveConvoController::guardBgColorChanged);
}

// Copies the current item's values into the members the window reads, applying the network's
// limits on the way. It can be called at any time and as often as wanted, since unchanged values
// send nothing. The item's conversation may be null, hence the checks on convo below.
void ActiveConvoController::refreshConvoProperties()
{
    ConvoItem *item = m_current;
    if (!item) {
        clearConvoProperties();
        return;
    }
    ZemvoConvo *convo = item->getConvo();
    const EnvironmentMgr *environment = EnvironmentMgr::instance();
    // Without an environment the item's own value serves as its maximum, so std::min leaves it
    // unchanged. With a maximum of 3600, a value of 86400 is shown as 3600.
    const int maxTTL = environment ? environment->maxMessageTTL().toInt() : item->ttl;
    const int maxBOR = environment ? environment->maxMessageBOR().toInt() : 0;
    assign(m_convoTTL, std::min(item->ttl, maxTTL), &ActiveConvoController::convoTTLChanged);
    assign(m_convoBOR, cappedBurnOnRead(item->bor, maxBOR), &ActiveConvoController::convoBORChanged);
    assign(m_convoTitle, item->title, &ActiveConvoController::convoTitleChanged);
    assign(m_convoPurpose, item->description, &ActiveConvoController::convoPurposeChanged);
    assign(m_convoModerators, item->convoModerators, &ActiveConvoController::convoModeratorsChanged);
    assign(m_convoUsers, item->convoUsers, &ActiveConvoController::convoUsersChanged);
    assign(m_isModerator, item->isModerator, &ActiveConvoController::convoIsMasterChanged);
    assign(m_convoNotifyMe, item->notifyMe, &ActiveConvoController::convoNotifyMeChanged);
    assign(m_outOfNetworkUsersCount, item->outOfNetworkMembers,
           &ActiveConvoController::outOfNetworkUsersCountChanged);
    assign(m_isSecureRoom, item->isRoom, &ActiveConvoController::isSecureRoomChanged);
    assign(m_isGroupConvo, item->isGroup, &ActiveConvoController::isConvoRoomChanged);
    assign(m_isConvoOneToOne, item->isDM, &ActiveConvoController::isConvoOneToOneChanged);
    // A one-to-one conversation always counts as synced. A room or group does once its state is
    // synced, and also while a recovery is pending.
    const bool synced = !(item->isRoom || item->isGroup) || item->isStateSynced
                        || (convo && convo->getPendingRecovery() != 0);
    assign(m_convoState, synced ? QStringLiteral("synced") : QStringLiteral("notsynced"),
           &ActiveConvoController::convoStateChanged);
    // unreadCount() returns an unsigned value; the cast gives assign the same type as the member.
    assign(m_unreadMessages, int(item->unreadCount()), &ActiveConvoController::unreadMessagesChanged);
    assign(m_unreadMentionCnt, int(item->bookmark.mentionMsgIds.size()),
           &ActiveConvoController::unreadMentionCntChanged);
    assign(m_convoMeetingInProgress, convo && convo->currentCall.active,
           &ActiveConvoController::convoMeetingInProgressChanged);
    refreshGuard();
}

// With the guard switched off the values stay as they were; the notice
// bar still follows them.
void ActiveConvoController::refreshGuard()
{
    ConvoItem *item = m_current;
    if (m_guard && m_guard->guardEnabled()) {
        ZemvoConvo *convo = item ? item->getConvo() : nullptr;
        // levelOf is asked only for a real conversation. Otherwise the default level stands in,
        // whose valid flag is false, so the id and level below become 0.
        const ConvoSecurityLevel level = convo ? m_guard->levelOf(convo) : ConvoSecurityLevel();
        // Three cases: no conversation gives an empty text, a conversation without a level gives
        // the fallback, and one with a level gives its own value. ConvoItem uses the same
        // fallbacks for the list, so change them together.
        const auto text = [&](const QString &value, const char *fallback) {
            return !convo ? QString() : level.valid ? value : QString::fromLatin1(fallback);
        };
        assign(m_guardCheck, convo && convo->guard.guardCheck, &ActiveConvoController::guardCheckChanged);
        assign(m_guardWarning, convo && level.belowRequired, &ActiveConvoController::guardWarningChanged);
        assign(m_guardLevelId, level.valid ? level.id : 0, &ActiveConvoController::guardLevelIdChanged);
        assign(m_guardLevel, level.valid ? level.level : 0, &ActiveConvoController::guardLevelChanged);
        assign(m_guardLabel, text(level.label, "<invalid label>"), &ActiveConvoController::guardLabelChanged);
        assign(m_guardTextColor, text(level.textColor, "#111111"), &ActiveConvoController::guardTextColorChanged);
        assign(m_guardBgColor, text(level.bgColor, "#000000"), &ActiveConvoController::guardBgColorChanged);
    }
    // The reset belongs to the opening of a conversation only, and it runs before the setters so
    // that the notices they set apply to the newly opened one. A plain refresh skips it.
    if (m_activating)
        m_notifyMsg->reset();
    // With no conversation open the bar is told it is a room; only an existing one-to-one item
    // says otherwise.
    m_notifyMsg->setConversationIsRoom(!item || !item->isDM);
    m_notifyMsg->setGuardNotice(m_guardWarning, m_guardLabel, m_guardBgColor);
    m_notifyMsg->setBotModeratorNotice(item && item->hasBotModerator());
}

void ActiveConvoController::slotGuardConfigChanged()
{
    ZemvoConvo *convo = m_current ? m_current->getConvo() : nullptr;
    if (!m_current)
        return;
    // The forced refresh recomputes the minimum level even if the conversation is not marked for
    // it, since the configuration changed rather than the conversation. It has to precede
    // refreshGuard, which only reads the result.
    if (convo && m_guard)
        m_guard->refresh(convo, true);
    refreshGuard();
}

// With no conversation open the value is kept for the next one, silently.
void ActiveConvoController::setMainWindowActive(bool active)
{
    if (active == m_mainWindowActive)
        return;
    m_mainWindowActive = active;
    if (m_current)
        emit mainWindowActiveChanged();
}

void ActiveConvoController::setGuardCheck(bool check)
{
    ZemvoConvo *convo = m_current ? m_current->getConvo() : nullptr;
    // The comparison is with the conversation's own flag, which is the source refreshGuard reads
    // from. Both copies are written before the signal, so a slot sees them agree and the next
    // refresh does not undo the change.
    if (!convo || convo->guard.guardCheck == check)
        return;
    m_guardCheck = check;
    convo->guard.guardCheck = check;
    emit guardCheckChanged();
}

void ActiveConvoController::setBotModeratorAck(bool ack)
{
    assign(m_botModeratorAck, ack, &ActiveConvoController::botModeratorAckChanged);
}
