// Decode contexts: a received packet checked against its sender's chain, its
// header opened for this device, then its payload opened with the ephemeral
// key the header names.
#include "CoreMessageContexts.h"

#include <zemvocore/ZemvoCoreMessageKeys.h>

#include <algorithm>
#include <string>

using namespace zcore;

namespace {

// Takes one more reference and hands back the same object, so the caller can store it as an owned
// field. CFRetain must not be given null, hence the test; a null value stays null.
CFStringRef retainedString(CFStringRef value)
{
    if (value)
        CFRetain(value);
    return value;
}

// False for a null sealed value, for a seal that does not open at this place, and for one that
// opens to nothing, so callers can treat an empty value as a missing one.
bool unseal(const ZemvoSession &session, const Place &place, CFDataRef sealed, Bytes &plain)
{
    return sealed && openLocal(session, place, bytesOf(sealed), plain) && !plain.empty();
}

// Where body keys are sealed. activeSessionEncodePacket writes out the same three values when it
// seals a new key; if the two differed, keys stored by an encoding would not open here.
Place bodyKeyPlace()
{
    return Place{stored::message, "bodyKey", stored::messageRow};
}

// The index key of a sender's sealed record values: the rows they are bound
// to, the sealed values themselves, and the root key (given plain, or
// sealed in the record). Empty when a value is missing.
Bytes sealedRecordKey(const ZemvoUserStorage *sender, const ZemvoAppStorage *app, CFDataRef signingKey)
{
    // A signing key handed in by the caller wins over the sealed one in the user record.
    CFDataRef root = signingKey ? signingKey : sender->signingKey;
    if (!sender->secureUserID || !app->appIDSec || !app->pubKey || !app->ecSigningKeySig || !root)
        return {};
    // The rows take part in the key because a sealed value is bound to its place: the same bytes
    // under another row must not find this entry.
    const std::string userRow = userPlace("UserIDSec", sender->userIDHash).row;
    const std::string appRow = appPlace("appIDSec", app->appIDHash).row;
    if (userRow.empty() || appRow.empty())
        return {};
    const Bytes user(userRow.begin(), userRow.end()), device(appRow.begin(), appRow.end());
    const Bytes userId = bytesOf(sender->secureUserID), appId = bytesOf(app->appIDSec);
    const Bytes nodePub = bytesOf(app->pubKey), nodeSig = bytesOf(app->ecSigningKeySig);
    // One byte, 'p' for plain or 's' for sealed, records which form the root key has, so a plain
    // key and a sealed value with equal bytes give different index keys.
    const Bytes rootForm{static_cast<uint8_t>(signingKey ? 'p' : 's')}, rootKey = bytesOf(root);
    return sha256OfParts({&user, &device, &userId, &appId, &nodePub, &nodeSig, &rootForm, &rootKey});
}

// A copy of the checked chain these sealed values were opened to, if any.
identity_chain *chainOfSealedRecord(MessageContexts &contexts, const Bytes &sealedKey)
{
    if (sealedKey.empty())
        return nullptr;
    // Two steps under one lock: sealed values give the key of the plain values, and that key gives
    // the chain. The copy is made before the lock goes, since another thread may clear the maps,
    // and the caller owns it.
    std::lock_guard<std::mutex> lock(contexts.chainMutex);
    auto sealed = contexts.sealedRecords.find(sealedKey);
    if (sealed == contexts.sealedRecords.end())
        return nullptr;
    auto it = contexts.checkedChains.find(sealed->second);
    return it == contexts.checkedChains.end() ? nullptr : identity_chain_copy(it->second.get());
}

// Notes that these sealed values open to the checked chain of that key;
// chainMutex held.
void noteSealedRecord(MessageContexts &contexts, const Bytes &sealedKey, const Bytes &key)
{
    if (sealedKey.empty())
        return;
    // A full index is emptied as a whole rather than trimmed. Losing entries costs later calls
    // their unseals but changes no result.
    if (contexts.sealedRecords.size() >= MessageContexts::maxCheckedChains)
        contexts.sealedRecords.clear();
    contexts.sealedRecords.emplace(sealedKey, key);
}

// The sender's chain from the user record and the device's app value: a
// copy of the checked chain of the same values when there is one, else a
// new chain, kept once it validates. Sealed values seen before at the same
// places skip their unseals: the local seal is authenticated and its key
// fixed for the session, so equal sealed bytes open to equal values.
identity_chain *senderChain(ZemvoSession &session, const ZemvoUserStorage *sender, const ZemvoAppStorage *app,
                            CFDataRef signingKey)
{
    MessageContexts &contexts = messageContexts(session);
    // Hashed once and used three times: for the quick lookup here, and for the note on either path
    // that ends in a checked chain.
    const Bytes sealedKey = sealedRecordKey(sender, app, signingKey);
    if (identity_chain *known = chainOfSealedRecord(contexts, sealedKey))
        return known;
    Bytes serverHash, rootPub, appId, nodePub, nodeSig;
    // Any value that is missing or does not open ends the call with null, which
    // activeSessionOpenDecodeCtx reports as a corrupt message.
    if (!unseal(session, userPlace("UserIDSec", sender->userIDHash), sender->secureUserID, serverHash)
        || !unseal(session, appPlace("appIDSec", app->appIDHash), app->appIDSec, appId)
        || !unseal(session, appPlace("pubKey", app->appIDHash), app->pubKey, nodePub)
        || !unseal(session, appPlace("ecSigningKeySig", app->appIDHash), app->ecSigningKeySig, nodeSig))
        return nullptr;
    if (signingKey)
        rootPub = bytesOf(signingKey);
    else if (!unseal(session, userPlace("userSigningKey", sender->userIDHash), sender->signingKey, rootPub))
        return nullptr;
    // The two identifiers are stored as hex text and the chain wants raw bytes, so the four
    // characters "0a1b" become the two bytes 0x0a and 0x1b.
    const Bytes rootId = fromHex(std::string_view(reinterpret_cast<const char *>(serverHash.data()), serverHash.size()));
    const Bytes nodeId = fromHex(std::string_view(reinterpret_cast<const char *>(appId.data()), appId.size()));
    // Made from the five plain values, so it does not depend on how they were sealed.
    // zemvoRecipientNodeCreate lists its values in the same order for its own store.
    const Bytes key = sha256OfParts({&rootId, &rootPub, &nodeId, &nodePub, &nodeSig});
    {
        // Second lookup, now by plain values: different sealed bytes can open to a chain that was
        // checked already. Noting them lets the next call stop at the first lookup. The lock ends
        // with this block, so building and validating below do not hold up other threads.
        std::lock_guard<std::mutex> lock(contexts.chainMutex);
        auto it = contexts.checkedChains.find(key);
        if (it != contexts.checkedChains.end()) {
            noteSealedRecord(contexts, sealedKey, key);
            return identity_chain_copy(it->second.get());
        }
    }
    identity_chain *chain = buildChain(rootId, rootPub, nodeId, nodePub, nodeSig);
    if (!chain || !identity_chain_validate(chain, &engine()))
        return chain; // refused later by the signature check; never indexed
    // The index and the caller each need a chain of their own, because both destroy theirs. If
    // this copy fails, the caller still gets the validated chain and nothing is kept.
    OwnedChain checked(identity_chain_copy(chain));
    std::lock_guard<std::mutex> lock(contexts.chainMutex);
    // Both maps are cleared together, as an entry in sealedRecords is of no use once the chain it
    // points to is gone.
    if (contexts.checkedChains.size() >= MessageContexts::maxCheckedChains) {
        contexts.checkedChains.clear();
        contexts.sealedRecords.clear();
    }
    if (checked) {
        // Two threads may have validated the same chain at once; emplace then keeps the first and
        // drops the second.
        contexts.checkedChains.emplace(key, std::move(checked));
        noteSealedRecord(contexts, sealedKey, key);
    }
    return chain;
}

// The sender's packet header key: SHA-256(root identifier || node identifier).
cipher_key *headerKeyOf(const identity_chain *chain)
{
    // Root first, then node: the order is part of the key, and the other way round would give a
    // key that opens nothing.
    Bytes joined = bytesOf(chain->root->identifier);
    Bytes nodeId = bytesOf(chain->node->identifier);
    joined.insert(joined.end(), nodeId.begin(), nodeId.end());
    Bytes key = sha256(joined);
    OwnedBuffer keyBytes(newBuffer(key));
    // The SHA-256 digest is 32 bytes, exactly the length of an AES-256 key, so it is used whole.
    // The buffer is handed over to the cipher key by release().
    return cipher_key_create(*cipher_find(CIPHER_ID_AES_256_GCM), keyBytes.release());
}

// The shared pointer keeps the state alive for the caller even if activeSessionCloseDecodeCtx
// erases it from the map meanwhile. Null when no context is open for the id.
std::shared_ptr<DecodeState> findDecode(ZemvoSession &session, CFStringRef msgID)
{
    MessageContexts &contexts = messageContexts(session);
    std::lock_guard<std::mutex> lock(contexts.mutex);
    auto it = contexts.decodes.find(textOf(msgID));
    return it == contexts.decodes.end() ? nullptr : it->second;
}

// This device as the recipient node, with the private key of the pair.
node *selfNode(const ZemvoSession &session, int64_t keyId, const Bytes &privateDer)
{
    OwnedBuffer der(newBuffer(privateDer));
    // The true flag asks for a private key; buildChain passes false for the public ones.
    OwnedEcKey key(der ? engine().ec_key_import(der.get(), true) : nullptr);
    if (!key)
        return nullptr;
    ephemeral_keypair *pair = ephemeral_keypair_create(static_cast<uint64_t>(keyId), key.release(), nullptr);
    // A copy, because the node owns its chain and is destroyed after one opening, while the
    // session goes on using its own.
    identity_chain *chain = identity_chain_copy(session.ctx->id_chain);
    buffer *devid = buffer_create_with_bytes(session.ctx->dev_info->srv_comm_id->bytes,
                                             session.ctx->dev_info->srv_comm_id->length);
    // The node takes over all three parts only if it is made. Otherwise they still belong to this
    // function and are destroyed one by one below.
    node *n = pair && chain && devid ? node_create(devid, chain, pair) : nullptr;
    if (!n) {
        ephemeral_keypair_destroy(&pair);
        identity_chain_destroy(&chain);
        buffer_destroy(&devid);
    }
    return n;
}

// Copies what the caller may see out of the opened payload, which is destroyed soon after. The
// result belongs to the decode state, whose destructor frees it. Null when there is no payload or
// it lacks its metadata or body.
ZemvoPlainPayload *plainPayload(const payload *p)
{
    if (!p || !p->meta || !p->body)
        return nullptr;
    auto *plain = new ZemvoPlainPayload{};
    plain->ttl = static_cast<int64_t>(p->meta->ttl);
    plain->bor = static_cast<int64_t>(p->meta->bor);
    const buffer *tag = p->meta->channel_tag;
    // The tag is the conversation id that activeSessionEncodePacket put into the metadata. It is
    // counted bytes without a closing zero, so its length has to be passed along.
    plain->vGroupID = newString(std::string_view(reinterpret_cast<const char *>(tag->bytes),
                                                 static_cast<std::size_t>(tag->length)));
    plain->type = p->meta->content_type;
    plain->body = newData(p->body);
    return plain;
}

using OwnedCipherKeyValue = Owned<cipher_key, cipher_key_destroy>;
using OwnedPayload = Owned<payload, payload_destroy>;

// The payload opened with the stored body key (local seal of the payload key).
// The key is kept only when the payload authenticates under it.
payload *openWithBodyKey(const ZemvoSession &session, const DecodeState &state, OwnedCipherKeyValue &key)
{
    Bytes serialised;
    // With no stored key, or one that does not open, key stays null, and the caller reads that as
    // a failed unlock.
    if (state.knownBodyKey.empty() || !openLocal(session, bodyKeyPlace(), state.knownBodyKey, serialised))
        return nullptr;
    OwnedBuffer keyBytes(newBuffer(serialised));
    key.reset(keyBytes ? cipher_key_from_buffer(keyBytes.get()) : nullptr);
    bool authenticated = false;
    payload *p = key ? packet_open_payload(&engine(), state.pkt.get(), key.get(), &authenticated) : nullptr;
    // The caller takes a non-null key as proof that the payload authenticated, so a key that
    // failed must not leave this function. The flag is separate from the payload: a key can be
    // good while the payload comes back null.
    if (!authenticated)
        key.reset();
    return p;
}

// The payload opened with the ephemeral private key (local seal of its DER).
// The unwrapped key comes back whenever the payload authenticates.
payload *openWithPrivateKey(const ZemvoSession &session, const DecodeState &state, CFDataRef privateKey,
                            OwnedCipherKeyValue &key)
{
    Bytes der;
    // Key ids start at 1, so a lower one names no key pair. The id is also part of the place the
    // private key was sealed at, so the key of another pair does not open here.
    if (state.keyId < 1 || !unseal(session, keyPairPlace("privateKey", state.keyId), privateKey, der))
        return nullptr;
    OwnedNode self(selfNode(session, state.keyId, der));
    // Uses the header text kept since activeSessionOpenDecodeCtx, so the header is not decrypted a
    // second time.
    OwnedBuffer header(newBuffer(state.headerPlain));
    cipher_key *unwrapped = nullptr;
    payload *p = self && header ? packet_decode_opened(&engine(), header.get(), state.pkt.get(),
                                                       state.senderChain.get(), self.get(), &unwrapped)
                                : nullptr;
    key.reset(unwrapped);
    return p;
}

}

extern "C" {

// Builds a message row from stored values; the unnamed parameters are ignored. Objects are
// retained, while numbers are read and made anew. Sender ids are kept as given, unlike in
// zemvoMessageCreateFromTITF, which maps them to local aliases. The caller frees the row with
// freeInboxMetaStorage.
int32_t initZemvoInboxMetaStorage(CFStringRef, CFStringRef msgID, CFStringRef vGroupID, CFNumberRef timestamp,
                                  CFNumberRef usec, CFStringRef type, CFTypeRef, CFStringRef senderUserID,
                                  CFStringRef senderAppID, CFTypeRef, CFTypeRef, ZemvoContextRef, CFTypeRef,
                                  CFDataRef bodyKey, CFNumberRef readTimestamp, ZemvoInboxMetaStorage **meta)
{
    if (!meta)
        return ZEMVO_STATUS_UNKNOWN;
    *meta = nullptr;
    if (!msgID || CFStringGetLength(msgID) == 0)
        return ZEMVO_STATUS_VALIDATION;
    auto *m = new ZemvoInboxMetaStorage{};
    m->msgID = retainedString(msgID);
    m->vGroupID = retainedString(vGroupID);
    m->timestamp = numberFromLong(static_cast<long>(intFromNumber(timestamp)));
    m->usec = numberFromLong(static_cast<long>(intFromNumber(usec)));
    m->type = retainedString(type);
    m->senderUserID = retainedString(senderUserID);
    m->senderAppID = retainedString(senderAppID);
    if (bodyKey)
        CFRetain(bodyKey);
    m->bodyKey = bodyKey;
    m->readTimestamp = numberFromLong(static_cast<long>(intFromNumber(readTimestamp)));
    *meta = m;
    return ZEMVO_STATUS_SUCCESS;
}

// Also sets the caller's pointer to null, so a second call on the same pointer does nothing.
void freeInboxMetaStorage(ZemvoInboxMetaStorage **meta)
{
    if (!meta || !*meta)
        return;
    ZemvoInboxMetaStorage *m = *meta;
    // The casts give fields of different CF types one common type, which the list in this loop
    // requires.
    for (CFTypeRef v : {CFTypeRef(m->msgID), CFTypeRef(m->vGroupID), CFTypeRef(m->timestamp), CFTypeRef(m->usec),
                        CFTypeRef(m->type), CFTypeRef(m->senderUserID), CFTypeRef(m->senderAppID),
                        CFTypeRef(m->bodyKey), CFTypeRef(m->readTimestamp)})
        releaseIf(v);
    delete m;
    *meta = nullptr;
}

ZemvoInboxMetaStorage *zemvoMessageCreateFromTITF(ZemvoSessionRef session, CFStringRef vGroupID, CFStringRef msgID,
                                                  CFStringRef type, CFDataRef msgKey, CFStringRef senderUserIDHash,
                                                  CFStringRef senderAppIDHash, CFNumberRef timestamp)
{
    SessionGuard guard(session);
    if (!guard || !msgID || CFStringGetLength(msgID) == 0)
        return nullptr;
    const std::string typeText = type ? textOf(type) : std::string();
    // One to nine digits with a value above zero: "12" and "0012" pass, "000" and "1a" do not.
    // Nine digits reach at most 999999999, which fits a long, so std::stol cannot throw.
    if (typeText.empty() || typeText.size() > 9
        || !std::all_of(typeText.begin(), typeText.end(), [](char c) { return c >= '0' && c <= '9'; })
        || std::stol(typeText) <= 0)
        return nullptr;
    auto *m = new ZemvoInboxMetaStorage{};
    m->msgID = retainedString(msgID);
    m->vGroupID = retainedString(vGroupID);
    m->timestamp = numberFromLong(static_cast<long>(intFromNumber(timestamp)));
    m->usec = numberFromLong(0);
    m->type = retainedString(type);
    // Rows name their senders by this session's local aliases.
    m->senderUserID = senderUserIDHash ? zemvoContextLocalUserHash(guard.get(), senderUserIDHash) : nullptr;
    m->senderAppID = senderAppIDHash ? zemvoContextLocalAppHash(guard.get(), senderAppIDHash) : nullptr;
    // Stored as it comes. openWithBodyKey later opens it with the local seal, so it has to be in
    // the form activeSessionImportMessageKey returns, not a plain key.
    m->bodyKey = msgKey;
    if (msgKey)
        CFRetain(msgKey);
    m->readTimestamp = numberFromLong(0);
    return m;
}

// First step of a decoding: parses the packet, finds the sender's chain, opens the header and
// files the state under the message id. The payload stays closed until
// activeSessionDecodeCtxUnlock.
int32_t activeSessionOpenDecodeCtx(ZemvoSessionRef session, const ZemvoInboxMetaStorage *meta,
                                   const ZemvoUserStorage *sender, const ZemvoAppStorage *senderApp,
                                   CFDataRef packetBytes, CFDataRef signingKey)
{
    SessionGuard guard(session);
    if (!guard)
        return ZEMVO_STATUS_NO_SESSION;
    if (!meta || !meta->msgID || !sender || !senderApp || !packetBytes || CFDataGetLength(packetBytes) == 0)
        return ZEMVO_STATUS_VALIDATION;
    const std::string msgId = textOf(meta->msgID);
    auto state = std::make_shared<DecodeState>();
    OwnedBuffer bytes(newBuffer(bytesOf(packetBytes)));
    state->pkt.reset(packet_from_buffer(bytes.get()));
    state->senderChain.reset(senderChain(*guard, sender, senderApp, signingKey));
    if (!state->pkt || !state->senderChain)
        return ZEMVO_STATUS_CORRUPT_MESSAGE;
    Owned<cipher_key, cipher_key_destroy> headerKey(headerKeyOf(state->senderChain.get()));
    // Opened with this device's own node identifier. The call also fills in keyId, the ephemeral
    // key whose private half the unlock needs.
    OwnedBuffer header(headerKey ? packet_open_header(&engine(), headerKey.get(), state->pkt.get(),
                                                      state->senderChain.get(), guard->ctx->id_chain->node->identifier,
                                                      &state->keyId)
                                 : nullptr);
    if (!header)
        return ZEMVO_STATUS_CORRUPT_MESSAGE;
    state->headerPlain = bytesOf(header.get());
    // May be empty when the row has no key yet; openWithBodyKey then refuses and the private key
    // is needed.
    state->knownBodyKey = bytesOf(meta->bodyKey);
    MessageContexts &contexts = messageContexts(*guard);
    std::lock_guard<std::mutex> lock(contexts.mutex);
    // emplace does not replace: a second open for the same id gets ZEMVO_STATUS_DECODE_EXISTS, and
    // the first state, with any record already handed out, stays as it was.
    return contexts.decodes.emplace(msgId, std::move(state)).second ? ZEMVO_STATUS_SUCCESS
                                                                     : ZEMVO_STATUS_DECODE_EXISTS;
}

// Tells the caller which stored private key to fetch and pass to activeSessionDecodeCtxUnlock. It
// still answers after the unlock, since the id is not among the released fields.
CFNumberRef activeSessionDecodeCtxGetKeyID(ZemvoSessionRef session, CFStringRef msgID, int32_t *status)
{
    SessionGuard guard(session);
    std::shared_ptr<DecodeState> state = guard ? findDecode(*guard, msgID) : nullptr;
    if (!state) {
        setStatus(status, guard ? ZEMVO_STATUS_NO_DECODE : ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return numberFromLong(static_cast<long>(state->keyId));
}

// The returned record belongs to the decode state. It must not be freed by the caller, nor used
// after activeSessionCloseDecodeCtx.
const ZemvoContextDecode *activeSessionDecodeCtxUnlock(ZemvoSessionRef session, CFStringRef msgID,
                                                       CFDataRef privateKey)
{
    SessionGuard guard(session);
    std::shared_ptr<DecodeState> state = guard ? findDecode(*guard, msgID) : nullptr;
    if (!state)
        return nullptr;
    // A repeated call must stop here, because the packet and chain were released by the first
    // success.
    if (state->unlocked)
        return &state->record;
    OwnedCipherKeyValue key;
    // A given private key decides the route; there is no fallback to the stored body key. A
    // failure changes nothing in the state, so the caller may try again with the other kind of
    // key.
    OwnedPayload opened(privateKey ? openWithPrivateKey(*guard, *state, privateKey, key)
                                   : openWithBodyKey(*guard, *state, key));
    OwnedBuffer serialised(key ? cipher_key_serialize(key.get()) : nullptr);
    if (!serialised)
        return nullptr;
    // Sealed again on both routes, so the caller can store the record's key as it is.
    state->record.bodyKey = newData(sealLocal(*guard, bodyKeyPlace(), bytesOf(serialised.get())));
    state->record.payload = plainPayload(opened.get());
    // Copied because opened is destroyed on return and activeSessionDecodeConvertOutbox needs both
    // numbers later. With a good key but no readable payload, the record holds the key and a null
    // payload.
    if (opened) {
        state->ttl = static_cast<int64_t>(opened->meta->ttl);
        state->bor = static_cast<int64_t>(opened->meta->bor);
    }
    state->unlocked = true;
    state->releaseOpeningState();
    return &state->record;
}

// Opens the local seal and returns the plain key, so that it can be carried to another device.
// activeSessionImportMessageKey is the way back.
CFDataRef activeSessionExportMessageKey(ZemvoSessionRef session, CFDataRef bodyKey, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    Bytes serialised;
    if (!unseal(*guard, bodyKeyPlace(), bodyKey, serialised)) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newData(serialised);
}

CFDataRef activeSessionImportMessageKey(ZemvoSessionRef session, CFDataRef carriedKey, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    // Only a key the payload cipher reads is sealed: anything else a peer
    // sends stays out of the store.
    const Bytes carried = carriedKey ? bytesOf(carriedKey) : Bytes();
    OwnedBuffer keyBytes(carried.empty() ? nullptr : newBuffer(carried));
    // The parsed key serves as a check and is then dropped; the bytes sealed below are the carried
    // ones, unchanged.
    OwnedCipherKeyValue key(keyBytes ? cipher_key_from_buffer(keyBytes.get()) : nullptr);
    if (!key) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newData(sealLocal(*guard, bodyKeyPlace(), carried));
}

// Drops the map's hold on the state. Its record goes with it once no running call still shares the
// state.
int32_t activeSessionCloseDecodeCtx(ZemvoSessionRef session, CFStringRef msgID)
{
    SessionGuard guard(session);
    if (!guard)
        return ZEMVO_STATUS_NO_SESSION;
    MessageContexts &contexts = messageContexts(*guard);
    std::lock_guard<std::mutex> lock(contexts.mutex);
    return contexts.decodes.erase(textOf(msgID)) ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_NO_DECODE;
}

// Turns an unlocked message into an outbox record. Type and time come from the caller, ttl and bor
// from the payload, and the message id takes the place of the pending id. The context stays open;
// the caller frees the record with freeZemvoOutbox.
ZemvoOutboxRecord *activeSessionDecodeConvertOutbox(ZemvoSessionRef session, CFStringRef msgID, CFNumberRef timestamp,
                                              CFStringRef type, int32_t *status)
{
    SessionGuard guard(session);
    std::shared_ptr<DecodeState> state = guard ? findDecode(*guard, msgID) : nullptr;
    if (!state) {
        setStatus(status, guard ? ZEMVO_STATUS_NO_DECODE : ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    // Covers two cases: not unlocked yet, and unlocked with a key whose payload could not be read.
    if (!state->unlocked || !state->record.payload) {
        setStatus(status, ZEMVO_STATUS_NOT_UNLOCKED);
        return nullptr;
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newOutbox(textOf(type), intFromNumber(timestamp), bytesOf(state->record.bodyKey), textOf(msgID),
                     state->ttl, state->bor, *guard);
}

}
