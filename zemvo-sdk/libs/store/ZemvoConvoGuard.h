#pragma once

#include "ZemvoSecurityLevel.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <optional>

namespace ZemvoCore {

class ZemvoConvo;
class ZemvoGuardMgr;
class ZemvoUser;

// A conversation's part of the security-level guard, built and destroyed
// with it: its minimum level (the lowest of its members' and the self
// user's) and whether the lower-level notice is due. The minimum is
// recomputed on demand only; its pointer is read and written under the
// guard manager's lock.
class ZemvoConvoGuard : public QObject
{
    Q_OBJECT

public:
    explicit ZemvoConvoGuard(ZemvoConvo *convo);
    ~ZemvoConvoGuard() override;

    ZemvoConvo *convo() const { return m_convo; }

    // Recomputes the minimum when due or forced; true when its level
    // number changed. A null manager means the installed one.
    bool refresh(bool force, ZemvoGuardMgr *manager = nullptr);
    // The minimum is lower than the self user's level.
    bool isBelowSelfLevel(ZemvoGuardMgr *manager = nullptr) const;
    // The minimum's values; none before a refresh found one.
    std::optional<ZemvoSecurityLevel::Values> minimumValues(ZemvoGuardMgr *manager = nullptr) const;

    // The lower-level notice is due: set by refresh and on activation,
    // cleared by the window.
    std::atomic<bool> guardCheck{false};
    std::atomic<bool> needsRefresh{true};

private:
    QPointer<ZemvoSecurityLevel> lowestLevel(ZemvoGuardMgr *manager, const QList<ZemvoUser *> &members) const;

    ZemvoConvo *m_convo;
    QPointer<ZemvoSecurityLevel> m_minimumLevel;
};

} // namespace ZemvoCore
