// Packets: encoding for several recipient devices, the byte form, and both
// an independent Python reader and our own decoder as recipients.
#include "support.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <set>

using namespace zt;

namespace {

// Channel tag and content type are fixed, so tests vary only the two times and the body. The
// metadata and body buffers pass to the payload, which owns them from then on.
Payload makePayload(uint64_t ttl, uint64_t bor, const std::string &body)
{
    payload_metadata *meta = payload_metadata_create({ttl, bor}, buf(std::string("channel-7")).release(), 1000);
    return Payload(payload_create(meta, buf(body).release()));
}

class Packets : public testing::Test {
protected:
    const crypto_engine &e = engine();
    // The last argument becomes the id of the device's ephemeral key. The three ids differ, so a
    // test can tell from an id alone whose key the header named.
    Device sender = makeDevice("sender", "machine-s", 11);
    Device first = makeDevice("first", "machine-1", 21);
    Device second = makeDevice("second", "machine-2", 22);

    // The array is created with its final size and filled by index. Each slot gets a node of its
    // own, which the array then owns, so one device may be listed twice and one entry damaged
    // without touching the other.
    Array nodes(std::initializer_list<const Device *> devices)
    {
        Array array(node_array_create(static_cast<uint32_t>(devices.size())));
        uint32_t i = 0;
        for (const Device *d : devices)
            EXPECT_TRUE(crypto_array_set_item(array.get(), i++, d->asNode().release(), false));
        return array;
    }

    // The caller gets a copy because checking a chain writes its status and digest into it; the
    // sender's context keeps its own.
    Chain senderChain()
    {
        return Chain(identity_chain_copy(sender.ctx()->id_chain));
    }

    // The peer's request for one recipient device.
    Fields peerRequest(const Bytes &packetBytes, const Device &recipient)
    {
        const crypto_ctx *s = sender.ctx();
        const crypto_ctx *r = recipient.ctx();
        // The id is written as eight bytes, highest first, by shifting 56, 48 and so on down to 0:
        // id 21 becomes seven zero bytes and 0x15.
        Bytes keyId(8);
        for (int i = 0; i < 8; i++)
            keyId[i] = static_cast<uint8_t>(recipient.keypair->identifier >> (56 - 8 * i));
        // The only private key in the request is the recipient's. The sender is represented by
        // public keys and the header key, so the reader works with what a real recipient would
        // hold.
        return {{"packet", hex(packetBytes)},
                {"header_key", hex(s->packet_header_key->key_data)},
                {"sender_node_pub", hex(s->id_chain->node->sig_key->pub_data)},
                {"sender_root_pub", hex(s->id_chain->root->sig_key->pub_data)},
                {"recipient_root_pub", hex(r->id_chain->root->sig_key->pub_data)},
                {"recipient_devid", hex(recipient.devid)},
                {"recipient_node_id", hex(r->id_chain->node->identifier)},
                {"key_id", hex(keyId)},
                {"recipient_private", hex(recipient.keypair->ec_key->pri_data)}};
    }

    // Null covers both a byte form that does not parse and a packet that does not open, so the
    // tests can treat every refusal alike. Chain and node are made anew for each call, and no
    // state is carried from one attempt to the next.
    Payload ourDecode(const Bytes &packetBytes, const Device &recipient)
    {
        Buffer in = buf(packetBytes);
        Packet pkt(packet_from_buffer(in.get()));
        if (!pkt)
            return nullptr;
        Chain chain = senderChain();
        Node self = recipient.asNode(true);
        return Payload(packet_decode(&e, sender.ctx()->packet_header_key, pkt.get(), chain.get(), self.get()));
    }
};

TEST_F(Packets, TwoNodePacketOpensForEachRecipient)
{
    Payload body = makePayload(86400, 30, "hello from the sender");
    Array recipients = nodes({&first, &second});
    // The result holds the packet together with its payload key. It is a raw pointer, so each test
    // destroys it by address, which also sets it to null.
    encoder_result *encoded = packet_encode_with_ctx(sender.ctx(), body.get(), recipients.get());
    ASSERT_NE(nullptr, encoded);
    EXPECT_EQ(4, encoded->packet->version);
    EXPECT_EQ(CIPHER_ID_AES_256_GCM, encoded->payload_key->cipher.cipher_id);
    Buffer form(packet_serialize(encoded->packet));
    ASSERT_NE(nullptr, form);
    // The 145 extra bytes are the two leading bytes checked below and a signature area of fixed
    // size, 143 bytes, at the end. The form therefore does not vary with the length of the DER
    // signature.
    EXPECT_EQ(encoded->packet->content->length + 145, form->length);
    EXPECT_EQ(0x04, form->bytes[0]);
    EXPECT_EQ(0x00, form->bytes[1]);
    encoder_result_destroy(&encoded);
    EXPECT_EQ(nullptr, encoded);

    for (const Device *recipient : {&first, &second}) {
        Fields got = runPeer("packet_peer.py", peerRequest(bytes(form.get()), *recipient));
        ASSERT_EQ("01", got["ok"]) << got["error"];
        EXPECT_EQ(hex(bytes(body->body)), got["body"]);
        // The reader reports numbers as big-endian hex: 0x15180 is 86400, 0x1e is 30 and 0x3e8 is
        // the content type 1000.
        EXPECT_EQ("0000000000015180", got["ttl"]);
        EXPECT_EQ("01", got["has_bor"]);
        EXPECT_EQ("000000000000001e", got["bor"]);
        EXPECT_EQ(hex(bytes(body->meta->channel_tag)), got["channel_tag"]);
        EXPECT_EQ("03e8", got["content_type"]);
        // There is one byte for each recipient, and 0x32 is 50, so two recipients give two such
        // bytes.
        EXPECT_EQ("3232", got["exchange_lengths"]) << "each wrapped key serialises to 50 bytes";

        Payload ours = ourDecode(bytes(form.get()), *recipient);
        ASSERT_NE(nullptr, ours);
        EXPECT_EQ(bytes(body->body), bytes(ours->body));
        EXPECT_EQ(86400u, ours->meta->ttl);
        EXPECT_EQ(30u, ours->meta->bor);
        EXPECT_EQ(1000, ours->meta->content_type);
    }
    // The outsider's key has id 21, the same as the first recipient's. A matching key id must not
    // be enough to open the packet.
    Device outsider = makeDevice("outsider", "machine-o", 21);
    EXPECT_EQ("00", runPeer("packet_peer.py", peerRequest(bytes(form.get()), outsider))["ok"]);
    EXPECT_EQ(nullptr, ourDecode(bytes(form.get()), outsider));
}

// A receiver learns the key id addressed to it before it fetches the key;
// the header opens only for a packet the sender's node identity signed.
TEST_F(Packets, HeaderNamesTheKeyBeforeThePayloadOpens)
{
    Payload body = makePayload(60, 0, "two steps");
    Array recipients = nodes({&first, &second});
    encoder_result *encoded = packet_encode_with_ctx(sender.ctx(), body.get(), recipients.get());
    ASSERT_NE(nullptr, encoded);
    Buffer form(packet_serialize(encoded->packet));
    encoder_result_destroy(&encoded);
    Buffer in = buf(bytes(form.get()));
    Packet pkt(packet_from_buffer(in.get()));
    ASSERT_NE(nullptr, pkt);
    Device outsider = makeDevice("outsider", "machine-o", 31);
    // Zero is the id reported to a node the packet does not address. That is not a failure: the
    // header still opens for the outsider, since opening it needs just the sender's header key and
    // chain.
    const struct {
        const Device *recipient;
        int64_t keyId;
    } cases[] = {{&first, 21}, {&second, 22}, {&outsider, 0}};
    for (const auto &c : cases) {
        Chain chain = senderChain();
        // Minus one is neither a real id nor the zero for an outsider, so it shows whether the
        // call wrote an id at all.
        int64_t keyId = -1;
        Buffer header(packet_open_header(&e, sender.ctx()->packet_header_key, pkt.get(), chain.get(),
                                         c.recipient->ctx()->id_chain->node->identifier, &keyId));
        ASSERT_NE(nullptr, header);
        EXPECT_EQ(c.keyId, keyId);
        Node self = c.recipient->asNode(true);
        // The key starts as null because the outsider's decode hands out none, and the pointer is
        // still checked and destroyed at the end of the round. When a key is handed out, the
        // caller owns it.
        cipher_key *key = nullptr;
        Payload opened(packet_decode_opened(&e, header.get(), pkt.get(), chain.get(), self.get(), &key));
        EXPECT_EQ(c.keyId != 0, opened != nullptr);
        EXPECT_EQ(c.keyId != 0, key != nullptr);
        if (opened) {
            EXPECT_EQ(bytes(body->body), bytes(opened->body));
            // The kept payload key opens the payload again without a private key.
            bool authenticated = false;
            Payload again(packet_open_payload(&e, pkt.get(), key, &authenticated));
            EXPECT_TRUE(authenticated);
            ASSERT_NE(nullptr, again);
            EXPECT_EQ(bytes(body->body), bytes(again->body));
        }
        cipher_key_destroy(&key);
    }
    // Another user's chain (a forged sender) does not verify the signature.
    Chain forged(identity_chain_copy(outsider.ctx()->id_chain));
    int64_t keyId = -1;
    EXPECT_EQ(nullptr, packet_open_header(&e, outsider.ctx()->packet_header_key, pkt.get(), forged.get(),
                                          first.ctx()->id_chain->node->identifier, &keyId));
    // The id keeps its starting value, so a caller learns nothing from a header whose signature
    // failed.
    EXPECT_EQ(-1, keyId);
}

TEST_F(Packets, AnyOneByteChangeIsRefused)
{
    Payload body = makePayload(0, 0, "tamper target");
    Array recipients = nodes({&first, &second});
    encoder_result *encoded = packet_encode_with_ctx(sender.ctx(), body.get(), recipients.get());
    ASSERT_NE(nullptr, encoded);
    Bytes good = bytes(Buffer(packet_serialize(encoded->packet)).get());
    encoder_result_destroy(&encoded);

    Fields request = peerRequest(good, second);
    request["mutate"] = "01";
    Fields got = runPeer("packet_peer.py", request);
    ASSERT_EQ("01", got["ok"]) << got["error"];
    EXPECT_EQ("00", got["has_bor"]) << "bor 0 is not packed";
    EXPECT_EQ("0000000000000000", got["ttl"]) << "ttl 0 is packed";
    EXPECT_EQ("", got["accepted"]) << "positions the independent reader accepted after a change";
    EXPECT_EQ(8u, got["tried"].size());

    // Positions are collected instead of failing at once, so the loop covers the whole packet
    // before the verdict.
    std::set<size_t> acceptedByUs;
    for (size_t i = 0; i < good.size(); i++) {
        // Each byte is tried with its lowest and its highest bit flipped. For the version byte 4
        // that gives 5 and 0x84, both unknown versions; in the signature padding it breaks the
        // zero bytes, which must be refused even though the DER part is intact.
        for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}}) {
            Bytes changed = good;
            changed[i] ^= flip;
            if (ourDecode(changed, second) != nullptr)
                acceptedByUs.insert(i);
        }
    }
    // The message is evaluated only when the expectation fails, so begin() is dereferenced only on
    // a set that has an element.
    EXPECT_TRUE(acceptedByUs.empty()) << "first accepted position " << *acceptedByUs.begin();
    // The length has to match exactly. A missing last byte and one extra zero are both refused, so
    // nothing can be appended to a packet without notice.
    Bytes cut(good.begin(), good.end() - 1);
    EXPECT_EQ(nullptr, ourDecode(cut, second));
    Bytes extended = concat({good, {0x00}});
    EXPECT_EQ(nullptr, ourDecode(extended, second));
}

TEST_F(Packets, EveryNodeMustVerify)
{
    Payload body = makePayload(60, 0, "x");
    Array empty(node_array_create(0));
    EXPECT_EQ(nullptr, packet_encode_with_ctx(sender.ctx(), body.get(), empty.get()));
    // The damaged node moves through the first, middle and last position, so a check that stops
    // early or looks at one end would be caught. The third entry is the same device as the first
    // but a separate node, and one good copy does not excuse a bad one.
    for (uint32_t badAt = 0; badAt < 3; badAt++) {
        Array recipients = nodes({&first, &second, &first});
        // The fetched pointer stays owned by the array and must not be put into an owning wrapper.
        node *bad = static_cast<node *>(crypto_array_fetch_item(recipients.get(), badAt, false));
        bad->id_chain->node->signature->signature->bytes[10] ^= 1;
        EXPECT_EQ(nullptr, packet_encode_with_ctx(sender.ctx(), body.get(), recipients.get())) << badAt;
    }
    Array noKey = nodes({&first});
    // All signatures of this node are intact, but without an ephemeral key there is nothing to
    // wrap the payload key for, and encoding fails as a whole.
    ephemeral_keypair_destroy(&static_cast<node *>(crypto_array_fetch_item(noKey.get(), 0, false))->ephemeral_keypair);
    EXPECT_EQ(nullptr, packet_encode_with_ctx(sender.ctx(), body.get(), noKey.get()));
}

struct VersionCase {
    int32_t version;
    bool ok;
};

// The parameterised suite inherits the devices and helpers of Packets, so every version runs
// against the same kind of sender and recipient.
class PacketVersions : public Packets, public testing::WithParamInterface<VersionCase> {};

TEST_P(PacketVersions, KeyExchangeFollowsTheVersion)
{
    Payload body = makePayload(5, 0, "versioned");
    Array recipients = nodes({&first});
    // The payload key and the ephemeral key are made here because packet_encode takes them and the
    // version from its caller, while packet_encode_with_ctx gives version 4.
    CipherKey payloadKey(e.cipher_key_random(e.default_cipher));
    EcKey ephemeral(e.ec_rand_keypair(e.default_curve));
    Chain chain = senderChain();
    Packet pkt(packet_encode(&e, sender.ctx()->packet_header_key, payloadKey.get(), ephemeral.get(), body.get(),
                             recipients.get(), chain.get(), GetParam().version));
    // A refused version gives a null packet. That is the expected end for those cases, and the
    // return below keeps them from reaching the checks on the byte form.
    ASSERT_EQ(GetParam().ok, pkt != nullptr);
    if (!pkt)
        return;
    Bytes form = bytes(Buffer(packet_serialize(pkt.get())).get());
    Fields got = runPeer("packet_peer.py", peerRequest(form, first));
    EXPECT_EQ("01", got["ok"]) << "the reader derives HKDF as version " << GetParam().version << " says";
    EXPECT_NE(nullptr, ourDecode(form, first));

    Node n = first.asNode();
    // The parameters are asked for directly to see which derivation a version selects: version 4
    // uses SHA-512, the other accepted ones SHA-256, and none has a salt.
    KdfMeta meta(key_exchange_meta_for_node(chain.get(), n.get(), GetParam().version));
    EXPECT_EQ(GetParam().version == 4 ? KDF_ID_HKDF_SHA512 : KDF_ID_HKDF_SHA256, meta->algo.kdf_id);
    EXPECT_EQ(nullptr, meta->salt);
    // In version 2 the HKDF info is exactly the recipient's device id, so the derived key is bound
    // to that device.
    if (GetParam().version == 2) {
        EXPECT_EQ(first.devid, bytes(meta->info));
    }
}

// The refused values sit just outside the accepted range, at 1 and 5, and -4 has the magnitude of
// an accepted version, so dropping the sign would show up here.
INSTANTIATE_TEST_SUITE_P(Versions, PacketVersions,
                         testing::Values(VersionCase{PACKET_VERSION_DEVID, true}, VersionCase{PACKET_VERSION_ROOTS, true},
                                         VersionCase{PACKET_VERSION_ROOTS_SHA512, true}, VersionCase{5, false},
                                         VersionCase{1, false}, VersionCase{0, false}, VersionCase{-4, false}));

// The engine holds plain function pointers, which cannot carry captured state, so the count lives
// at namespace scope and each check has to reset it first.
int verifyCalls = 0;
int countingVerify(const ecdsa_result *signature, const ec_key *key, const buffer *data)
{
    verifyCalls++;
    // The call is passed on to the real engine, so counting does not change any result.
    return engine().ec_verify(signature, key, data);
}

// A version byte without a specified derivation is refused before the
// signature is even checked, by the reader and by the decoder.
TEST_F(Packets, UnknownVersionsAreRefusedBeforeAnyWork)
{
    Payload body = makePayload(5, 0, "versioned");
    Array recipients = nodes({&first});
    encoder_result *encoded = packet_encode_with_ctx(sender.ctx(), body.get(), recipients.get());
    ASSERT_NE(nullptr, encoded);
    Bytes good = bytes(Buffer(packet_serialize(encoded->packet)).get());
    crypto_engine counting = e;
    counting.ec_verify = countingVerify;
    Chain chain = senderChain();
    Node self = first.asNode(true);
    // The values lie on both sides of the accepted versions; 0x84 is version 4 with the top bit
    // set, which a reader that masks that bit would accept.
    for (int version : {0, 1, 5, 6, 0x84, 255}) {
        Bytes changed = good;
        changed[0] = static_cast<uint8_t>(version);
        Buffer in = buf(changed);
        EXPECT_EQ(nullptr, Packet(packet_from_buffer(in.get()))) << version;

        // The parser has already refused these bytes, so the packet is built directly to reach the
        // decoder's own version check. Content and signature are copied because the new packet
        // owns what it is given.
        Packet forged(packet_create(version, buffer_copy(encoded->packet->content),
                                    ecdsa_result_copy(encoded->packet->signature)));
        ASSERT_NE(nullptr, forged);
        verifyCalls = 0;
        EXPECT_EQ(nullptr, Payload(packet_decode(&counting, sender.ctx()->packet_header_key, forged.get(), chain.get(),
                                                 self.get())));
        EXPECT_EQ(0, verifyCalls) << version;
    }
    verifyCalls = 0;
    // This is the control for the zero counts above: the unchanged packet opens through the same
    // engine, and exactly one verification is counted, so the hook is in use and the chain adds no
    // further call.
    EXPECT_NE(nullptr, Payload(packet_decode(&counting, sender.ctx()->packet_header_key, encoded->packet, chain.get(),
                                             self.get())));
    EXPECT_EQ(1, verifyCalls);
    encoder_result_destroy(&encoded);
}

// The byte form with the signature's s replaced by n - s: a valid signature
// of the same content, as anyone who saw the packet can make.
Bytes withOtherS(const Bytes &packetBytes, bool &wasLow)
{
    // The signature area is one leading byte, one byte with the number of zero bytes, those zeros,
    // and the DER signature, 143 bytes in all. The DER part therefore starts at 2 + sig[1].
    const size_t size = 143;
    Bytes sig(packetBytes.end() - size, packetBytes.end());
    const unsigned char *p = sig.data() + 2 + sig[1];
    ECDSA_SIG *parsed = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(size - 2 - sig[1]));
    EC_GROUP *group = EC_GROUP_new_by_curve_name(NID_secp521r1);
    const BIGNUM *r = nullptr, *s = nullptr;
    ECDSA_SIG_get0(parsed, &r, &s);
    BIGNUM *half = BN_dup(EC_GROUP_get0_order(group));
    BN_rshift1(half, half);
    // A signature has low s when s is at most half the group order n. With n = 11 the half is 5,
    // so s = 3 is low and its counterpart 8 is high; both verify with the same r.
    wasLow = BN_cmp(s, half) <= 0;
    BIGNUM *other = BN_new();
    BN_sub(other, EC_GROUP_get0_order(group), s);
    // The setter takes ownership of both numbers and frees the old ones. That is why r, which
    // still points into the signature, is duplicated, why n - s is computed before this call, and
    // why the new value is not freed below.
    ECDSA_SIG_set0(parsed, BN_dup(r), other);
    unsigned char *der = nullptr;
    int len = i2d_ECDSA_SIG(parsed, &der);
    Bytes out(packetBytes.begin(), packetBytes.end() - size);
    out.push_back(sig[0]);
    // The DER length can change with s, so the padding is counted again: a length of 138 needs 143
    // - 2 - 138 = 3 zeros. This keeps the total size of the packet the same.
    out.push_back(static_cast<uint8_t>(size - 2 - len));
    out.insert(out.end(), size - 2 - len, 0);
    out.insert(out.end(), der, der + len);
    OPENSSL_free(der);
    BN_free(half);
    EC_GROUP_free(group);
    ECDSA_SIG_free(parsed);
    return out;
}

// A re-signed copy of a packet still opens (peers' signatures are not
// refused) but is the same message: same byte form once read, same hash.
TEST_F(Packets, ResignedCopyIsTheSameMessage)
{
    Payload body = makePayload(60, 0, "one message, one hash");
    Array recipients = nodes({&first});
    // A signer that did not care about s would produce a low one about half of the time, so four
    // rounds would all pass by luck only about once in sixteen runs.
    for (int round = 0; round < 4; round++) {
        encoder_result *encoded = packet_encode_with_ctx(sender.ctx(), body.get(), recipients.get());
        ASSERT_NE(nullptr, encoded);
        Bytes original = bytes(Buffer(packet_serialize(encoded->packet)).get());
        encoder_result_destroy(&encoded);
        bool originalWasLow = false;
        Bytes copy = withOtherS(original, originalWasLow);
        EXPECT_TRUE(originalWasLow) << "our signatures are written with low s";
        ASSERT_NE(original, copy);
        EXPECT_EQ("01", runPeer("packet_peer.py", peerRequest(copy, first))["ok"]) << "the copy is a valid packet";
        EXPECT_NE(nullptr, ourDecode(copy, first)) << "and we open it";

        Buffer a = buf(original), b = buf(copy);
        Packet readA(packet_from_buffer(a.get())), readB(packet_from_buffer(b.get()));
        ASSERT_NE(nullptr, readA);
        ASSERT_NE(nullptr, readB);
        // Reading brings the signature to its low form, so the copy serialises to the original
        // bytes although it arrived with different ones. The equal hashes below rest on this.
        EXPECT_EQ(original, bytes(Buffer(packet_serialize(readB.get())).get()));
        Buffer hashA(packet_message_hash(readA.get())), hashB(packet_message_hash(readB.get()));
        ASSERT_NE(nullptr, hashA);
        EXPECT_EQ(hex(hashA.get()), hex(hashB.get()));
        EXPECT_EQ(hex(Buffer(e.digest_data(a.get(), nullptr, *digest_find(DIGEST_ID_SHA256))).get()), hex(hashA.get()))
            << "the hash of a packet as written is the SHA-256 of its bytes";
    }
}

// The two bytes fields of a packed "zemvo.proto.packet", read by hand.
std::vector<CipherResult> encryptedParts(const buffer *content)
{
    std::vector<CipherResult> parts;
    Bytes c = bytes(content);
    size_t at = 0;
    while (at < c.size()) {
        // The walk relies on one-byte field keys and on every field carrying a length, which holds
        // for the two fields of this message.
        at++;  // field key
        size_t length = 0;
        // The length is a varint with seven bits in each byte, lowest group first, and the top bit
        // set while more follow: 0xac 0x02 is 44 + (2 << 7) = 300.
        for (int shift = 0;; shift += 7) {
            uint8_t byte = c[at++];
            length |= size_t{byte & 0x7fu} << shift;
            if (!(byte & 0x80))
                break;
        }
        Buffer field = buf(Bytes(c.begin() + at, c.begin() + at + length));
        parts.emplace_back(cipher_result_from_buffer(field.get()));
        at += length;
    }
    return parts;
}

TEST_F(Packets, FreshKeysForEveryPacket)
{
    Payload body = makePayload(60, 0, "same body");
    Array recipients = nodes({&first});
    // Payload, sender and recipient are the same in both calls, so any difference comes from
    // values drawn anew for each packet.
    encoder_result *a = packet_encode_with_ctx(sender.ctx(), body.get(), recipients.get());
    encoder_result *b = packet_encode_with_ctx(sender.ctx(), body.get(), recipients.get());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_FALSE(buffer_is_equal(a->payload_key->key_data, b->payload_key->key_data, nullptr));
    std::vector<CipherResult> partsA = encryptedParts(a->packet->content);
    std::vector<CipherResult> partsB = encryptedParts(b->packet->content);
    ASSERT_EQ(2u, partsA.size());
    ASSERT_EQ(2u, partsB.size());
    // Part 0 is the header and part 1 the payload. The header is sealed under the sender's header
    // key, which both packets share, so there the fresh IV alone keeps the two encryptions apart.
    for (size_t i = 0; i < 2; i++) {
        ASSERT_NE(nullptr, partsA[i]);
        ASSERT_NE(nullptr, partsB[i]);
        EXPECT_FALSE(buffer_is_equal(partsA[i]->iv, partsB[i]->iv, nullptr)) << i;
        EXPECT_FALSE(buffer_is_equal(partsA[i]->cipher_text, partsB[i]->cipher_text, nullptr)) << i;
        EXPECT_FALSE(buffer_is_equal(partsA[i]->auth_tag, partsB[i]->auth_tag, nullptr)) << i;
    }
    encoder_result_destroy(&a);
    encoder_result_destroy(&b);
}


// A packet whose payload authenticates under its key but is no payload (its
// sender built it wrongly): the receiver gets the key and no payload, so it
// can tell such a packet from one that is not for it.
TEST_F(Packets, AuthenticatedButUnparsedPayloadStillHandsOutTheKey)
{
    Payload body = makePayload(60, 0, "body");
    Array recipients = nodes({&first});
    encoder_result *encoded = packet_encode_with_ctx(sender.ctx(), body.get(), recipients.get());
    ASSERT_NE(nullptr, encoded);
    // The content again, with the payload replaced by bytes that are not a
    // payload, sealed under the same payload key and signed by the sender.
    Bytes content = bytes(encoded->packet->content);
    // A protobuf key is the field number shifted left by three plus the wire type: 0x0a is field 1
    // with a length, and the 0x12 written below is field 2 with a length.
    ASSERT_EQ(0x0a, content[0]);  // the header field comes first
    size_t at = 1, headerLength = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = content[at++];
        headerLength |= size_t{byte & 0x7fu} << shift;
        if (!(byte & 0x80))
            break;
    }
    // Here at stands behind the length bytes. A header of 200 bytes has a two-byte length, so at
    // is 3 and the header ends at 203; everything up to there is kept unchanged.
    const size_t headerEnd = at + headerLength;
    Bytes rebuilt(content.begin(), content.begin() + static_cast<long>(headerEnd));
    CipherResult junk(e.cipher_encrypt(buf(std::string("\xff\xff not a payload")).get(), nullptr,
                                       encoded->payload_key, nullptr));
    Bytes sealed = bytes(Buffer(cipher_result_serialize(junk.get())).get());
    // The length is appended as a single byte below, which is a complete varint only for values
    // under 128.
    ASSERT_LT(sealed.size(), 128u);
    rebuilt.push_back(0x12);
    rebuilt.push_back(static_cast<uint8_t>(sealed.size()));
    rebuilt.insert(rebuilt.end(), sealed.begin(), sealed.end());
    Buffer rebuiltBytes = buf(rebuilt);
    // The signature is made over the rebuilt bytes in a statement of its own, before they are
    // released to the packet. The old signature would not match, and the packet would already fail
    // at the header.
    ecdsa_result *signature = e.ec_sign(sender.ctx()->id_chain->node->sig_key, rebuiltBytes.get(),
                                        *digest_find(DIGEST_ID_SHA512));
    Packet crafted(packet_create(encoded->packet->version, rebuiltBytes.release(), signature));
    ASSERT_NE(nullptr, crafted);

    Chain chain = senderChain();
    int64_t keyId = -1;
    Buffer header(packet_open_header(&e, sender.ctx()->packet_header_key, crafted.get(), chain.get(),
                                     first.ctx()->id_chain->node->identifier, &keyId));
    ASSERT_NE(nullptr, header);
    Node self = first.asNode(true);
    cipher_key *key = nullptr;
    // A null payload with a key that is not null is the combination that marks a malformed packet;
    // an outsider gets null for both.
    EXPECT_EQ(nullptr, Payload(packet_decode_opened(&e, header.get(), crafted.get(), chain.get(), self.get(), &key)));
    ASSERT_NE(nullptr, key);
    bool authenticated = false;
    EXPECT_EQ(nullptr, Payload(packet_open_payload(&e, crafted.get(), key, &authenticated)));
    EXPECT_TRUE(authenticated);
    // Another key does not authenticate the real packet's payload.
    CipherKey other(e.cipher_key_random(*cipher_find(CIPHER_ID_AES_256_GCM)));
    // The flag is still true from the call before, so the false below shows that the function
    // writes it on failure too and does not leave the old value.
    EXPECT_EQ(nullptr, Payload(packet_open_payload(&e, encoded->packet, other.get(), &authenticated)));
    EXPECT_FALSE(authenticated);
    cipher_key_destroy(&key);
    encoder_result_destroy(&encoded);
}

}  // namespace
