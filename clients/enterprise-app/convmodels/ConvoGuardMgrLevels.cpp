/*
 * Answers the conversation models' guard questions by combining the guard manager with the guard
 * each conversation carries. The manager is held weakly, so every call checks that it still
 * exists; once it is gone the guard reads as disabled.
 */
#include "ConvoGuardMgrLevels.h"

#include "ZemvoConvo.h"
#include "ZemvoGuardMgr.h"

using namespace ZemvoCore;

ConvoGuardMgrLevels::ConvoGuardMgrLevels(ZemvoGuardMgr *manager)
    : m_manager(manager)
{
}

bool ConvoGuardMgrLevels::guardEnabled() const
{
    return m_manager && m_manager->guardEnabled();
}

void ConvoGuardMgrLevels::refresh(ZemvoConvo *convo, bool force)
{
    if (m_manager && convo)
        convo->guard.refresh(force, m_manager);
}

ConvoSecurityLevel ConvoGuardMgrLevels::levelOf(ZemvoConvo *convo) const
{
    ConvoSecurityLevel shown;
    if (!m_manager || !convo)
        return shown;
    // Without minimum values the default level is returned, with valid still false.
    const auto values = convo->guard.minimumValues(m_manager);
    if (!values)
        return shown;
    shown.valid = true;
    shown.id = values->id;
    shown.level = values->level;
    shown.label = values->label;
    shown.textColor = values->textColor;
    shown.bgColor = values->bgColor;
    shown.belowRequired = convo->guard.isBelowSelfLevel(m_manager);
    return shown;
}
