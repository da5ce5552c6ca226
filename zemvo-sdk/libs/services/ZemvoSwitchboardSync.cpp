#include "ZemvoSwitchboardSync.h"

void ZemvoSwitchboardSync::loggedIn(qint64 accountMsn)
{
    m_downloads = 0;
    m_lastServerMsn = accountMsn;
}

bool ZemvoSwitchboardSync::takeServerMsn(qint64 msn)
{
    ++m_flowControlSeq;
    if (msn <= m_lastServerMsn)
        return false;
    m_lastServerMsn = msn;
    return true;
}

void ZemvoSwitchboardSync::finish()
{
    if (m_downloads == 0)
        m_downloads = 1;
}
