#pragma once

#include "ZemvoAccountCalls.h"

#include <QMutex>

#include <optional>

namespace ZemvoCore {

// The account's devices and linked ids as the last account-information
// request read them, with the core status of the last call made through it.
// Written by requests on the task thread and read by the user interface, so
// every access goes through the lock and readers get copies.
class ZemvoDeviceMan
{
public:
    static ZemvoDeviceMan &instance();

    // Empties the device list and id slots and clears the loaded flag.
    void clear();
    void setInfo(const ZemvoAccountInfo &info);
    ZemvoAccountInfo info() const;
    // The devices shown to the user: those without the flag, in order.
    QList<ZemvoAccountInfo::DeviceEntry> listedDevices() const;
    // The first device with that application id.
    std::optional<ZemvoAccountInfo::DeviceEntry> findDevice(const QString &appId) const;
    // The device id of this installation's entry (the application id of
    // the active session, given by the caller); empty when none matches.
    QString currentDeviceId(const QString &currentAppId) const;

    bool infoLoaded() const;
    void setInfoLoaded(bool loaded);
    int lastStatus() const;
    void setLastStatus(int status);

    // Linked ids: type 1 is an e-mail address, any other type a phone
    // number. The entry of that text, if any; with remove it is deleted
    // and nothing returned.
    std::optional<ZemvoAccountInfo::IdEntry> findExternalId(int type, const QString &id, bool remove);
    // A new, unverified link takes the first free slot of its type (an
    // entry of the same text is replaced); with all three taken it is not
    // kept.
    void addExternalId(int type, const QString &id);
    // Marks the stored link verified; false when none is stored.
    bool setExternalIdVerified(int type, const QString &id);

private:
    std::array<std::optional<ZemvoAccountInfo::IdEntry>, 3> &slotsOf(int type);

    mutable QMutex m_mutex;
    ZemvoAccountInfo m_info;
    bool m_infoLoaded = false;
    int m_lastStatus = 1;
};

} // namespace ZemvoCore
