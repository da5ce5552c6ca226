#pragma once

#include "ZemvoBackoffPolicy.h"

#include <QtGlobal>

#include <memory>

// When the push channel tries again after a lost or failed connection: at
// once after a connection that was up is lost, else after a back-off
// that grows with each attempt (up to the third) until a logon succeeds.
class ZemvoSwitchboardRecovery
{
public:
    explicit ZemvoSwitchboardRecovery(std::shared_ptr<const ZemvoBackoffPolicy> backoff);

    // A logged-in connection was lost: the next attempt is immediate.
    void connectionLost() { m_immediate = true; }
    // A logon succeeded: the back-off starts over.
    void loggedIn() { m_attempts = 0; }
    // Whether the next attempt is immediate (it then is no longer).
    bool takeImmediate();
    // The seconds before the next attempt after a back-off, counting it.
    int nextDelaySeconds();
    // The delay of the last attempt scheduled, -1 before any.
    int lastDelaySeconds() const { return m_lastDelaySeconds; }

private:
    static constexpr quint32 kMaxAttempts = 3;

    std::shared_ptr<const ZemvoBackoffPolicy> m_backoff;
    bool m_immediate = false;
    quint32 m_attempts = 0;
    int m_lastDelaySeconds = -1;
};
