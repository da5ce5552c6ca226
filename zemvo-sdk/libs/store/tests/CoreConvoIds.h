#pragma once

// The core library's conversation ids over the session the row fixture
// opens, as the runtime hooks them up (tests without the runtime install
// it as ZemvoConvoHooks::generateVGroupID).

#include "ZemvoUser.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

namespace ConvoTest {

inline QString coreVGroupID(const QList<ZemvoCore::ZemvoUser *> &users, bool room, int &status)
{
    CFMutableArrayRef records = CFArrayCreateMutable(nullptr, users.size(), nullptr);
    for (ZemvoCore::ZemvoUser *user : users)
        CFArrayAppendValue(records, user->toUserStorage());
    int32_t coreStatus = 0;
    CFStringRef id = activeSessionGenerateVGroupID(getActiveSession(), records, room, &coreStatus);
    ZemvoUserStorageFreeArray(&records);
    status = coreStatus;
    return id ? qStringFromCFString(id, true) : QString();
}

} // namespace ConvoTest
