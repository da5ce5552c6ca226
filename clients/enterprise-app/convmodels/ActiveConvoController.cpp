#include "ActiveConvoController.h"

#include "ConvoItem.h"
#include "ConvoModelMgr.h"

#include "ZemvoConvo.h"

ActiveConvoController::ActiveConvoController(QObject *parent)
    : ConvoActivator(parent)
{
}

void ActiveConvoController::setConvoModelMgr(ConvoModelMgr *manager)
{
    m_manager = manager;
}

bool ActiveConvoController::activateConvo(const QString &vgroupId, bool scrollToBookmark)
{
    Q_UNUSED(scrollToBookmark);
    QPointer<ConvoItem> item = m_manager && !vgroupId.isEmpty() ? m_manager->findByVGroupId(vgroupId) : nullptr;
    if (!item)
        return false;
    if (item != m_current)
        makeCurrent(item);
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
