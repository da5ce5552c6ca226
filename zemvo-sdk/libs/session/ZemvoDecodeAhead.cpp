/*
 * Decodes one message in steps that can be split between two places. The constructor copies what
 * is needed out of the message, so the later steps work from members alone. open() then opens the
 * decode context, reads the key id, asks the given lookup for the key pair and unlocks. If the
 * lookup cannot answer, the work is parked until finishOnOwnThread() fetches the pair and unlocks.
 * A failure is kept in m_result, and the unlock step does nothing once one is there.
 */
#include "ZemvoDecodeAhead.h"

#include "ZemvoAccount.h"
#include "ZemvoApp.h"
#include "ZemvoConvo.h"
#include "ZemvoHeldValues.h"
#include "ZemvoKeyPair.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoSessionLog.h"
#include "ZemvoUser.h"
#include "ZemvoValueBridge.h"

#include <limits>

namespace ZemvoCore {

namespace {

// Each code names the step at which decoding stopped and is stored in the failure next to the
// status.
constexpr int codeOpenFailed = 1;
constexpr int codeNoKeyId = 2;
constexpr int codeInvalidKeyId = 3;
constexpr int codeKeyNotFound = 4;
constexpr int codeUnlockFailed = 5;
constexpr int codeInvalidPayload = 9;

// The convo a message belongs to: its own, else the listed one of its
// vGroupID.
ZemvoConvo *convoOf(ZemvoMessage *message)
{
    if (ZemvoConvo *convo = message->getConvo())
        return convo;
    return message->vGroupID.isEmpty() ? nullptr : getConvoWithVGroupID(message->vGroupID);
}

// The storage returned belongs to the caller; ZemvoDecodeAhead keeps it in m_meta and frees it in
// its destructor.
ZemvoInboxMetaStorage *makeInboxMeta(const ZemvoMessage *m, ZemvoContextRef context)
{
    ZemvoHeldValues held;
    ZemvoInboxMetaStorage *meta = nullptr;
    initZemvoInboxMetaStorage(held(cfStringFromQString(QStringLiteral("not-used"))), held(cfStringFromQString(m->msgID)),
                              held(cfStringFromQString(m->vGroupID)), held(numberFromLong(m->timestamp)),
                              held(numberFromLong(m->usec)), held(cfStringFromQString(msgTypeToString(m->type))),
                              nullptr, held(cfStringFromQString(m->senderUserID)),
                              held(cfStringFromQString(m->senderAppID)), nullptr, nullptr, context, nullptr,
                              held(cfDataFromByteArray(m->bodyKey)), held(numberFromLong(m->readTimestamp)), &meta);
    return meta;
}

// The signing keys to try for the sender: in a room the member key stored
// for it first, then its own key when that differs or the room has none.
// Other conversations use the key of the user record (no key given).
QList<QByteArray> senderSigningKeys(ZemvoMessage *message, ZemvoUser *sender)
{
    ZemvoConvo *convo = convoOf(message);
    // The single empty entry means "one attempt, no key given": openContext() turns an empty key
    // into a null pointer.
    if (!convo || convo->convoType != ZemvoConvo::Room)
        return {QByteArray()};
    QList<QByteArray> keys;
    const auto entry = convo->getMemberSigningKeyEntry(sender);
    if (entry)
        keys.append(entry->signingKey);
    // With stored key A and user key B the list is A, B; when both are A it is just A; without a
    // stored entry it is just B.
    if (!entry || entry->signingKey != sender->signingKey())
        keys.append(sender->signingKey());
    return keys;
}

} // namespace

ZemvoDecodeAhead::ZemvoDecodeAhead(ZemvoMessage *message, const QByteArray &payload, bool inbox)
    : m_session(ZemvoSession::activeSession())
    , m_msgID(message->msgID)
    , m_payload(payload)
    , m_inbox(inbox)
    , m_haveBodyKey(!message->bodyKey.isEmpty())
{
    ZemvoUser *sender = inbox ? message->getSenderUser() : nullptr;
    ZemvoApp *device = inbox && sender ? message->getSenderApp() : nullptr;
    // An inbox message needs both the sending user and the sending app; for any other message no
    // sender is required.
    m_senderKnown = !inbox || (sender && device);
    // Leaving here keeps the core storages unbuilt. openContext() tests the same two conditions
    // before it would use them.
    if (payload.isEmpty() || !m_senderKnown)
        return;
    ZemvoSessionRef handle = sessionHandle(m_session);
    int32_t contextStatus = 0;
    ZemvoContextRef context = handle ? activeSessionGetActiveContext(handle, &contextStatus) : nullptr;
    m_meta = makeInboxMeta(message, context);
    m_user = sender ? sender->toUserStorage() : nullptr;
    m_app = device ? makeCoreApp(device, context) : nullptr;
    // Without a sender the list still gets one empty key, so that the loop in openContext() runs
    // once.
    m_signingKeys = sender ? senderSigningKeys(message, sender) : QList<QByteArray>{QByteArray()};
}

ZemvoDecodeAhead::~ZemvoDecodeAhead()
{
    freeInboxMetaStorage(&m_meta);
    freeZemvoAppStorage(&m_app);
    ZemvoUserStorageFree(&m_user);
    // Still owned here unless takeKey() has handed it out, in which case m_key is null.
    delete m_key;
}

// Returns 1 on success, -1 when no attempt was made, and otherwise the status of the last key
// tried.
int ZemvoDecodeAhead::openContext()
{
    int status = -1;
    if (m_payload.isEmpty())
        return status;
    if (!m_senderKnown) {
        qCDebug(lcSession) << "activeSessionOpenDecodeCtx() : invalid sender user for inbox.";
        return status;
    }
    ZemvoHeldValues held;
    CFDataRef packet = held(cfDataFromByteArray(m_payload));
    for (const QByteArray &key : std::as_const(m_signingKeys)) {
        status = activeSessionOpenDecodeCtx(sessionHandle(m_session), m_meta, m_user, m_app, packet,
                                            key.isEmpty() ? nullptr : held(cfDataFromByteArray(key)));
        if (status == 1)
            break;
    }
    return status;
}

// Ends in one of three ways: the unlock was carried out, a failure is in m_result, or
// m_keyDeferred is set and finishOnOwnThread() has to complete the work.
void ZemvoDecodeAhead::open(const KeyLookup &lookup)
{
    const int status = openContext();
    if (status != 1) {
        qCCritical(lcSession) << "UNLOCK FAIL: activeSessionOpenDecodeCtx() failed";
        m_result = ZemvoMessageResult::failure(status, codeOpenFailed);
        return;
    }
    if (m_haveBodyKey) {
        qCWarning(lcSession) << "UNLOCK WARNING: We already have key, attempting unlock with null private key";
        // An empty pair stands in for the real one: its private key is empty, so unlockContext()
        // passes null. The key id is never asked for on this path.
        m_key = new ZemvoKeyPair(false, 0, 0, QByteArray(), QByteArray(), 0);
        unlock();
        return;
    }
    ZemvoHeldValues held;
    int32_t keyStatus = 0;
    CFNumberRef number = activeSessionDecodeCtxGetKeyID(sessionHandle(m_session), held(cfStringFromQString(m_msgID)),
                                                        &keyStatus);
    m_keyId = intFromNumber(number);
    // Released before the status is examined, so the early returns below cannot leak it.
    if (number)
        CFRelease(number);
    if (keyStatus != 1) {
        qCCritical(lcSession) << "UNLOCK FAIL: activeSessionDecodeCtxGetKeyID() failed";
        m_result = ZemvoMessageResult::failure(keyStatus, codeNoKeyId);
        return;
    }
    // For example, 4294967297 cut to 32 bits would become 1 and select an unrelated pair.
    if (m_keyId == 0 || m_keyId == -2 || m_keyId > std::numeric_limits<qint32>::max()) {
        // Stored pairs have 32-bit identifiers: a larger id names none of
        // them, and must not be narrowed onto one.
        qCCritical(lcSession).nospace() << "UNLOCK FAIL: Invalid key id found: " << m_keyId;
        m_result = ZemvoMessageResult::failure(-19, codeInvalidKeyId);
        return;
    }
    if (m_keyId >= 1) {
        std::optional<QList<ZemvoKeyPair *>> pairs = lookup(int(m_keyId));
        // No value means the lookup could not answer here, which only postpones the work. An empty
        // list is an answer, that no such pair exists, and takeFirstPair() makes it a failure.
        if (!pairs) {
            m_keyDeferred = true;
            return;
        }
        // If this records a failure, the unlock() below is still called, but unlockContext()
        // returns at once and the failure stays as it is.
        takeFirstPair(*pairs);
    }
    // Any other negative id: the unlock goes on without a key.
    unlock();
}

void ZemvoDecodeAhead::finishOnOwnThread()
{
    if (!m_keyDeferred)
        return;
    // Cleared first, so a second call does nothing.
    m_keyDeferred = false;
    // Dereferenced unchecked: storedPairs() must answer with a list, even an empty one.
    takeFirstPair(*storedPairs(int(m_keyId)));
    unlock();
}

std::optional<QList<ZemvoKeyPair *>> ZemvoDecodeAhead::storedPairs(int keyId)
{
    return ZemvoKeyPair::getKeyPairsWithID(keyId);
}

// Takes ownership of every pair in the list: the first becomes m_key, the others are deleted.
void ZemvoDecodeAhead::takeFirstPair(QList<ZemvoKeyPair *> pairs)
{
    if (pairs.isEmpty()) {
        ZemvoKeyPair::dumpKeyPairs();
        qCCritical(lcSession).nospace() << "UNLOCK FAIL: Key not found " << m_keyId;
        m_result = ZemvoMessageResult::failure(-16, codeKeyNotFound);
        return;
    }
    m_key = pairs.takeFirst();
    // takeFirst() has already removed the kept pair from the list, so this does not delete it.
    qDeleteAll(pairs);
    // A normal pair used before: warned about, and the unlock goes on with it.
    if (!m_key->dnd && m_key->expireTime != 0)
        qCWarning(lcSession).nospace() << "UNLOCK DUPLICATE KEY USE: Expiration = " << m_key->expireTime;
}

void ZemvoDecodeAhead::unlock()
{
    m_record = unlockContext(sessionHandle(m_session), m_msgID, m_key, m_result);
}

// Does nothing if result already holds a failure. A record without a payload is still returned,
// but with a failure set, so callers must judge success by result and not by the pointer.
const ZemvoContextDecode *ZemvoDecodeAhead::unlockContext(ZemvoSessionRef session, const QString &msgID,
                                                         const ZemvoKeyPair *key, ZemvoMessageResult &result)
{
    if (result.failed())
        return nullptr;
    ZemvoHeldValues held;
    // No pair and a pair with an empty private key are treated alike: both reach the library as a
    // null key.
    const QByteArray privateKey = key ? key->privateKey : QByteArray();
    const ZemvoContextDecode *record = activeSessionDecodeCtxUnlock(
        session, held(cfStringFromQString(msgID)), privateKey.isEmpty() ? nullptr : held(cfDataFromByteArray(privateKey)));
    if (!record) {
        qCCritical(lcSession) << "ERROR: activeSessionDecodeCtxUnlock(), returned invalid ZemvoContextDecode.";
        result = ZemvoMessageResult::failure(-23, codeUnlockFailed);
    } else if (!record->payload) {
        result = ZemvoMessageResult::failure(-23, codeInvalidPayload);
    }
    return record;
}

// Ownership passes to the caller; m_key becomes null, so the destructor has nothing to delete and
// a second call returns null.
ZemvoKeyPair *ZemvoDecodeAhead::takeKey()
{
    return std::exchange(m_key, nullptr);
}

} // namespace ZemvoCore
