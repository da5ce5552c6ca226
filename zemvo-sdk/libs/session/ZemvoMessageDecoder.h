#pragma once

#include "ZemvoMessageBodies.h"

#include <QByteArray>
#include <QString>

struct ZemvoContextDecode;
struct ZemvoOutboxRecord;

namespace ZemvoCore {

class ZemvoDecodeAhead;
class ZemvoInbox;
class ZemvoKeyPair;
class ZemvoMessage;
class ZemvoOutbox;

// Opening a received message: the core library's decode context checks the
// packet against the sender's device, the ephemeral key pair the packet
// names unlocks the payload, the plain payload is applied to the message
// (or the message becomes a decryption-error placeholder), the users it is
// addressed to are checked (ZemvoMessageTargets), and a message the
// signed-in user sent from another device gets its companion outbox.
//
// Results are {status, 0, code}; success is {1, 0, 0}. Codes: 1 opening the
// decode context failed, 2 no key id, 3 invalid key id, 4 key not found,
// 5 unlock failed, 6 converting the outbox failed, 7 unlocked before,
// 9 invalid payload, 10 no vGroupID, 11 a target (or the sender) does not
// belong to the conversation, 12 a target without user name, 13 more than
// one target of a one-to-one message, 14 no target, 35 forged sender.
//
// Threads: the download job and the commit worker call these on their own
// threads, one message per thread at a time; the core library locks its own
// table of decode contexts, so opens and closes on several threads need no
// lock of ours.
class ZemvoMessageDecoder
{
public:
    // unlock, then the companion outbox of a message sent by this user's
    // other device. A message that is not an inbox gives {-1, 0, 1}. Given
    // `consumed`, the key pair is handed over as finishDecode does.
    static ZemvoMessageResult decodeBody(ZemvoMessage *message, const QByteArray &payload,
                                         QList<ZemvoKeyPair *> *consumed = nullptr);
    // Opens the decode context, finds and consumes the key pair the packet
    // names and unlocks with it; a success marks the message unlocked and
    // saves it. A second call returns {unlockStatus, 0, 7}.
    static ZemvoMessageResult unlock(ZemvoInbox *message, const QByteArray &payload);
    // The same two steps for a message opened ahead on another thread
    // (ZemvoDecodeAhead), finished on the message's own thread. Given
    // `consumed`, the pair the unlock used is handed over there (the caller
    // owns it and consumes it with its save) instead of consumed now.
    static ZemvoMessageResult finishDecode(ZemvoInbox *message, ZemvoDecodeAhead &ahead,
                                           QList<ZemvoKeyPair *> *consumed = nullptr);
    static ZemvoMessageResult finishUnlock(ZemvoInbox *message, ZemvoDecodeAhead &ahead,
                                           QList<ZemvoKeyPair *> *consumed = nullptr);
    // The payload unlocked with the pair (null: the message's stored body
    // key) unless `result` already failed; a failure turns the message into
    // a decryption-error placeholder when it can. Then the target and sender
    // checks.
    static ZemvoMessageResult unlockWithKey(ZemvoInbox *message, ZemvoKeyPair *key, ZemvoMessageResult result);
    // The core decode context of the message, checked against its sender's
    // device (a room's stored member key first, the user's own key second).
    // Returns the status and writes it to `status`.
    static int openDecodeContext(ZemvoMessage *message, int &status, bool inbox, const QByteArray &payload);
    static int closeDecodeContext(const QString &msgID, int &status);
    // The outbox of an unlocked message this user sent from another device,
    // carrying the message's body and server id; null on error. The caller
    // owns it (deferred delete).
    static ZemvoOutbox *convertToOutbox(ZemvoInbox *message, int &status);
    // An outbox row of a core outbox record in the given state (the caller
    // frees the record).
    static ZemvoOutbox *outboxFromCoreOutbox(int state, const ZemvoOutboxRecord *record, qint64 serverMSN);

private:
    // The unlocked record (or the failure) applied to the message, then the
    // target and sender checks.
    static ZemvoMessageResult applyUnlocked(ZemvoInbox *message, const ZemvoKeyPair *key, ZemvoMessageResult result,
                                            const ZemvoContextDecode *record);
};

} // namespace ZemvoCore
