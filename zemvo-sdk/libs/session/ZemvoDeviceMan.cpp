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

QList<ZemvoAccountInfo::DeviceEntry> ZemvoDeviceMan::listedDevices() const
{
    QMutexLocker lock(&m_mutex);
    QList<ZemvoAccountInfo::DeviceEntry> listed;
    for (const ZemvoAccountInfo::DeviceEntry &device : m_info.devices)
        if (!device.deviceFlag)
            listed.append(device);
    return listed;
}

std::optional<ZemvoAccountInfo::DeviceEntry> ZemvoDeviceMan::findDevice(const QString &appId) const
{
    QMutexLocker lock(&m_mutex);
    for (const ZemvoAccountInfo::DeviceEntry &device : m_info.devices)
        if (device.appId == appId)
            return device;
    return std::nullopt;
}

QString ZemvoDeviceMan::currentDeviceId(const QString &currentAppId) const
{
    const std::optional<ZemvoAccountInfo::DeviceEntry> device = findDevice(currentAppId);
    return device && !currentAppId.isEmpty() ? device->deviceId : QString();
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

std::array<std::optional<ZemvoAccountInfo::IdEntry>, 3> &ZemvoDeviceMan::slotsOf(int type)
{
    return type == 1 ? m_info.kind1Ids : m_info.kind2Ids;
}

std::optional<ZemvoAccountInfo::IdEntry> ZemvoDeviceMan::findExternalId(int type, const QString &id, bool remove)
{
    QMutexLocker lock(&m_mutex);
    for (auto &slot : slotsOf(type)) {
        if (!slot || slot->text != id)
            continue;
        if (remove) {
            slot.reset();
            return std::nullopt;
        }
        return slot;
    }
    return std::nullopt;
}

void ZemvoDeviceMan::addExternalId(int type, const QString &id)
{
    QMutexLocker lock(&m_mutex);
    ZemvoAccountCalls::placeId(slotsOf(type), ZemvoAccountInfo::IdEntry{id, type == 1 ? 1 : 2, false});
}

bool ZemvoDeviceMan::setExternalIdVerified(int type, const QString &id)
{
    QMutexLocker lock(&m_mutex);
    for (auto &slot : slotsOf(type)) {
        if (slot && slot->text == id) {
            slot->flag = true;
            return true;
        }
    }
    return false;
}

} // namespace ZemvoCore
