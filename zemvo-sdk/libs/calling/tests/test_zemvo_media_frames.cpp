// The media frame sealer and opener as the call's media use them: a frame
// sealed by one member opens at another under the same call key, and the
// hub in between can neither read, alter, relabel, misattribute nor
// replay it; a sealer never reuses a counter.
#include "ZemvoMediaFrameOpener.h"
#include "ZemvoMediaFrameSealer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ZemvoCore;

namespace {

constexpr uint16_t kVideo = 1;
constexpr uint16_t kAudio = 2;
const std::string kCall = "call-7";
const std::string kAna = "hash-ana";
const std::string kBen = "hash-ben";

MediaKeyBytes callKey(uint8_t fill = 0x42)
{
    return MediaKeyBytes(32, fill);
}

// Bytes run 3, 10, 17 and so on modulo 256. As 7 is odd, the pattern repeats only after 256 bytes,
// so a changed or shifted byte shows in a comparison.
std::vector<uint8_t> plainFrame(size_t size = 300)
{
    std::vector<uint8_t> frame(size);
    for (size_t i = 0; i < size; ++i)
        frame[i] = uint8_t(i * 7 + 3);
    return frame;
}

// Each call uses up one counter of the sealer, so sealing the same bytes twice gives two different
// frames. EXPECT is used because gtest's ASSERT macros need a function that returns void.
std::string seal(ZemvoMediaFrameSealer &sealer, const std::vector<uint8_t> &plain, uint16_t packetId = kVideo)
{
    std::string frame;
    EXPECT_TRUE(sealer.seal(packetId, plain.data(), plain.size(), &frame));
    return frame;
}

ZemvoMediaFrameOpener::Result open(ZemvoMediaFrameOpener &opener, const std::string &frame,
                                   std::vector<uint8_t> *plain, const std::string &sender = kAna,
                                   uint16_t packetId = kVideo)
{
    return opener.open(sender, packetId, reinterpret_cast<const uint8_t *>(frame.data()), frame.size(), plain);
}

using Result = ZemvoMediaFrameOpener::Result;

} // namespace

// One sealer and one opener serve all sizes and both packet ids, so the eight frames carry
// counters 0 to 7 of a single epoch. Size 0 covers a frame that is nothing but header and tag.
TEST(MediaFrames, roundTripsKeepTheFrameAndHideIt)
{
    ZemvoMediaFrameSealer sealer(callKey(), kCall, kAna);
    ZemvoMediaFrameOpener opener(callKey(), kCall);
    for (size_t size : {size_t(0), size_t(1), size_t(300), size_t(70000)}) {
        const std::vector<uint8_t> plain = plainFrame(size);
        for (uint16_t packetId : {kVideo, kAudio}) {
            const std::string frame = seal(sealer, plain, packetId);
            ASSERT_EQ(frame.size(), size + ZemvoMediaFrameHeader::kSize + ZemvoMediaFrameHeader::kTagSize);
            EXPECT_EQ(uint8_t(frame[0]), ZemvoMediaFrameHeader::kVersion);
            // Searching for a very short piece proves nothing: it could turn up in the ciphertext
            // by chance, and an empty one is always found. From 16 bytes on, a match would mean
            // plain text.
            if (size >= 16) {
                EXPECT_EQ(frame.find(std::string(plain.begin(), plain.begin() + 16)), std::string::npos);
            }
            std::vector<uint8_t> opened;
            ASSERT_EQ(open(opener, frame, &opened, kAna, packetId), Result::Opened) << size;
            EXPECT_EQ(opened, plain);
        }
    }
}

// What the hub (or anyone between the members) might do to a frame.
struct Attack
{
    const char *name;
    // Changes whichever of the three it needs and leaves the others, so each case departs from a
    // valid delivery in one respect.
    std::function<void(std::string *frame, std::string *sender, uint16_t *packetId)> apply;
};

class MediaFrameAttacks : public ::testing::TestWithParam<Attack>
{
};

// Runs once per attack below. Each run seals three frames: counter 0 makes the sender known,
// counter 1 is tampered with, and counter 2 must still open afterwards.
TEST_P(MediaFrameAttacks, frameIsDroppedAndNothingIsWritten)
{
    ZemvoMediaFrameSealer sealer(callKey(), kCall, kAna);
    ZemvoMediaFrameOpener opener(callKey(), kCall);
    std::vector<uint8_t> opened;
    // The opener already knows the sender: the attack meets its key.
    ASSERT_EQ(open(opener, seal(sealer, plainFrame()), &opened), Result::Opened);

    // Counter 1 has not been delivered yet, so the expected result is Unopened; sending the first
    // frame again would be refused as a replay and would hide what the attack does.
    std::string frame = seal(sealer, plainFrame());
    std::string sender = kAna;
    uint16_t packetId = kVideo;
    GetParam().apply(&frame, &sender, &packetId);
    // Marker bytes: they have to survive the failed call unchanged.
    std::vector<uint8_t> untouched = {9, 9, 9};
    EXPECT_EQ(opener.open(sender, packetId, reinterpret_cast<const uint8_t *>(frame.data()), frame.size(),
                          &untouched),
              Result::Unopened);
    EXPECT_EQ(untouched, (std::vector<uint8_t>{9, 9, 9}));
    // A failed attempt leaves the sender's next frame opening.
    ASSERT_EQ(open(opener, seal(sealer, plainFrame()), &opened), Result::Opened);
}

// The untouched frame has 329 bytes: version at 0, epoch at 1 to 4, counter at 5 to 12, ciphertext
// from 13 and the tag in the last 16. Flipping a bit of byte 5 turns counter 1 into 2^56 + 1, far
// past the highest seen, so the replay window alone would let it through and the tag has to refuse
// it. Resizing to 20 goes below the 29 byte minimum, while cutting one byte leaves a frame of
// plausible length whose last 16 bytes are no longer the tag.
INSTANTIATE_TEST_SUITE_P(
    Tampering, MediaFrameAttacks,
    ::testing::Values(
        Attack{"version", [](std::string *f, std::string *, uint16_t *) { (*f)[0] ^= 0x01; }},
        Attack{"epoch", [](std::string *f, std::string *, uint16_t *) { (*f)[2] ^= 0x10; }},
        Attack{"counter", [](std::string *f, std::string *, uint16_t *) { (*f)[5] ^= 0x01; }},
        Attack{"payload", [](std::string *f, std::string *, uint16_t *) { (*f)[40] ^= 0x80; }},
        Attack{"tag", [](std::string *f, std::string *, uint16_t *) { f->back() ^= 0x01; }},
        Attack{"truncated", [](std::string *f, std::string *, uint16_t *) { f->resize(f->size() - 1); }},
        Attack{"too short", [](std::string *f, std::string *, uint16_t *) { f->resize(20); }},
        Attack{"empty", [](std::string *f, std::string *, uint16_t *) { f->clear(); }},
        Attack{"plain frame",
               [](std::string *f, std::string *, uint16_t *) {
                   // Long enough to be read as a header, but its first byte is 3 and not the
                   // version 1.
                   const std::vector<uint8_t> plain = plainFrame();
                   f->assign(plain.begin(), plain.end());
               }},
        Attack{"relabelled as sound", [](std::string *, std::string *, uint16_t *id) { *id = kAudio; }},
        Attack{"passed off as another member's", [](std::string *, std::string *s, uint16_t *) { *s = kBen; }},
        Attack{"sealed under another call key",
               [](std::string *f, std::string *, uint16_t *) {
                   // Same call and sender, but a call key of 0x43 bytes in place of 0x42, so the
                   // derived key differs.
                   ZemvoMediaFrameSealer other(callKey(0x43), kCall, kAna);
                   *f = seal(other, plainFrame());
               }},
        Attack{"sealed for another call",
               [](std::string *f, std::string *, uint16_t *) {
                   // Here only the call id differs. It is part of the derivation input, so the
                   // same call key still gives another media key.
                   ZemvoMediaFrameSealer other(callKey(), "call-8", kAna);
                   *f = seal(other, plainFrame());
               }}),
    [](const ::testing::TestParamInfo<Attack> &info) {
        // gtest accepts only letters, digits and underscores in a test name, so "too short"
        // becomes "too_short". The names must stay distinct after this. The cast is needed because
        // isalnum is undefined for negative char values.
        std::string name = info.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(MediaFrames, replaysAreRefusedAndReorderingWithinTheWindowIsNot)
{
    ZemvoMediaFrameSealer sealer(callKey(), kCall, kAna);
    ZemvoMediaFrameOpener opener(callKey(), kCall);
    std::vector<std::string> frames;
    // 256 + 20 = 276 frames with counters 0 to 275, so the index of a frame is also its counter.
    for (size_t i = 0; i < ZemvoReplayWindow::kSize + 20; ++i)
        frames.push_back(seal(sealer, plainFrame(40)));
    std::vector<uint8_t> plain;
    // Arrival order: newest of the first ten first, then the others.
    const std::vector<size_t> firstTen = {9, 3, 0, 8, 1, 2, 7, 4, 6, 5};
    // Counter 9 arrives first and becomes the highest; the others are at most 9 behind it and each
    // still opens once.
    for (size_t i : firstTen)
        EXPECT_EQ(open(opener, frames[i], &plain), Result::Opened) << i;
    for (size_t i : firstTen)
        EXPECT_EQ(open(opener, frames[i], &plain), Result::Replayed) << i;

    // Once the newest is a window past a frame, that frame is too old.
    const size_t newest = frames.size() - 1;
    EXPECT_EQ(open(opener, frames[newest], &plain), Result::Opened);
    // The newest is 275, so this is counter 20, which is 255 behind: the last place in the window.
    EXPECT_EQ(open(opener, frames[newest - ZemvoReplayWindow::kSize + 1], &plain), Result::Opened);
    // Counter 19 is 256 behind. It was never delivered, yet it is reported as Replayed, because
    // the window can no longer tell whether it was taken.
    EXPECT_EQ(open(opener, frames[newest - ZemvoReplayWindow::kSize], &plain), Result::Replayed);
    EXPECT_EQ(open(opener, frames[newest], &plain), Result::Replayed);
}

// A member that joins the same call again seals under a new epoch; its
// earlier session's frames cannot be played again after that.
TEST(MediaFrames, aLaterSessionRetiresTheEarlierOne)
{
    ZemvoMediaFrameOpener opener(callKey(), kCall);
    // Fixed epochs 1 and 2 make sure the sessions differ, and both counters start at 0, so only
    // the epoch tells their frames apart.
    ZemvoMediaFrameSealer first(callKey(), kCall, kAna, 1, 0);
    ZemvoMediaFrameSealer second(callKey(), kCall, kAna, 2, 0);
    const std::string early = seal(first, plainFrame());
    const std::string late = seal(first, plainFrame());
    std::vector<uint8_t> plain;
    ASSERT_EQ(open(opener, early, &plain), Result::Opened);
    ASSERT_EQ(open(opener, seal(second, plainFrame()), &plain), Result::Opened);
    // Counter 1 of the first session was never delivered, so it is the retired epoch that gets it
    // refused and not a used counter.
    EXPECT_EQ(open(opener, late, &plain), Result::Replayed);
    EXPECT_EQ(open(opener, early, &plain), Result::Replayed);
    // The refused frames must not have switched the opener back to the old epoch.
    EXPECT_EQ(open(opener, seal(second, plainFrame()), &plain), Result::Opened);
}

TEST(MediaFrames, aSpentCounterSealsNothingMore)
{
    // Starts one below the spent value, so exactly one frame can be sealed.
    ZemvoMediaFrameSealer sealer(callKey(), kCall, kAna, 5, ZemvoMediaFrameSealer::kSpentCounter - 1);
    ZemvoMediaFrameOpener opener(callKey(), kCall);
    const std::vector<uint8_t> plain = plainFrame();
    std::string last;
    ASSERT_TRUE(sealer.seal(kVideo, plain.data(), plain.size(), &last));
    // The text shows that a refused seal leaves the output string alone. The second refusal uses
    // the other packet id, as both ids draw on one counter.
    std::string refused = "left alone";
    EXPECT_FALSE(sealer.seal(kVideo, plain.data(), plain.size(), &refused));
    EXPECT_FALSE(sealer.seal(kAudio, plain.data(), plain.size(), &refused));
    EXPECT_EQ(refused, "left alone");
    std::vector<uint8_t> opened;
    // The highest counter in use must also pass through the header, the nonce and the replay
    // window.
    EXPECT_EQ(open(opener, last, &opened), Result::Opened);
    EXPECT_EQ(opened, plain);
}

TEST(MediaFrames, aMissingOrShortCallKeySealsNothing)
{
    // 0 and 15 bytes: no key at all, and one byte short of the minimum of 16.
    for (size_t size : {size_t(0), ZemvoMediaKey::kMinCallKeySize - 1}) {
        ZemvoMediaFrameSealer sealer(MediaKeyBytes(size, 0x42), kCall, kAna);
        EXPECT_FALSE(sealer.isValid());
        const std::vector<uint8_t> plain = plainFrame();
        std::string frame;
        EXPECT_FALSE(sealer.seal(kVideo, plain.data(), plain.size(), &frame));
        EXPECT_TRUE(frame.empty());
    }
}
