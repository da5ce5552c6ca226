#include "ZemvoDeviceMan.h"

namespace ZemvoCore {

ZemvoDeviceMan &ZemvoDeviceMan::instance()
{
    static ZemvoDeviceMan manager;
    return manager;
}

void ZemvoDeviceMan::clear()
{
    QMutexLocker lock(&m_mutex);
    m_info = ZemvoAccountInfo();
    m_infoLoaded = false;
}

void ZemvoDeviceMan::setInfo(const ZemvoAccountInfo &info)
{
    QMutexLocker lock(&m_mutex);
    m_info = info;
}

ZemvoAccountInfo ZemvoDeviceMan::info() const
{
    QMutexLocker lock(&m_mutex);
    return m_info;
}

bool ZemvoDeviceMan::infoLoaded() const
{
    QMutexLocker lock(&m_mutex);
    return m_infoLoaded;
}

void ZemvoDeviceMan::setInfoLoaded(bool loaded)
{
    QMutexLocker lock(&m_mutex);
    m_infoLoaded = loaded;
}

int ZemvoDeviceMan::lastStatus() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastStatus;
}

void ZemvoDeviceMan::setLastStatus(int status)
{
    QMutexLocker lock(&m_mutex);
    m_lastStatus = status;
}

} // namespace ZemvoCore
