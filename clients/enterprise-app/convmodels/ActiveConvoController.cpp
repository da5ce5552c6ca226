#include "ActiveConvoController.h"

#include "ConvoItem.h"
#include "ConvoModelMgr.h"

#include "MessageModel.h"

#include "ZemvoConvo.h"
#include "ZemvoUser.h"

#include <QDebug>

ActiveConvoController::ActiveConvoController(QObject *parent)
    : ConvoActivator(parent)
{
}

void ActiveConvoController::setConvoModelMgr(ConvoModelMgr *manager)
{
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (manager)
        connect(manager, &ConvoModelMgr::signalItemAdded, this, &ActiveConvoController::recheckActivateConvo);
}

// With checkIfCurrent false the open conversation is activated again, so
// that the entry shows a draft that was just replaced. The window follows
// the steps in this order: the landing flag, the conversation, its reply
// and edit targets, then the entry's draft.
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
            if (item != m_current)
                makeCurrent(item);
        } else {
            makeCurrent(nullptr);
            m_pendingVGroupId = vgroupId;
        }
        m_displayLanding = !found;
        emit landingChanged();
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

void ActiveConvoController::recheckActivateConvo(QPointer<ConvoItem> item)
{
    if (item && !m_pendingVGroupId.isEmpty() && item->vgroupID() == m_pendingVGroupId)
        activateConvo(item->vgroupID(), true); // not the member: the activation clears it first
}

void ActiveConvoController::activateLandingPage()
{
    if (m_current) {
        makeCurrent(nullptr);
        emit currentConvoChanged();
        refreshConvoProperties();
    }
    m_displayLanding = true;
    emit landingChanged();
}

// The session went away: no conversation and no landing page either.
void ActiveConvoController::deactivateAllConvos()
{
    if (!m_current)
        return;
    makeCurrent(nullptr);
    emit currentConvoChanged();
    refreshConvoProperties();
}

// The item that is left runs its deactivation (its read marks settle);
// the new one is made current in every list and its stored messages are
// paged in when none are cached yet.
void ActiveConvoController::makeCurrent(ConvoItem *item)
{
    if (m_current)
        m_current->onDeactivated();
    m_current = item;
    if (m_manager) {
        if (item)
            m_manager->setCurrentConvo(item);
        m_manager->selectCurrentInModels(item);
    }
    if (item && item->getConvo())
        item->getConvo()->prefetchForRow(0);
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
    ZemvoCore::ZemvoConvo *convo = m_current ? m_current->getConvo() : nullptr;
    if (!convo)
        return QString();
    if (m_current->isRoom)
        return convo->getVGroupTag();
    if (m_current->isGroup) {
        const QString name = ZemvoCore::createConvoNameForGroup(convo);
        return name.isEmpty() ? QStringLiteral("All Members have Left") : name;
    }
    if (!convo->lastUser) {
        const QList<ZemvoCore::ZemvoUser *> members = convo->memberSnapshot();
        if (members.isEmpty())
            return QString();
        convo->lastUser = members.first();
    }
    const ZemvoCore::ZemvoUser *peer = convo->lastUser;
    const QString first = peer->firstName.trimmed();
    return first.isEmpty() ? peer->userID : first + QLatin1Char(' ') + peer->lastName.trimmed();
}

void ActiveConvoController::refreshConvoProperties()
{
    emit convoPropertiesChanged();
}

void ActiveConvoController::setMainWindowActive(bool active)
{
    if (active == m_mainWindowActive)
        return;
    m_mainWindowActive = active;
    emit mainWindowActiveChanged();
}

QString ActiveConvoController::vgroupID() const
{
    return m_current ? m_current->vgroupID() : QString();
}

QString ActiveConvoController::convoTitle() const
{
    return m_current ? m_current->title : QString();
}

QString ActiveConvoController::convoPurpose() const
{
    return m_current ? m_current->description : QString();
}

bool ActiveConvoController::isSecureRoom() const
{
    return m_current && m_current->isRoom;
}

bool ActiveConvoController::isGroupConvo() const
{
    return m_current && m_current->isGroup;
}

bool ActiveConvoController::isConvoOneToOne() const
{
    return m_current && m_current->isDM;
}

int ActiveConvoController::convoTTL() const
{
    return m_current ? m_current->ttl : 0;
}

int ActiveConvoController::convoBOR() const
{
    return m_current ? m_current->bor : 0;
}

QString ActiveConvoController::convoState() const
{
    if (!m_current)
        return QString();
    return m_current->isStateSynced || m_current->isDM ? QStringLiteral("synced") : QStringLiteral("notsynced");
}
