#pragma once

#include "ZemvoBackoffPolicy.h"
#include "ZemvoSwitchboardTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QObject;
namespace ZemvoCore {
class ZemvoInbox;
class ZemvoUser;
}

// What the push channel reaches outside its own library, and its waits.
// defaults() wires the process's services; tests replace entries and
// shorten the waits (nothing sleeps for a real interval). The signed-in
// account row is not an entry: the channel reads the store's installed
// message environment.
struct ZemvoSwitchboardLinks {
    // Whether the sender needs a validation before its messages are
    // committed (unknown app, or a changed room signing key).
    std::function<bool(ZemvoCore::ZemvoInbox *inbox, bool *keyChanged)> senderNeedsValidation;
    // Queues a sender validation (unset: a ZemvoUserValidateUpdate through
    // the task worker); its result comes back to the worker's
    // slotValidationComplete. False when none could be queued.
    std::function<bool(ZemvoCore::ZemvoUser *sender, int retry, bool keyChanged, int delayMs, qint64 loginTimeMs)>
        requestValidation;
    bool mockMode = false;

    // The recovery and validation retry delays.
    std::shared_ptr<const ZemvoBackoffPolicy> backoff = std::make_shared<ZemvoBackoffPolicy>();
    int connectWaitMs = 5000;
    int loginWaitMs = 10000;
    int heartbeatMs = 15000;
    int resumeDelayMs = 2000;
    // Milliseconds per second of a recovery back-off.
    int backoffUnitMs = 1000;
    quint16 mockPort = 22222;

    static ZemvoSwitchboardLinks defaults();
};
