// The message state a session holds: open encodings by encode id and decode
// contexts by message id. The maps are locked on their own; one entry is used
// by one thread at a time (the one encoding or decoding that message), so
// decodes of different messages run in parallel.
#pragma once

#include "CoreSession.h"

#include <zemvocore/ZemvoCoreMessages.h>
#include <zemvocrypto/packet.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zcore {

using OwnedPacket = Owned<packet, packet_destroy>;
using OwnedChain = Owned<identity_chain, identity_chain_destroy>;
using OwnedNode = Owned<node, node_destroy>;

struct EncodeState {
    std::string type;
    std::string vGroupID;
    std::string pendingId;
    Bytes data;
    int64_t ttl = 0;
    int64_t bor = 0;
    Bytes sealedBodyKey;
};

struct DecodeState {
    DecodeState() = default;
    DecodeState(const DecodeState &) = delete;
    DecodeState &operator=(const DecodeState &) = delete;
    ~DecodeState();
    // Once unlocked, only the record, the key id and the times are read
    // again: the packet, the sender's chain and the opened header go, so a
    // context kept for a received message's lifetime holds little.
    void releaseOpeningState();

    OwnedPacket pkt;
    OwnedChain senderChain;
    Bytes headerPlain;
    Bytes knownBodyKey;  // sealed payload key from the meta, may be empty
    int64_t keyId = 0;
    bool unlocked = false;
    int64_t ttl = 0;
    int64_t bor = 0;
    ZemvoContextDecode record{};
};

struct MessageContexts {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<EncodeState>> encodes;
    std::map<std::string, std::shared_ptr<DecodeState>> decodes;

    // Sender chains that validated, by the SHA-256 of their plain values
    // (root identifier and key, node identifier, key and signature). A copy
    // keeps the parsed keys and the validation, so a later message of the
    // same device neither imports its keys nor verifies its chain again;
    // any other value is a different entry. Bounded: when full it starts
    // over. Locked on its own.
    static constexpr std::size_t maxCheckedChains = 4096;
    std::mutex chainMutex;
    std::map<Bytes, OwnedChain> checkedChains;
    // The same chains by the SHA-256 of the sealed record values they were
    // opened from and the rows those are bound to: the key of checkedChains.
    // Entered only for a chain that validated; emptied with checkedChains,
    // under the same lock.
    std::map<Bytes, Bytes> sealedRecords;
};

MessageContexts &messageContexts(ZemvoSession &session);

// "<prefix>" followed by 32 hex digits of 16 random bytes.
std::string randomId(char prefix);
std::string textOf(CFStringRef text);
// A device's identity chain from its plain values: the root identifier and
// public key, the node identifier, public key and signature. Null when any is
// missing or does not import; not yet validated.
identity_chain *buildChain(const Bytes &rootId, const Bytes &rootPub, const Bytes &nodeId, const Bytes &nodePub,
                           const Bytes &nodeSig);
// The outbox record of a message's values.
ZemvoOutboxRecord *newOutbox(const std::string &type, int64_t time, const Bytes &sealedBodyKey, const std::string &pendingId,
                       int64_t ttl, int64_t bor, const ZemvoSession &session);

}
