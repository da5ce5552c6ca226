#pragma once

// Another user's device in the decode tests and benchmarks: a core session
// of its own that encodes packets for the receiver's device.

#include "SessionTestAccount.h"

#include <zemvocore/ZemvoCore.h>

#include <QByteArray>
#include <QString>

struct node;

namespace SessionTest {

struct Sender
{
    // With `rootKeys`, another device of the account they belong to.
    Sender(const QString &userName, const QString &deviceId, const QByteArray &rootKeys = QByteArray());
    ~Sender();
    Sender(const Sender &) = delete;
    Sender &operator=(const Sender &) = delete;

    // The packet of `body` (a text message) in conversation `vGroupID` for
    // the node; the core's status of the packet goes to `status` when given.
    QByteArray encode(const QString &vGroupID, const QByteArray &body, node *recipient,
                      int32_t *status = nullptr) const;

    Account account;
    ZemvoSessionRef session = nullptr;
    ZemvoDeviceKeys *keys = nullptr;
};

} // namespace SessionTest
