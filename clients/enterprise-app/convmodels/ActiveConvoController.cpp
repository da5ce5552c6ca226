#include "ActiveConvoController.h"

#include "ConvoItem.h"
#include "ConvoModelMgr.h"

#include "MessageModel.h"

#include "ZemvoConvo.h"

#include <QDebug>

ActiveConvoController::ActiveConvoController(QObject *parent)
    : ConvoActivator(parent)
{
}

void ActiveConvoController::setConvoModelMgr(ConvoModelMgr *manager)
{
    m_manager = manager;
}

// With checkIfCurrent false the open conversation is activated again, so
// that the entry shows a draft that was just replaced.
bool ActiveConvoController::activateConvo(const QString &vgroupId, bool checkIfCurrent)
{
    QPointer<ConvoItem> item = m_manager && !vgroupId.isEmpty() ? m_manager->findByVGroupId(vgroupId) : nullptr;
    if (!item)
        return false;
    if (item != m_current || !checkIfCurrent) {
        m_activating = true;
        if (item != m_current)
            makeCurrent(item);
        emit draftReplyToMsgIdChanged();
        emit draftEditToMsgIdChanged();
        restoreDraft();
        m_activating = false;
    }
    return true;
}

void ActiveConvoController::activateLandingPage()
{
    if (m_current)
        makeCurrent(nullptr);
}

void ActiveConvoController::deactivateAllConvos()
{
    activateLandingPage();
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
    emit currentConvoChanged();
    emit convoPropertiesChanged();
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

bool ActiveConvoController::displayLanding() const
{
    return m_current.isNull();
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
