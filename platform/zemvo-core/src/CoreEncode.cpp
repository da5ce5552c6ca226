// Encodings: the values of one outgoing message, its outbox record and its
// packet for the recipient device nodes; the answer to a message post; and
// conversation ids.
#include "CoreAnswers.h"
#include "CoreJson.h"
#include "CoreMessageContexts.h"
#include "CoreRecipientChains.h"

#include <openssl/rand.h>

#include <algorithm>
#include <ctime>

using namespace zcore;

namespace zcore {

// The contexts are made on first use and belong to the session. call_once lets several threads
// arrive together and still share one object; the others wait until it is there.
MessageContexts &messageContexts(ZemvoSession &session)
{
    std::call_once(session.messagesOnce, [&] { session.messages = new MessageContexts; });
    return *session.messages;
}

// Null is allowed, as delete ignores it. The maps go with the object, so record pointers from
// activeSessionDecodeCtxUnlock end here too.
void freeMessageContexts(MessageContexts *contexts)
{
    delete contexts;
}

// Drops what was needed just for opening. The record, keyId, ttl, bor and the unlocked flag stay,
// as later calls read them.
void DecodeState::releaseOpeningState()
{
    pkt.reset();
    senderChain.reset();
    // Swapping with an empty temporary gives the memory back at once; clear() would keep the
    // capacity.
    Bytes().swap(headerPlain);
    Bytes().swap(knownBodyKey);
}

// Frees the record that activeSessionDecodeCtxUnlock filled. Fields may be null if the context was
// never unlocked, and CFRelease must not be given null.
DecodeState::~DecodeState()
{
    if (record.payload) {
        for (CFTypeRef o : {CFTypeRef(record.payload->vGroupID), CFTypeRef(record.payload->body)}) {
            if (o)
                CFRelease(o);
        }
        delete record.payload;
    }
    if (record.bodyKey)
        CFRelease(record.bodyKey);
}

// The prefix and 16 random bytes in hex, 33 characters in all. Empty when the random source fails,
// which callers have to test for.
std::string randomId(char prefix)
{
    uint8_t bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    return prefix + toHex(bytes, sizeof bytes);
}

std::string textOf(CFStringRef text)
{
    SecretString utf8 = utf8Of(text);
    return std::string(utf8.data(), utf8.size());
}

// Puts a chain together but does not check its signature: callers validate it themselves. Null
// when a value is empty or does not parse. The caller owns the result.
identity_chain *buildChain(const Bytes &rootId, const Bytes &rootPub, const Bytes &nodeId, const Bytes &nodePub,
                           const Bytes &nodeSig)
{
    OwnedBuffer rootBytes(newBuffer(rootPub)), nodeBytes(newBuffer(nodePub)), sigBytes(newBuffer(nodeSig));
    if (rootId.empty() || nodeId.empty() || !rootBytes || !nodeBytes || !sigBytes)
        return nullptr;
    OwnedEcKey rootKey(engine().ec_key_import(rootBytes.get(), false));
    OwnedEcKey nodeKey(engine().ec_key_import(nodeBytes.get(), false));
    OwnedEcdsa signature(ecdsa_result_from_buffer(sigBytes.get()));
    if (!rootKey || !nodeKey || !signature)
        return nullptr;
    // The released keys and signature now belong to the identities, which in turn belong to the
    // chain once it exists.
    identity *root = identity_create(IDENTITY_TYPE_ROOT, newBuffer(rootId), rootKey.release(), nullptr);
    identity *nodeIdentity = identity_create(IDENTITY_TYPE_NODE, newBuffer(nodeId), nodeKey.release(),
                                             signature.release());
    identity_chain *chain = root && nodeIdentity ? identity_chain_create(root, nodeIdentity) : nullptr;
    // Without a chain the two identities have no owner, so they are destroyed here.
    if (!chain) {
        identity_destroy(&root);
        identity_destroy(&nodeIdentity);
    }
    return chain;
}

// Shared by activeSessionEncodeGetOutbox and activeSessionDecodeConvertOutbox. The body key must
// come in sealed already, as it is copied unchanged. All fields are new objects, so the record
// outlives the encoding or decoding it came from.
ZemvoOutboxRecord *newOutbox(const std::string &type, int64_t time, const Bytes &sealedBodyKey, const std::string &pendingId,
                       int64_t ttl, int64_t bor, const ZemvoSession &session)
{
    auto *outbox = new ZemvoOutboxRecord{};
    outbox->type = newString(type);
    outbox->timestamp = numberFromLong(time);
    outbox->bodyKey = newData(sealedBodyKey);
    outbox->pendingID = newString(pendingId);
    outbox->ttl = numberFromLong(ttl);
    outbox->bor = numberFromLong(bor);
    // Message rows name their sender by the local user hash, the key of the
    // user list; a row whose sender does not resolve is never shown.
    outbox->senderUserID = newString(keyedHex(session, "uid:", session.serverIdHash));
    outbox->senderAppID = newString(session.appId);
    return outbox;
}

}

namespace {

// A message type: decimal text of a number the packet's content type holds.
bool messageTypeText(const std::string &text)
{
    // The length test comes before std::stoi: five digits reach at most 99999, so the conversion
    // cannot overflow. "65535" passes and "65536" does not, since the content type is 16 bits
    // wide.
    return !text.empty() && text.size() <= 5
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })
        && std::stoi(text) <= 65535;
}

// The encoding of the id, or null (status -30, or -6 without a session).
std::shared_ptr<EncodeState> findEncode(ZemvoSession &session, CFStringRef encodeID)
{
    MessageContexts &contexts = messageContexts(session);
    // The lock covers the lookup alone. The shared pointer keeps the state alive afterwards, even
    // if activeSessionEndEncode erases it.
    std::lock_guard<std::mutex> lock(contexts.mutex);
    auto it = contexts.encodes.find(textOf(encodeID));
    return it == contexts.encodes.end() ? nullptr : it->second;
}

// One body for both setters; the last parameter is a pointer to the member that gets the value.
int32_t setNumber(ZemvoSessionRef session, CFNumberRef seconds, CFStringRef encodeID, int64_t EncodeState::*field)
{
    SessionGuard guard(session);
    if (!guard)
        return ZEMVO_STATUS_NO_SESSION;
    std::shared_ptr<EncodeState> state = findEncode(*guard, encodeID);
    if (!state)
        return ZEMVO_STATUS_NO_ENCODE;
    const int64_t value = intFromNumber(seconds);
    // activeSessionEncodePacket casts these to unsigned 64-bit numbers, where -1 would turn into
    // 18446744073709551615 seconds.
    if (value < 0)
        return ZEMVO_STATUS_VALIDATION;
    (*state).*field = value;
    return ZEMVO_STATUS_SUCCESS;
}

// The server ID hash of a user record, unsealed.
std::string serverIdHashOf(const ZemvoSession &session, const ZemvoUserStorage *user)
{
    Bytes plain;
    // An empty result stands for a missing user as well as for a seal that does not open;
    // activeSessionGenerateVGroupID refuses both.
    if (!user || !openLocal(session, userPlace("UserIDSec", user->userIDHash), bytesOf(user->secureUserID), plain))
        return {};
    return std::string(plain.begin(), plain.end());
}

}

extern "C" {

// Collects this device's public identity as new objects: root and node public keys, the node's
// signature and the ids. zemvoIdentityChainVerify can check the first five values on the other
// side. The caller frees them with freeZemvoDeviceKeys.
ZemvoDeviceKeys *activeSessionGetDeviceKeys(ZemvoSessionRef session, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    const identity_chain *chain = guard->ctx->id_chain;
    OwnedBuffer signature(chain->node->signature ? ecdsa_result_serialize(chain->node->signature) : nullptr);
    auto *keys = new ZemvoDeviceKeys{};
    keys->serverIDHash = newString(guard->serverIdHash);
    keys->rootPublicKey = newData(chain->root->sig_key->pub_data);
    keys->appID = newString(guard->appId);
    keys->nodePublicKey = newData(chain->node->sig_key->pub_data);
    keys->nodeSignature = newData(signature.get());
    keys->devID = newData(guard->ctx->dev_info->srv_comm_id);
    // The status has to be set first, because it reads a field that the call below frees. That
    // call also nulls keys, so the return below then gives null.
    setStatus(status, keys->nodeSignature ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_INTERNAL);
    if (!keys->nodeSignature)
        freeZemvoDeviceKeys(&keys);
    return keys;
}

void freeZemvoDeviceKeys(ZemvoDeviceKeys **keys)
{
    if (!keys || !*keys)
        return;
    ZemvoDeviceKeys *k = *keys;
    for (CFTypeRef v : {CFTypeRef(k->serverIDHash), CFTypeRef(k->rootPublicKey), CFTypeRef(k->appID),
                        CFTypeRef(k->nodePublicKey), CFTypeRef(k->nodeSignature), CFTypeRef(k->devID)})
        releaseIf(v);
    delete k;
    *keys = nullptr;
}

// Needs no session and checks anew at each call. ZEMVO_STATUS_VALIDATION means the values do not
// form a chain; ZEMVO_STATUS_CORRUPT_MESSAGE means they do, but the chain does not validate.
int32_t zemvoIdentityChainVerify(CFStringRef serverIDHash, CFDataRef rootPublicKey, CFStringRef appID,
                                 CFDataRef nodePublicKey, CFDataRef nodeSignature)
{
    identity_chain *chain = buildChain(fromHex(textOf(serverIDHash)), bytesOf(rootPublicKey), fromHex(textOf(appID)),
                                       bytesOf(nodePublicKey), bytesOf(nodeSignature));
    if (!chain)
        return ZEMVO_STATUS_VALIDATION;
    const bool valid = identity_chain_validate(chain, &engine()) == 1;
    identity_chain_destroy(&chain);
    return valid ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_CORRUPT_MESSAGE;
}

// Builds one recipient for activeSessionEncodePacket from the published values of a device, and
// returns it only after node_verify accepts it.
struct node *zemvoRecipientNodeCreate(CFStringRef serverIDHash, CFDataRef rootPublicKey, CFStringRef appID,
                                      CFDataRef nodePublicKey, CFDataRef nodeSignature, CFDataRef devID,
                                      int64_t ephemeralKeyID, CFDataRef ephemeralPublicKey,
                                      CFDataRef ephemeralSignature, int32_t *status)
{
    // Set in advance, so the early returns below need not set it; later results overwrite it.
    setStatus(status, ZEMVO_STATUS_VALIDATION);
    const Bytes rootId = fromHex(textOf(serverIDHash)), nodeId = fromHex(textOf(appID));
    const Bytes devid = bytesOf(devID);
    if (rootId.empty() || nodeId.empty() || devid.empty() || ephemeralKeyID < 1)
        return nullptr;
    const Bytes rootPub = bytesOf(rootPublicKey), nodePub = bytesOf(nodePublicKey), nodeSig = bytesOf(nodeSignature);
    OwnedBuffer ekPub(newBuffer(bytesOf(ephemeralPublicKey))), ekSig(newBuffer(bytesOf(ephemeralSignature)));
    if (!ekPub || !ekSig)
        return nullptr;
    OwnedEcKey ekKey(engine().ec_key_import(ekPub.get(), false));
    OwnedEcdsa ekSignatureValue(ecdsa_result_from_buffer(ekSig.get()));
    if (!ekKey || !ekSignatureValue)
        return nullptr;
    // Many packets go to the same devices, so chains that passed before are looked up by a hash of
    // their five values instead of being built again.
    RecipientChains &checked = RecipientChains::instance();
    const Bytes chainKey = sha256OfParts({&rootId, &rootPub, &nodeId, &nodePub, &nodeSig});
    // A copy, since the node will own the chain it is given; the stored one stays in the store.
    identity_chain *known = checked.copyOf(chainKey);
    identity_chain *chain = known ? known : buildChain(rootId, rootPub, nodeId, nodePub, nodeSig);
    if (!chain)
        return nullptr;
    ephemeral_keypair *pair = ephemeral_keypair_create(static_cast<uint64_t>(ephemeralKeyID), ekKey.release(),
                                                       ekSignatureValue.release());
    node *n = pair ? node_create(newBuffer(devid), chain, pair) : nullptr;
    // No node was made, so chain and pair still belong to this function. After a successful
    // node_create, destroying the node takes care of both.
    if (!n) {
        identity_chain_destroy(&chain);
        ephemeral_keypair_destroy(&pair);
        return nullptr;
    }
    if (!node_verify(n, &engine())) {
        node_destroy(&n);
        setStatus(status, ZEMVO_STATUS_CORRUPT_MESSAGE);
        return nullptr;
    }
    // Reached only after node_verify succeeded, so a refused chain never enters the store. A known
    // one is there already.
    if (!known)
        checked.keep(chainKey, n->id_chain);
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return n;
}

// The node identifier as hex text, the same form in which zemvoRecipientNodeCreate takes appID.
// Null if a part on the way to it is missing.
CFStringRef zemvoRecipientNodeID(const struct node *recipient)
{
    if (!recipient || !recipient->id_chain || !recipient->id_chain->node || !recipient->id_chain->node->identifier)
        return nullptr;
    const buffer *id = recipient->id_chain->node->identifier;
    return newString(toHex(id->bytes, static_cast<std::size_t>(id->length)));
}

// For records from encodings and from converted decodings alike, as newOutbox makes both.
void freeZemvoOutbox(ZemvoOutboxRecord **outbox)
{
    if (!outbox || !*outbox)
        return;
    ZemvoOutboxRecord *o = *outbox;
    for (CFTypeRef v : {CFTypeRef(o->type), CFTypeRef(o->timestamp), CFTypeRef(o->bodyKey), CFTypeRef(o->pendingID),
                        CFTypeRef(o->ttl), CFTypeRef(o->bor), CFTypeRef(o->senderUserID), CFTypeRef(o->senderAppID)})
        releaseIf(v);
    delete o;
    *outbox = nullptr;
}

// Starts an encoding and returns the handle for the calls that follow: set the data and numbers,
// encode the packet, take the outbox record, then activeSessionEndEncode. Until that last call the
// state stays in the session's map.
CFStringRef activeSessionBeginEncode(ZemvoSessionRef session, CFStringRef type, CFStringRef vGroupID,
                                     int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    auto state = std::make_shared<EncodeState>();
    state->type = textOf(type);
    state->vGroupID = textOf(vGroupID);
    // Two separate ids: the 'T' one goes into the outbox record as its pending id, the 'E' one is
    // the handle of the encoding.
    state->pendingId = randomId('T');
    std::string id = randomId('E');
    // The type is checked here, once, so that activeSessionEncodePacket can convert it without
    // further tests.
    if (!messageTypeText(state->type) || id.empty() || state->pendingId.empty()) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    MessageContexts &contexts = messageContexts(*guard);
    {
        std::lock_guard<std::mutex> lock(contexts.mutex);
        contexts.encodes[id] = std::move(state);
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newString(id);
}

int32_t activeSessionEncodeSetData(ZemvoSessionRef session, CFDataRef data, CFStringRef encodeID)
{
    SessionGuard guard(session);
    if (!guard)
        return ZEMVO_STATUS_NO_SESSION;
    std::shared_ptr<EncodeState> state = findEncode(*guard, encodeID);
    if (!state)
        return ZEMVO_STATUS_NO_ENCODE;
    Bytes bytes = bytesOf(data);
    // Empty data is refused without touching the state, so data from an earlier call stays; data
    // that is accepted replaces it.
    if (bytes.empty())
        return ZEMVO_STATUS_EMPTY_MESSAGE;
    state->data = std::move(bytes);
    return ZEMVO_STATUS_SUCCESS;
}

// May be called again before the packet is made; the last value counts, for the packet and the
// outbox record alike.
int32_t activeSessionEncodeSetTTL(ZemvoSessionRef session, CFNumberRef seconds, CFStringRef encodeID)
{
    return setNumber(session, seconds, encodeID, &EncodeState::ttl);
}

int32_t activeSessionEncodeSetBOR(ZemvoSessionRef session, CFNumberRef seconds, CFStringRef encodeID)
{
    return setNumber(session, seconds, encodeID, &EncodeState::bor);
}

// Call it after activeSessionEncodePacket: that is where the sealed body key is set, and a record
// taken earlier has none.
ZemvoOutboxRecord *activeSessionEncodeGetOutbox(ZemvoSessionRef session, int32_t *status, CFNumberRef time,
                                          CFStringRef encodeID)
{
    SessionGuard guard(session);
    std::shared_ptr<EncodeState> state = guard ? findEncode(*guard, encodeID) : nullptr;
    if (!state) {
        setStatus(status, guard ? ZEMVO_STATUS_NO_ENCODE : ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    int64_t at = intFromNumber(time);
    // Zero or a negative time means now, in seconds since 1970.
    if (at <= 0)
        at = static_cast<int64_t>(std::time(nullptr));
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newOutbox(state->type, at, state->sealedBodyKey, state->pendingId, state->ttl, state->bor, *guard);
}

CFDataRef activeSessionEncodePacket(ZemvoSessionRef session, struct crypto_array *nodes, CFStringRef encodeID,
                                    int32_t *status)
{
    SessionGuard guard(session);
    std::shared_ptr<EncodeState> state = guard ? findEncode(*guard, encodeID) : nullptr;
    if (!state) {
        setStatus(status, guard ? ZEMVO_STATUS_NO_ENCODE : ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    const uint32_t count = crypto_array_get_item_count(nodes);
    if (state->data.empty() || state->vGroupID.empty() || count == 0) {
        // When several things are missing, empty data is reported first, then missing recipients;
        // what remains is an empty conversation id.
        setStatus(status, state->data.empty() ? ZEMVO_STATUS_EMPTY_MESSAGE
                          : count == 0        ? ZEMVO_STATUS_NO_RECIPIENTS
                                              : ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    // The casts lose nothing: setNumber refuses negative values, and messageTypeText has limited
    // the type to 65535.
    payload_metadata *meta = payload_metadata_create(
        {static_cast<uint64_t>(state->ttl), static_cast<uint64_t>(state->bor)}, newBuffer(bytesOf(state->vGroupID)),
        static_cast<uint16_t>(std::stoi(state->type)));
    payload *p = meta ? payload_create(meta, newBuffer(state->data)) : nullptr;
    if (!p) {
        // The payload would have owned the metadata; as it was not made, the metadata is destroyed
        // here.
        payload_metadata_destroy(&meta);
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    encoder_result *encoded = packet_encode_with_ctx(guard->ctx, p, nodes);
    payload_destroy(&p);
    if (!encoded) {
        setStatus(status, ZEMVO_STATUS_CORRUPT_MESSAGE);
        return nullptr;
    }
    // Packet and key live inside encoded, so both are serialised before it is destroyed.
    OwnedBuffer form(packet_serialize(encoded->packet));
    OwnedBuffer key(cipher_key_serialize(encoded->payload_key));
    encoder_result_destroy(&encoded);
    if (!form || !key) {
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    // Set only once everything else has worked, so a failed attempt leaves an earlier key in
    // place. Encoding again replaces it with the key of the newer packet.
    state->sealedBodyKey = sealLocal(*guard, Place{stored::message, "bodyKey", stored::messageRow}, bytesOf(key.get()));
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newData(form.get());
}

// Forgets the data and the sealed key. Outbox records and packets already returned are copies and
// stay valid.
int32_t activeSessionEndEncode(ZemvoSessionRef session, CFStringRef encodeID)
{
    SessionGuard guard(session);
    if (!guard)
        return ZEMVO_STATUS_NO_SESSION;
    MessageContexts &contexts = messageContexts(*guard);
    std::lock_guard<std::mutex> lock(contexts.mutex);
    return contexts.encodes.erase(textOf(encodeID)) ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_NO_ENCODE;
}

// Reports two results: status says whether the answer could be opened, apiCode is the status
// number inside it. An unopened answer, or one without that number, gives ZEMVO_STATUS_VALIDATION
// as apiCode.
ZemvoMessagePostResponse *zemvoPostMessageResult(ZemvoSessionRef session, CFDataRef response, int32_t *status,
                                                 int32_t *apiCode)
{
    rapidjson::Document json;
    Bytes text;
    const int32_t opened = openAnswer(session, response, json, text);
    setStatus(status, opened);
    setStatus(apiCode, opened == ZEMVO_STATUS_SUCCESS ? intMember(json, "status", ZEMVO_STATUS_VALIDATION)
                                                      : ZEMVO_STATUS_VALIDATION);
    if (opened != ZEMVO_STATUS_SUCCESS)
        return nullptr;
    CFStringRef id = stringMember(json, "msgID");
    // An opened answer without a message id also gives null while status says success, so callers
    // must test the pointer and apiCode too.
    if (!id)
        return nullptr;
    auto *result = new ZemvoMessagePostResponse{};
    result->messageID = id;
    // A missing member, or one that is not an integer, counts as 0 instead of failing the whole
    // answer.
    auto number = [&](const char *name) {
        auto it = json.FindMember(name);
        return numberFromLong(it != json.MemberEnd() && it->value.IsInt64() ? static_cast<long>(it->value.GetInt64())
                                                                            : 0);
    };
    result->seconds = number("seconds");
    result->usec = number("usec");
    return result;
}

void freeMessagePostResponse(ZemvoMessagePostResponse **response)
{
    if (!response || !*response)
        return;
    for (CFTypeRef v : {CFTypeRef((*response)->messageID), CFTypeRef((*response)->seconds),
                        CFTypeRef((*response)->usec)})
        releaseIf(v);
    delete *response;
    *response = nullptr;
}

// Picks the kind of id from room and the number of users other than oneself: 'S' for a room, 'G'
// for a group, 'O' for one to one. Oneself and A give 'O'; A and B give 'G'.
CFStringRef activeSessionGenerateVGroupID(ZemvoSessionRef session, CFArrayRef users, uint8_t room, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    const CFIndex count = users ? CFArrayGetCount(users) : 0;
    std::vector<std::string> hashes;
    for (CFIndex i = 0; i < count; ++i) {
        std::string hash = serverIdHashOf(*guard, static_cast<const ZemvoUserStorage *>(CFArrayGetValueAtIndex(users, i)));
        // One user record that does not open fails the whole call, because leaving it out could
        // turn a group into a one-to-one id.
        if (hash.empty()) {
            setStatus(status, ZEMVO_STATUS_VALIDATION);
            return nullptr;
        }
        if (hash != guard->serverIdHash)
            hashes.push_back(hash);
    }
    std::string id;
    // No members: a room or group made before its members are added.
    if (count == 0 || room || hashes.size() > 1) {
        // The second part loses its '-' prefix, so the id is one letter and 64 random hex digits,
        // as long as the hashed form below.
        id = randomId(room ? 'S' : 'G') + randomId('-').substr(1);
    } else {
        // One other user (or only oneself): the same id on both ends, so a
        // receiver can tell that a one-to-one message's id is its sender's.
        std::string other = hashes.empty() ? guard->serverIdHash : hashes.front();
        // Sorting makes the result independent of who computes it: with hashes "aa" and "bb", both
        // ends hash "aa:bb". Alone, a user with "aa" gets the hash of "aa:aa".
        std::string first = std::min(other, guard->serverIdHash), second = std::max(other, guard->serverIdHash);
        id = "O" + toHex(sha256(bytesOf(first + ":" + second)));
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newString(id);
}

}
