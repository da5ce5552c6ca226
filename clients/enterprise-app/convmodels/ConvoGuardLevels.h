#pragma once

#include <QString>

namespace ZemvoCore {
class ZemvoConvo;
}

// A conversation's security level as the window shows it.
struct ConvoSecurityLevel
{
    bool valid = false; // the conversation has a level
    int id = 0;
    int level = 0;
    QString label;
    QString textColor;
    QString bgColor;
    // Lower than the level the network requires for sensitive content.
    bool belowRequired = false;
};

// What the active conversation asks of the security-level guard: whether
// levels are in force for the network, the recomputation of a
// conversation's minimum level, and that level. Conversation control
// implements it; without one the guard counts as switched off.
class ConvoGuardLevels
{
public:
    virtual ~ConvoGuardLevels() = default;
    virtual bool guardEnabled() const = 0;
    // force: recompute even when the conversation is not marked for it.
    virtual void refresh(ZemvoCore::ZemvoConvo *convo, bool force) = 0;
    virtual ConvoSecurityLevel levelOf(ZemvoCore::ZemvoConvo *convo) const = 0;
};
