// Messages through the core library between real accounts: one device
// encodes for the device nodes of its recipients, and each recipient device,
// in a session of its own, opens only what was addressed to it.
#include "CoreMessageDevices.h"

#include <memory>
#include <vector>

using namespace coretest;

namespace {

// Three users, two of them with two devices; made once (key files are slow
// to protect), each test's decode contexts closed after it.
struct World {
    // Members are initialised from top to bottom, and alice and aliceOther are both built from
    // aliceFirst, so the account has to stay above them. The same holds for bobFirst and Bob's two
    // devices. Carol needs no named account because she has a single device.
    TestAccount aliceFirst = makeAccount("alice@example.org", "alice-laptop", kPassword);
    Device alice{aliceFirst};
    Device aliceOther{makeOtherDevice(aliceFirst, "alice-desktop", kPassword)};
    TestAccount bobFirst = makeAccount("bob@example.org", "bob-laptop", kPassword);
    Device bob{bobFirst};
    Device bobOther{makeOtherDevice(bobFirst, "bob-phone", kPassword)};
    Device carol{makeAccount("carol@example.org", "carol-laptop", kPassword)};
};

// The devices are shared by the whole suite and a test sees them through the references below.
// What one test leaves open in a session would therefore still be there in the next one, which is
// why TearDown closes it.
class Messages : public testing::Test {
protected:
    // Runs once, before the first fixture object exists. The reference members below dereference
    // world when each fixture is constructed, so it has to be set by then.
    static void SetUpTestSuite() { world = new World; }
    static void TearDownTestSuite()
    {
        delete world;
        world = nullptr;
    }
    void TearDown() override
    {
        // Tests reuse ids such as "m0" and "m1" on the same sessions, and an id still open is
        // refused with ZEMVO_STATUS_DECODE_EXISTS. Without this loop the outcome of a test would
        // depend on which one ran before it.
        for (const Device *d : {&alice, &aliceOther, &bob, &bobOther, &carol})
            d->closeAll();
    }
    static World *world;
    Device &alice = world->alice;
    Device &aliceOther = world->aliceOther;
    Device &bob = world->bob;
    Device &bobOther = world->bobOther;
    Device &carol = world->carol;

    // Alice's message for exactly the given nodes.
    ByteVector encode(const std::string &body, std::initializer_list<node *> nodes, std::string *bodyKeyOwner = nullptr)
    {
        // The encode is a sequence on one id: begin, set data, TTL and BOR, make the packet, take
        // the outbox record, end. The id names state kept in Alice's session, so each step has to
        // come before activeSessionEndEncode. The checks are EXPECT_ ones because the ASSERT_
        // macros cannot be used in a function that returns a value.
        Releaser r;
        int32_t status = 0;
        CFStringRef id = r(activeSessionBeginEncode(alice.session, r(cfString("1000")), r(cfString("Ovgroup")), &status));
        EXPECT_EQ(1, status);
        EXPECT_EQ(1, activeSessionEncodeSetData(alice.session, r(cfData(body)), id));
        EXPECT_EQ(1, activeSessionEncodeSetTTL(alice.session, r(numberFromLong(3600)), id));
        EXPECT_EQ(1, activeSessionEncodeSetBOR(alice.session, r(numberFromLong(30)), id));
        // The array is sized for the list up front and filled by index, one slot for each
        // recipient device, so a user with two devices takes two nodes.
        crypto_array *array = node_array_create(static_cast<uint32_t>(nodes.size()));
        uint32_t i = 0;
        for (node *n : nodes)
            EXPECT_TRUE(crypto_array_set_item(array, i++, n, false));
        CFDataRef packet = r(activeSessionEncodePacket(alice.session, array, id, &status));
        // Callers pass the results of published() directly and keep no pointer to them, so the
        // nodes are given up here together with the array. Nothing may use a node after it has
        // been passed to encode().
        crypto_array_destroy(&array, true);
        EXPECT_EQ(1, status);
        // The record describes the packet just made: type and TTL come back as they were set on
        // the encode, and the timestamp is the 1700000100 handed in here.
        ZemvoOutboxRecord *outbox = activeSessionEncodeGetOutbox(alice.session, &status, r(numberFromLong(1700000100)), id);
        EXPECT_NE(nullptr, outbox);
        // A failed EXPECT_NE does not leave the function, so the fields are read only behind this
        // test.
        if (outbox) {
            EXPECT_EQ("1000", text(outbox->type));
            EXPECT_EQ(1700000100, intFromNumber(outbox->timestamp));
            // Just the first letter of the pending id is checked. A record converted from a
            // received copy carries its decode id instead, as the companion record in the first
            // test shows.
            EXPECT_EQ('T', text(outbox->pendingID)[0]);
            EXPECT_EQ(3600, intFromNumber(outbox->ttl));
            EXPECT_EQ(text(r(zemvoContextLocalUserHash(alice.session, alice.keys->serverIDHash))),
                      text(outbox->senderUserID));
            EXPECT_EQ(text(alice.keys->appID), text(outbox->senderAppID));
            EXPECT_FALSE(bytes(outbox->bodyKey).empty());
            if (bodyKeyOwner)
                *bodyKeyOwner = std::string(bytes(outbox->bodyKey).begin(), bytes(outbox->bodyKey).end());
        }
        freeZemvoOutbox(&outbox);
        EXPECT_EQ(1, activeSessionEndEncode(alice.session, id));
        // Ending removes the encode from the session, so the same id is unknown the second time.
        EXPECT_EQ(ZEMVO_STATUS_NO_ENCODE, activeSessionEndEncode(alice.session, id));
        return bytes(packet);
    }
};

World *Messages::world = nullptr;

// Gives an empty string for a null record or payload, so a failed unlock shows up as a failed
// comparison and not as a crash. The expected bodies in these tests are not empty, which keeps the
// two cases apart.
std::string bodyOf(const ZemvoContextDecode *record)
{
    if (!record || !record->payload)
        return {};
    ByteVector b = bytes(record->payload->body);
    return std::string(b.begin(), b.end());
}

// Each recipient publishes a different ephemeral key (index 0, 1 and 2). A mix-up between the
// nodes of one packet would then show as a wrong key id, which equal indexes could hide.
TEST_F(Messages, OpensOnEveryNodeAndNowhereElse)
{
    // Alice writes to Bob's two devices and her own other device.
    ByteVector packet = encode("hello bob", {bob.published(0), bobOther.published(1), aliceOther.published(2)});
    Releaser r;
    CFDataRef bytesIn = r(cfData(packet));
    const struct {
        const Device *device;
        int keyIndex;
    } nodes[] = {{&bob, 0}, {&bobOther, 1}, {&aliceOther, 2}};
    for (const auto &n : nodes) {
        // The same id "m1" works for all three devices because each keeps its decode contexts in
        // its own session.
        ASSERT_EQ(1, n.device->open("m1", alice, bytesIn));
        const int64_t id = n.device->keyId("m1");
        // Opening already reads from the header which of the device's own ephemeral keys the
        // packet was made for. That id is then used to pick the private key for the unlock.
        EXPECT_EQ(n.device->ephemeral[n.keyIndex].identifier, id);
        const ZemvoContextDecode *opened =
            activeSessionDecodeCtxUnlock(n.device->session, r(cfString("m1")), n.device->privateKey(id));
        ASSERT_NE(nullptr, opened);
        EXPECT_EQ("hello bob", bodyOf(opened));
        EXPECT_EQ("Ovgroup", text(opened->payload->vGroupID));
        EXPECT_EQ(1000, opened->payload->type);
        EXPECT_EQ(3600, opened->payload->ttl);
        EXPECT_EQ(30, opened->payload->bor);
        EXPECT_FALSE(bytes(opened->bodyKey).empty());
        // The unlocked context keeps what is read again (its packet and
        // the sender's chain are let go): the key id and the same record.
        EXPECT_EQ(id, n.device->keyId("m1"));
        // Comparing pointers shows that the second unlock hands back the stored record and
        // decrypts nothing anew, which is also why it can do without a private key.
        EXPECT_EQ(opened, activeSessionDecodeCtxUnlock(n.device->session, r(cfString("m1")), nullptr));
        EXPECT_EQ("hello bob", bodyOf(opened));
    }
    // Alice's other device turns its copy into her own sent message.
    int32_t status = 0;
    // This has to follow the unlock: converting a context that is open but still locked gives
    // ZEMVO_STATUS_NOT_UNLOCKED.
    ZemvoOutboxRecord *companion = activeSessionDecodeConvertOutbox(aliceOther.session, r(cfString("m1")),
                                                              r(numberFromLong(1700000200)), r(cfString("1000")),
                                                              &status);
    ASSERT_NE(nullptr, companion);
    // The decode id becomes the pending id, and the sender is the local user, since both of
    // Alice's devices belong to one user.
    EXPECT_EQ("m1", text(companion->pendingID));
    EXPECT_EQ(text(r(zemvoContextLocalUserHash(aliceOther.session, aliceOther.keys->serverIDHash))),
              text(companion->senderUserID));
    EXPECT_EQ(1700000200, intFromNumber(companion->timestamp));
    freeZemvoOutbox(&companion);

    // Carol was no node: the header names no key for her, and no key opens it.
    ASSERT_EQ(1, carol.open("m1", alice, bytesIn));
    // Opening succeeds even for a device that is no recipient, since it judges the sender and the
    // packet. A key id of 0 is how a caller learns that nothing in it is for this device.
    EXPECT_EQ(0, carol.keyId("m1"));
    EXPECT_EQ(nullptr, activeSessionDecodeCtxUnlock(carol.session, r(cfString("m1")), carol.privateKey(11)));
    // Bob's laptop holds only its own keys: another of its keys does not open it.
    ASSERT_EQ(1, bob.open("m2", alice, bytesIn));
    // A fresh id is needed here. "m1" is already unlocked on this device and would return its
    // record whatever key was passed.
    EXPECT_EQ(nullptr, activeSessionDecodeCtxUnlock(bob.session, r(cfString("m2")), bob.privateKey(12)));
}

TEST_F(Messages, KeptBodyKeyReopensWithoutThePrivateKey)
{
    ByteVector packet = encode("kept", {bob.published(0)});
    Releaser r;
    CFDataRef bytesIn = r(cfData(packet));
    ASSERT_EQ(1, bob.open("m1", alice, bytesIn));
    const ZemvoContextDecode *first =
        activeSessionDecodeCtxUnlock(bob.session, r(cfString("m1")), bob.privateKey(bob.keyId("m1")));
    ASSERT_NE(nullptr, first);
    // The body key is copied out before the context is closed, because the record belongs to the
    // context and must not be read after the close.
    CFDataRef bodyKey = r(cfData(bytes(first->bodyKey)));
    EXPECT_EQ(1, activeSessionCloseDecodeCtx(bob.session, r(cfString("m1"))));
    EXPECT_EQ(ZEMVO_STATUS_NO_DECODE, activeSessionCloseDecodeCtx(bob.session, r(cfString("m1"))));
    // After a restart the key pair is consumed; the stored body key opens it.
    ASSERT_EQ(1, bob.open("m1", alice, bytesIn, nullptr, bodyKey));
    EXPECT_EQ("kept", bodyOf(activeSessionDecodeCtxUnlock(bob.session, r(cfString("m1")), nullptr)));
    // Another installation's seal of the key opens nothing here.
    ASSERT_EQ(1, bobOther.open("m1", alice, bytesIn, nullptr, bodyKey));
    EXPECT_EQ(nullptr, activeSessionDecodeCtxUnlock(bobOther.session, r(cfString("m1")), nullptr));
}

TEST_F(Messages, PacketsThatAreNotTheSendersAreRefused)
{
    ByteVector packet = encode("from alice", {bob.published(0)});
    Releaser r;
    ByteVector tampered = packet;
    // XOR with 1 flips the lowest bit, so the byte is certain to differ from the original whatever
    // its value was.
    tampered[tampered.size() / 2] ^= 0x01;
    // Bob's records of each sender, sealed once and used for every message,
    // as the client stores them: a record seen before is checked again.
    struct Records {
        ZemvoUserStorage *user;
        ZemvoAppStorage *app;
    };
    std::vector<Records> made;
    // The vector owns the records and the lambda returns a copy of the two pointers. Several rows
    // can therefore share one pair while each record is freed once, in the loop after the cases.
    auto records = [&](const Device &user, const Device &device) {
        made.push_back({bob.userRecord(user), bob.appRecord(device)});
        return made.back();
    };
    // User and device records are mixed on purpose. The first and last pairs belong together, but
    // the last names a device that did not send this packet; the middle two join Alice with Carol.
    const Records genuine = records(alice, alice), carolsUser = records(carol, alice),
                  carolsDevice = records(alice, carol), otherDevice = records(aliceOther, aliceOther);
    CFDataRef carolsRoot = carol.keys->rootPublicKey;
    // The order of the rows matters. The first must be genuine, because "m0" is used again below,
    // and the last two repeat earlier pairs to show that neither an earlier success nor a refusal
    // changes the verdict. The cut row needs a packet of at least 40 bytes.
    const struct {
        const char *what;
        Records sender;
        CFDataRef signingKey;  // a room's key for the sender, in place of the record's
        ByteVector bytes;
        int32_t status;
    } cases[] = {
        {"genuine", genuine, nullptr, packet, 1},
        {"claimed by carol's user, alice's device", carolsUser, nullptr, packet, ZEMVO_STATUS_CORRUPT_MESSAGE},
        {"alice's user, carol's device", carolsDevice, nullptr, packet, ZEMVO_STATUS_CORRUPT_MESSAGE},
        {"alice's other device", otherDevice, nullptr, packet, ZEMVO_STATUS_CORRUPT_MESSAGE},
        {"one byte changed", genuine, nullptr, tampered, ZEMVO_STATUS_CORRUPT_MESSAGE},
        {"cut short", genuine, nullptr, ByteVector(packet.begin(), packet.begin() + 40), ZEMVO_STATUS_CORRUPT_MESSAGE},
        {"empty", genuine, nullptr, ByteVector(), ZEMVO_STATUS_VALIDATION},
        {"genuine records, carol's root key given", genuine, carolsRoot, packet, ZEMVO_STATUS_CORRUPT_MESSAGE},
        {"carol's device again", carolsDevice, nullptr, packet, ZEMVO_STATUS_CORRUPT_MESSAGE},
        {"genuine again", genuine, nullptr, packet, 1},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each row gets its own id, "m0" to "m9". With a shared id, the rows after the first
        // success would report that the context exists and not what is wrong with the packet.
        const std::string id = "m" + std::to_string(n++);
        EXPECT_EQ(c.status, bob.openWith(id, c.sender.user, c.sender.app, r(cfData(c.bytes)), nullptr, c.signingKey))
            << c.what;
    }
    for (Records &m : made) {
        freeZemvoAppStorage(&m.app);
        ZemvoUserStorageFree(&m.user);
    }
    // "m0" was opened by the first row and is still open, so even a genuine packet is refused
    // under that id.
    EXPECT_EQ(ZEMVO_STATUS_DECODE_EXISTS, bob.open("m0", alice, r(cfData(packet))));
    int32_t status = 0;
    EXPECT_EQ(nullptr, activeSessionDecodeCtxGetKeyID(bob.session, r(cfString("unknown")), &status));
    EXPECT_EQ(ZEMVO_STATUS_NO_DECODE, status);
    // "m0" is open but was not unlocked in this test, so there is no body yet from which to make a
    // sent message.
    EXPECT_EQ(nullptr, activeSessionDecodeConvertOutbox(bob.session, r(cfString("m0")), nullptr, r(cfString("1000")),
                                                        &status));
    EXPECT_EQ(ZEMVO_STATUS_NOT_UNLOCKED, status);
}

TEST_F(Messages, EncodingRefusesWhatCannotBeSent)
{
    Releaser r;
    int32_t status = 0;
    // The packet's content type holds 16 bits: a larger type is refused, never cut.
    for (const char *type : {"text", "", "70000", "-1", "1000000000000"}) {
        // Reset in each round, so that the status left by the refusal before cannot satisfy the
        // check.
        status = 0;
        // Cut to 16 bits, 70000 would become 4464 and 1000000000000 would become 4096, both of
        // which look like ordinary types. The refusal has to come before any narrowing.
        EXPECT_EQ(nullptr, activeSessionBeginEncode(alice.session, r(cfString(type)), r(cfString("Ox")), &status));
        EXPECT_EQ(ZEMVO_STATUS_VALIDATION, status) << type;
    }
    CFStringRef id = r(activeSessionBeginEncode(alice.session, r(cfString("1000")), r(cfString("Ox")), &status));
    ASSERT_EQ(1, status);
    EXPECT_EQ(33, CFStringGetLength(id));
    CFStringRef unknown = r(cfString("E0000"));
    EXPECT_EQ(ZEMVO_STATUS_NO_ENCODE, activeSessionEncodeSetData(alice.session, r(cfData(std::string("x"))), unknown));
    // The refused null leaves the encode without data, and the first packet attempt below relies
    // on that.
    EXPECT_EQ(ZEMVO_STATUS_EMPTY_MESSAGE, activeSessionEncodeSetData(alice.session, nullptr, id));
    EXPECT_EQ(ZEMVO_STATUS_VALIDATION, activeSessionEncodeSetTTL(alice.session, r(numberFromLong(-1)), id));
    crypto_array *none = node_array_create(0);
    // Both data and recipients are missing here, and the missing data is reported first. Once data
    // is set, the same empty array gives ZEMVO_STATUS_NO_RECIPIENTS.
    EXPECT_EQ(nullptr, activeSessionEncodePacket(alice.session, none, id, &status));
    EXPECT_EQ(ZEMVO_STATUS_EMPTY_MESSAGE, status);
    ASSERT_EQ(1, activeSessionEncodeSetData(alice.session, r(cfData(std::string("x"))), id));
    EXPECT_EQ(nullptr, activeSessionEncodePacket(alice.session, none, id, &status));
    EXPECT_EQ(ZEMVO_STATUS_NO_RECIPIENTS, status);
    crypto_array_destroy(&none, true);
    // The refusals above did not end the encode; it is still there to be closed.
    EXPECT_EQ(1, activeSessionEndEncode(alice.session, id));

    // A device whose published values do not hold together never becomes a node.
    node *genuine = bob.published(0);
    ASSERT_NE(nullptr, genuine);
    EXPECT_EQ(text(bob.keys->appID), text(r(zemvoRecipientNodeID(genuine))));
    node_destroy(&genuine);
    // Made again from the same values (the node checked before stands for
    // them), it still verifies; the node kept never stands for other values.
    node *again = bob.published(0);
    ASSERT_NE(nullptr, again);
    const crypto_engine engine = crypto_engine_get_default();
    EXPECT_EQ(1, node_verify(again, &engine));
    EXPECT_EQ(text(bob.keys->appID), text(r(zemvoRecipientNodeID(again))));
    node_destroy(&again);
    EXPECT_EQ(nullptr, bob.published(0, &carol)) << "bob's device under carol's root key";
    EXPECT_EQ(nullptr, bob.published(0, nullptr, 1)) << "an ephemeral key with another key's signature";
    // Key 1 with its own signature is accepted, so the refusal just above comes from pairing key 0
    // with the signature of key 1, not from either of them alone.
    node *other = bob.published(1);
    ASSERT_NE(nullptr, other) << "another ephemeral key of the same device";
    node_destroy(&other);
}

TEST_F(Messages, DeviceChainHoldsOnlyForItsOwnValues)
{
    Releaser r;
    const ZemvoDeviceKeys *b = bob.keys, *c = carol.keys;
    // The fields stand in the order in which zemvoIdentityChainVerify takes its arguments.
    struct Case {
        const char *what;
        CFStringRef root;
        CFDataRef rootKey;
        CFStringRef app;
        CFDataRef nodeKey, signature;
        int32_t status;
    };
    // Each failing row changes one value of the genuine one. Well-formed values that do not belong
    // together give ZEMVO_STATUS_CORRUPT_MESSAGE, while a missing or malformed value gives
    // ZEMVO_STATUS_VALIDATION.
    const Case cases[] = {
        {"bob's device", b->serverIDHash, b->rootPublicKey, b->appID, b->nodePublicKey, b->nodeSignature,
         ZEMVO_STATUS_SUCCESS},
        {"under carol's root key", b->serverIDHash, c->rootPublicKey, b->appID, b->nodePublicKey, b->nodeSignature,
         ZEMVO_STATUS_CORRUPT_MESSAGE},
        {"carol's node key", b->serverIDHash, b->rootPublicKey, b->appID, c->nodePublicKey, b->nodeSignature,
         ZEMVO_STATUS_CORRUPT_MESSAGE},
        {"no app id", b->serverIDHash, b->rootPublicKey, r(cfString("")), b->nodePublicKey, b->nodeSignature,
         ZEMVO_STATUS_VALIDATION},
        {"a signature that is no signature", b->serverIDHash, b->rootPublicKey, b->appID, b->nodePublicKey,
         r(cfData(std::string("not a signature"))), ZEMVO_STATUS_VALIDATION},
        {"no root key", b->serverIDHash, nullptr, b->appID, b->nodePublicKey, b->nodeSignature,
         ZEMVO_STATUS_VALIDATION},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.status, zemvoIdentityChainVerify(k.root, k.rootKey, k.app, k.nodeKey, k.signature)) << k.what;
}

TEST_F(Messages, OneToOneIdIsTheSameOnBothEnds)
{
    Releaser r;
    int32_t status = 0;
    auto idFor = [&](const Device &self, std::initializer_list<const Device *> others, bool room) {
        // The null callbacks make this a plain pointer array: the records are not CF objects and
        // must not be retained or released by it. The vector keeps them for freeing, which has to
        // wait until the id has been made.
        CFMutableArrayRef users = CFArrayCreateMutable(nullptr, 0, nullptr);
        std::vector<ZemvoUserStorage *> records;
        for (const Device *o : others) {
            records.push_back(self.userRecord(*o));
            CFArrayAppendValue(users, records.back());
        }
        CFStringRef id = activeSessionGenerateVGroupID(self.session, users, room, &status);
        for (ZemvoUserStorage *u : records)
            ZemvoUserStorageFree(&u);
        CFRelease(users);
        std::string out = text(id);
        if (id)
            CFRelease(id);
        return out;
    };
    const std::string fromAlice = idFor(alice, {&bob}, false);
    EXPECT_EQ('O', fromAlice[0]);
    EXPECT_EQ(fromAlice, idFor(bob, {&alice}, false));
    // Bob's phone and Alice's desktop arrive at the same id, so it depends on the two users and
    // not on their devices.
    EXPECT_EQ(fromAlice, idFor(bobOther, {&aliceOther}, false));
    EXPECT_NE(fromAlice, idFor(carol, {&bob}, false));
    // The room flag decides before the number of members does: with the same single member the id
    // starts with 'S' and not 'O'.
    EXPECT_EQ('S', idFor(alice, {&bob}, true)[0]);
    const std::string group = idFor(alice, {&bob, &carol}, false);
    EXPECT_EQ('G', group[0]);
    // The letter G followed by 64 characters.
    EXPECT_EQ(65u, group.size());
    // Unlike the one-to-one id, a group id is not derived from its members alone: the same people
    // can have several groups, and each call gives a new id.
    EXPECT_NE(group, idFor(alice, {&bob, &carol}, false));
    // Without members (a room or group made before they are added): a
    // fresh id of the kind.
    EXPECT_EQ('G', idFor(alice, {}, false)[0]);
    EXPECT_EQ(ZEMVO_STATUS_SUCCESS, status);
    EXPECT_EQ('S', idFor(alice, {}, true)[0]);
}

}
