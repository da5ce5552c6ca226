#pragma once

#include "MessageBody.pb.h"

#include <QString>

// What the receive pipeline knows about a message it could not decrypt.
struct ZemvoDecryptionFailure
{
    int messageType = 0;
    QString appId;        // this device's app ID
    QString debugMessage; // the pipeline's failure text
    bool hasKey = false;
    quint64 keyEccid = 0;
    bool keyIsFallback = false;
};

// The visible placeholder stored in place of an undecryptable message
// (message type -1000). It is made locally and never sent.
class ZemvoDecryptionErrorContent
{
public:
    // Replaces the body by the placeholder. Refused (and logged) without a
    // vGroupID, since the placeholder could not be filed.
    static bool build(MessageBody &body, const QString &vGroupID, const ZemvoDecryptionFailure &failure);

    static QString displayText(const MessageBody_DecryptionError &error, const QString &senderDisplayName);
};
