#include "ActiveConvoController.h"

#include "ConvoGuardLevels.h"
#include "ConvoItem.h"
#include "ConvoModelMgr.h"
#include "ConvoNotifyMsg.h"
#include "MessageModel.h"

#include "CoachMarkMgr.h"
#include "DashboardData.h"

#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoConvo.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoUser.h"
#include "ZemvoUserStatusRefreshMgr.h"

#include <QDebug>

using ZemvoCore::ZemvoConvo;

ActiveConvoController::ActiveConvoController(CoachMarkMgr *coachMarkMgr, QObject *parent)
    : ConvoActivator(parent)
    , m_coachMarkMgr(coachMarkMgr)
    , m_notifyMsg(new ConvoNotifyMsg(this))
{
    clearConvoProperties();
}

ActiveConvoController::~ActiveConvoController() = default;

void ActiveConvoController::setConvoModelMgr(ConvoModelMgr *manager)
{
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (manager)
        connect(manager, &ConvoModelMgr::signalItemAdded, this, &ActiveConvoController::recheckActivateConvo);
}

void ActiveConvoController::setUserStatusRefreshMgr(ZemvoUserStatusRefreshMgr *manager)
{
    m_userStatus = manager;
}

void ActiveConvoController::setAudioVideoControlMgr(ZemvoCore::ZemvoAudioVideoControlMgr *manager)
{
    m_calls = manager;
}

void ActiveConvoController::setDashboardData(DashboardData *dashboard)
{
    m_dashboard = dashboard;
}

// The window follows the steps in this order: the landing flag, the
// conversation, its reply and edit targets, then the entry's draft.
bool ActiveConvoController::activateConvo(const QString &vgroupId, bool checkIfCurrent)
{
    m_pendingVGroupId.clear();
    if (checkIfCurrent && vgroupId == vgroupID()) {
        emit anyConvoActivated();
        return !vgroupId.isEmpty();
    }
    m_activating = true;
    bool found = false;
    if (!vgroupId.isEmpty()) {
        QPointer<ConvoItem> item = m_manager ? m_manager->findByVGroupId(vgroupId) : nullptr;
        found = item && (item->isDM || item->isRoom || item->isGroup);
        if (found) {
            openItem(item, item->isDM ? CONVERSATION : SECURE_ROOM);
        } else {
            leaveCurrent(nullptr);
            clearConvoProperties();
            m_displayLanding = true;
            m_pendingVGroupId = vgroupId;
        }
        emit landingChanged();
        triggerFirstViewCoachMark();
    }
    refreshConvoProperties();
    emit currentConvoChanged();
    emit draftReplyToMsgIdChanged();
    emit draftEditToMsgIdChanged();
    emit anyConvoActivated();
    restoreDraft(vgroupId);
    m_activating = false;
    return found;
}

// Before it shows: its suspect members reported, its stored messages paged
// in, its guard level and its members' status refreshed.
void ActiveConvoController::openItem(ConvoItem *item, CONVO_TYPE type)
{
    ZemvoConvo *convo = item->getConvo();
    reportSuspectMembers(item);
    MessageModel *messages = item->getMessageModel();
    // A model with at most the row of its preview (all a sign-in caches of
    // a read conversation) asks for the first page; paging on while
    // scrolling only starts from rows that are already there.
    if (convo && (!messages || messages->rowCount() <= 1))
        convo->prepareActivation(true);
    if (convo) {
        convo->guard.guardCheck = true; // the guard's check flag
        if (m_guard)
            m_guard->refresh(convo, false);
    }
    if (m_userStatus)
        m_userStatus->checkConvoUsers(item->vgroupID());
    if (item != m_current) {
        leaveCurrent(item);
        m_current = item;
        if (m_manager) {
            m_manager->setCurrentConvo(item);
            m_manager->selectCurrentInModels(item);
        }
    }
    m_convoType = type;
    m_displayLanding = false;
    refreshConvoProperties();
    item->gotoBookmark();
    refreshCallOf(item);
}

// The conversation that is left loses the viewed mark and settles its read
// marks; next (may be null) is viewed from now on.
void ActiveConvoController::leaveCurrent(ConvoItem *next)
{
    if (!m_current) {
        if (next)
            ZemvoConvo::switchActiveConvo(nullptr, next->getConvo());
        return;
    }
    ZemvoConvo::switchActiveConvo(m_current->getConvo(), next ? next->getConvo() : nullptr);
    m_current->onDeactivated();
    m_current = nullptr;
    if (!next && m_manager)
        m_manager->selectCurrentInModels(nullptr);
}

void ActiveConvoController::reportSuspectMembers(ConvoItem *item)
{
    if (!item->getConvo())
        return;
    const QList<ZemvoCore::ZemvoUser *> suspects = ZemvoCore::getSuspectUsers(item->getConvo());
    if (!suspects.isEmpty())
        emit convoDetectSuspectUsers(suspects);
}

// A call the conversation still marks as running may have ended while the
// client was away; not asked while a call of ours runs.
void ActiveConvoController::refreshCallOf(ConvoItem *item)
{
    if (m_calls && !(m_dashboard && m_dashboard->inCall()))
        m_calls->refreshCallStatus(item->getConvo());
}

void ActiveConvoController::triggerFirstViewCoachMark()
{
    if (m_coachMarkMgr)
        m_coachMarkMgr->trigger(m_convoType == SECURE_ROOM ? QStringLiteral("roomFirstView")
                                                           : QStringLiteral("groupConvoFirstView"),
                                false);
}

void ActiveConvoController::recheckActivateConvo(QPointer<ConvoItem> item)
{
    if (item && !m_pendingVGroupId.isEmpty() && item->vgroupID() == m_pendingVGroupId)
        activateConvo(item->vgroupID(), true); // not the member: the activation clears it first
}

void ActiveConvoController::activateLandingPage()
{
    clearConvoProperties();
    if (m_current) {
        leaveCurrent(nullptr);
        emit currentConvoChanged();
    }
    m_displayLanding = true;
    emit landingChanged();
}

// The session went away: no conversation and no landing page either.
void ActiveConvoController::deactivateAllConvos()
{
    clearConvoProperties();
    if (!m_current)
        return;
    leaveCurrent(nullptr);
    emit currentConvoChanged();
}

void ActiveConvoController::markCurrentConversationReadLocally()
{
    if (m_current)
        m_current->markAllRead(false);
}

void ActiveConvoController::markReadInConvo(bool checkBookmark, bool atEnd)
{
    if (!m_current || !m_mainWindowActive || m_current->unreadCount() == 0)
        return;
    const bool shown = m_current->unreadBookmarkShown();
    const char *tag = shown ? "(unread bookmark)" : "(no bookmark)";
    if (atEnd) {
        qDebug().noquote().nospace() << "MARK READ LOCAL - READ ALL " << tag << ": At-End = true.";
        m_current->markAllRead(false);
        return;
    }
    MessageModel *messages = m_current->getMessageModel();
    if ((shown && checkBookmark) || !messages)
        return;
    int row = -1;
    messages->firstVisibleUnread(row);
    if (row == 0) {
        qDebug().noquote().nospace() << "MARK READ LOCAL - READ ALL " << tag
                                     << ": At-End = false, Last Read Index = " << row;
        m_current->markAllRead(false);
        return;
    }
    qDebug().noquote().nospace() << "MARK READ LOCAL - PENDING READ " << tag
                                 << ": At-End = false, Last Read Index = " << row << ", marking as pending read.";
    messages->markPendingReadRun();
}

void ActiveConvoController::messageUnlock(const QString &vgroupId, int timestamp, int usecs)
{
    Q_UNUSED(vgroupId) // the lock is on a bubble of the open conversation
    if (m_current)
        m_current->markReadUpTo(qint64(timestamp) * 1000000 + usecs);
}

void ActiveConvoController::updateLastUnreadBookmarkAfterGotoMsg()
{
    if (!m_current)
        return;
    m_current->bookmark.shown = true;
    m_current->updateLastVisibleUnreadIndex(true, false);
}

QString ActiveConvoController::getCurrentConvoName() const
{
    ZemvoConvo *convo = m_current ? m_current->getConvo() : nullptr;
    if (!convo)
        return QString();
    if (m_current->isRoom)
        return convo->getVGroupTag();
    if (m_current->isGroup) {
        const QString name = ZemvoCore::createConvoNameForGroup(convo);
        return name.isEmpty() ? QStringLiteral("All Members have Left") : name;
    }
    if (!convo->lastUser) {
        const QList<ZemvoCore::ZemvoUser *> members = convo->membership().memberSnapshot();
        if (members.isEmpty())
            return QString();
        convo->lastUser = members.first();
    }
    const ZemvoCore::ZemvoUser *peer = convo->lastUser;
    const QString first = peer->firstName.trimmed();
    return first.isEmpty() ? peer->userID : first + QLatin1Char(' ') + peer->lastName.trimmed();
}

QVariantMap ActiveConvoController::activeCallInfo() const
{
    return m_current ? m_current->callInfo() : QVariantMap();
}

QStringList ActiveConvoController::convoNotifyList() const
{
    ZemvoConvo *convo = m_current ? m_current->getConvo() : nullptr;
    if (!convo) {
        qDebug() << "convoNotifyList: current convo not set!";
        return QStringList();
    }
    return convo->getMentionList();
}

QString ActiveConvoController::vgroupID() const
{
    return m_current ? m_current->vgroupID() : QString();
}
