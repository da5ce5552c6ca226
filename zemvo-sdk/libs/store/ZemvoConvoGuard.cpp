#include "ZemvoConvoGuard.h"

#include "ZemvoConvo.h"
#include "ZemvoGuardMgr.h"
#include "ZemvoLogger.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"

namespace ZemvoCore {

namespace {

ZemvoGuardMgr *managerOr(ZemvoGuardMgr *manager)
{
    return manager ? manager : ZemvoGuardMgr::installed();
}

} // namespace

ZemvoConvoGuard::ZemvoConvoGuard(ZemvoConvo *convo)
    : QObject(nullptr)
    , m_convo(convo)
{
}

ZemvoConvoGuard::~ZemvoConvoGuard() = default;

bool ZemvoConvoGuard::refresh(bool force, ZemvoGuardMgr *manager)
{
    manager = managerOr(manager);
    if (!manager || !manager->guardEnabled())
        return false;
    if (!needsRefresh && !force)
        return false;
    // Copied before the manager's lock: member locks are never taken
    // inside it.
    const QList<ZemvoUser *> members = m_convo ? m_convo->membership().memberSnapshot() : QList<ZemvoUser *>();
    bool changed = false;
    QString label;
    {
        ZemvoGuardMgr::Locker hold(manager);
        const QPointer<ZemvoSecurityLevel> minimum = lowestLevel(manager, members);
        // The same number keeps the stored level, even another object.
        if (minimum && !(m_minimumLevel && m_minimumLevel->level() == minimum->level())) {
            m_minimumLevel = minimum;
            label = minimum->label();
            changed = true;
        }
    }
    if (changed) {
        qCInfo(lcStore).noquote() << QStringLiteral("CONVO GUARD REFRESH: Convo = ")
                                             + ZemvoLogger::redacted(m_convo ? m_convo->getVGroupTag() : QString())
                                             + QStringLiteral(", Minimum Security Level = ") + label;
        if (isBelowSelfLevel(manager))
            guardCheck = true;
    }
    needsRefresh = false;
    return changed;
}

// Under the manager's lock. The first of equal levels stays; the self
// user's level closes the walk.
QPointer<ZemvoSecurityLevel> ZemvoConvoGuard::lowestLevel(ZemvoGuardMgr *manager,
                                                         const QList<ZemvoUser *> &members) const
{
    QPointer<ZemvoSecurityLevel> minimum;
    for (ZemvoUser *member : members) {
        const QPointer<ZemvoSecurityLevel> level = manager->getLevel(member->getSecurityLevelId());
        if (level && (!minimum || level->level() < minimum->level()))
            minimum = level;
    }
    const QPointer<ZemvoSecurityLevel> reference = manager->referenceLevel();
    if (reference && (!minimum || reference->level() < minimum->level()))
        minimum = reference;
    return minimum;
}

bool ZemvoConvoGuard::isBelowSelfLevel(ZemvoGuardMgr *manager) const
{
    manager = managerOr(manager);
    if (!manager || !manager->guardEnabled())
        return false;
    ZemvoGuardMgr::Locker hold(manager);
    const QPointer<ZemvoSecurityLevel> reference = manager->referenceLevel();
    return reference && m_minimumLevel && m_minimumLevel->level() < reference->level();
}

std::optional<ZemvoSecurityLevel::Values> ZemvoConvoGuard::minimumValues(ZemvoGuardMgr *manager) const
{
    manager = managerOr(manager);
    if (!manager)
        return std::nullopt;
    ZemvoGuardMgr::Locker hold(manager);
    return manager->valuesOf(m_minimumLevel);
}

} // namespace ZemvoCore
