#include "ZemvoSwitchboardRecovery.h"

#include <utility>

ZemvoSwitchboardRecovery::ZemvoSwitchboardRecovery(std::shared_ptr<const ZemvoBackoffPolicy> backoff)
    : m_backoff(std::move(backoff))
{
}

bool ZemvoSwitchboardRecovery::takeImmediate()
{
    if (!std::exchange(m_immediate, false))
        return false;
    m_lastDelaySeconds = 0;
    return true;
}

int ZemvoSwitchboardRecovery::nextDelaySeconds()
{
    if (m_attempts < kMaxAttempts)
        ++m_attempts;
    m_lastDelaySeconds = m_backoff->recoverySeconds(int(m_attempts));
    return m_lastDelaySeconds;
}
