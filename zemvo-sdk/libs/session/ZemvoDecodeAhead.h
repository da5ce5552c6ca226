#pragma once

#include "ZemvoMessageBodies.h"
#include "ZemvoSession.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct ZemvoAppStorage;
struct ZemvoContextDecode;
struct ZemvoInboxMetaStorage;
struct ZemvoUserStorage;

namespace ZemvoCore {

class ZemvoKeyPair;
class ZemvoMessage;

// The costly part of opening one received message (the sender's chain and
// packet signature, the key id, the unlock's key agreement) kept apart from
// the message, so that it can run on any thread: made on the message's own
// thread, which copies everything the core library needs; opened on any
// thread; then applied back to the message on its own thread
// (ZemvoMessageDecoder::finishUnlock). The decode context stays open for the
// message, as a decode on one thread leaves it.
class ZemvoDecodeAhead
{
public:
    // The pairs stored under a key id, oldest first, owned by the caller; no
    // value when the look-up does not know the id and the store must be
    // asked on the message's thread (finishOnOwnThread).
    using KeyLookup = std::function<std::optional<QList<ZemvoKeyPair *>>(int keyId)>;

    // `inbox` false opens without a sender (an outbox's own packet).
    ZemvoDecodeAhead(ZemvoMessage *message, const QByteArray &payload, bool inbox = true);
    ~ZemvoDecodeAhead();
    ZemvoDecodeAhead(const ZemvoDecodeAhead &) = delete;
    ZemvoDecodeAhead &operator=(const ZemvoDecodeAhead &) = delete;

    // Any thread, once: opens the decode context, reads the key id, finds
    // the pair and unlocks with it.
    void open(const KeyLookup &lookup);
    // The message's thread, after open(): a pair the look-up did not know is
    // read from the store, and the unlock done with it.
    void finishOnOwnThread();
    // Only the decode context, as open() begins; its status.
    int openContext();

    // The store's pairs under a key id (always a value).
    static std::optional<QList<ZemvoKeyPair *>> storedPairs(int keyId);
    // Unlocks an open context with the pair (null or no private key: the
    // message's stored body key) unless `result` failed already; the
    // core's record, or null with `result` failed.
    static const ZemvoContextDecode *unlockContext(ZemvoSessionRef session, const QString &msgID,
                                                   const ZemvoKeyPair *key, ZemvoMessageResult &result);

    ZemvoMessageResult result() const { return m_result; }
    qint64 keyId() const { return m_keyId; }
    const ZemvoContextDecode *record() const { return m_record; }
    // The pair the unlock used (or tried); the caller owns it.
    ZemvoKeyPair *takeKey();

private:
    void takeFirstPair(QList<ZemvoKeyPair *> pairs);
    void unlock();

    ZemvoSession::Ptr m_session;
    QString m_msgID;
    QByteArray m_payload;
    bool m_inbox = true;
    bool m_senderKnown = false;
    bool m_haveBodyKey = false;
    ZemvoInboxMetaStorage *m_meta = nullptr;
    ZemvoUserStorage *m_user = nullptr;
    ZemvoAppStorage *m_app = nullptr;
    QList<QByteArray> m_signingKeys;

    ZemvoMessageResult m_result;
    qint64 m_keyId = 0;
    bool m_keyDeferred = false;
    ZemvoKeyPair *m_key = nullptr;
    const ZemvoContextDecode *m_record = nullptr;
};

} // namespace ZemvoCore
