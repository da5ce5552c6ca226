#pragma once

#include "ZemvoAccountCalls.h"

#include <QMutex>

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

    bool infoLoaded() const;
    void setInfoLoaded(bool loaded);
    int lastStatus() const;
    void setLastStatus(int status);

private:
    mutable QMutex m_mutex;
    ZemvoAccountInfo m_info;
    bool m_infoLoaded = false;
    int m_lastStatus = 1;
};

} // namespace ZemvoCore
