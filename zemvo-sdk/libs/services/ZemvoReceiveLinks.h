#pragma once

#include "ZemvoMessageBodies.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QObject;
class ZemvoRequestContext;

namespace ZemvoCore {
class ZemvoMessage;
class ZemvoUser;
} // namespace ZemvoCore

// What the receive workers need of the layers that decode messages and
// validate users, which sit beside this library. The runtime installs them
// once before the first login; tests install their own. An unset entry is a
// provider that is not built: decoding then fails (code 5) and the message
// is dropped, a validation names no sender. Results are {status, API
// status, code}; success is {1, 0, 0}.
struct ZemvoReceiveLinks
{
    // Opens, unlocks and applies the payload to the message (and closes what
    // the decoding opened on failure).
    std::function<ZemvoCore::ZemvoMessageResult(ZemvoCore::ZemvoMessage *message, const QByteArray &payload)> decodeBody;
    // The validated sender of a finished sender validation (its first user).
    std::function<ZemvoCore::ZemvoUser *(ZemvoRequestContext *validation)> validatedSender;
    // A validation of the given senders (showSelf and forceSigningKeys set),
    // not yet handed to the task worker, whose completion calls `completed`
    // on the receiver's thread; null when none can be made.
    std::function<ZemvoRequestContext *(const QList<ZemvoCore::ZemvoUser *> &senders, QObject *receiver,
                                        std::function<void(ZemvoRequestContext *)> completed)>
        makeSenderValidation;
    // Asks the key-pair factory for new key pairs.
    std::function<void(int count)> replenishKeyPairs;

    static ZemvoReceiveLinks &instance();
    // The program's providers: the session library's message decoder, the
    // user validation of the network library (the same request the push
    // channel validates its senders with) and the key-pair factory.
    static ZemvoReceiveLinks defaults();
};
