#pragma once

#include "ConvoGuardLevels.h"

#include <QPointer>

namespace ZemvoCore {
class ZemvoGuardMgr;
}

// The security-level guard of the running program: the network's guard
// manager and each conversation's own guard, as the conversation models
// read them.
class ConvoGuardMgrLevels : public ConvoGuardLevels
{
public:
    explicit ConvoGuardMgrLevels(ZemvoCore::ZemvoGuardMgr *manager);

    bool guardEnabled() const override;
    void refresh(ZemvoCore::ZemvoConvo *convo, bool force) override;
    ConvoSecurityLevel levelOf(ZemvoCore::ZemvoConvo *convo) const override;

private:
    QPointer<ZemvoCore::ZemvoGuardMgr> m_manager;
};
