// What the program relies on when it writes and reads its wire formats:
// presence, defaults, unknown data kept, and refusal of bad input without a
// crash. Run under ASan/UBSan.
#include "ContactBackup.pb.h"
#include "DeviceToDevice.pb.h"
#include "MessageBody.pb.h"
#include "Switchboard.pb.h"
#include "ZemvoProtoRegistry.h"

#include <google/protobuf/descriptor.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace {

// Takes ints so that values above 127, such as 144, can stand in a brace list without a narrowing
// error. The cast keeps the low eight bits, so one list entry gives one byte, 0x00 included.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Base-128 encoding, low seven bits first, with 0x80 set while more bytes follow. For 300 the loop
// writes 0x2c | 0x80 = 0xac and leaves 2, which becomes the last byte: 0xac 0x02.
std::string varint(uint64_t v)
{
    std::string out;
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    // The last group carries no continuation bit. Zero skips the loop and still yields one byte,
    // 0x00.
    out.push_back(static_cast<char>(v));
    return out;
}

// The tag is the field number shifted by three, plus wire type 2. Field 1 with "a" gives 0x0a 0x01
// 'a'; field 42 gives 42 * 8 + 2 = 338, a two-byte tag 0xd2 0x02. An empty body still writes its
// zero length, which marks the field as present.
std::string lengthDelimited(int field, const std::string &body)
{
    return varint(static_cast<uint64_t>(field) << 3 | 2) + varint(body.size()) + body;
}

// A body that uses most of the schema, to corrupt and truncate.
MessageBody richBody()
{
    MessageBody body;
    body.set_senderusername("alice@example.org");
    MessageBody_Text *text = body.mutable_text();
    text->set_text("hello @Ann! \xF0\x9F\x91\x8D");
    MessageBody_Text_MentionMsg *mention = text->add_mentionlist();
    // '@' is at index 6 and '!' at 10, so the range covers "@Ann" with its end one past the last
    // character.
    mention->set_startindex(6);
    mention->set_endindex(10);
    mention->set_userid("hash-ann");
    // Name and first column name are both required, as are both ends of the text cut and the
    // button's alias below. Leaving one out here would make the untouched body fail to parse and
    // hide what the required-field cases test.
    MessageBody_Text_TableMeta *table = text->mutable_tablemeta();
    table->set_name("Menu");
    table->set_firstcolumnname("Dish");
    table->add_items()->set_response("soup");
    MessageBody_Text_TextCut *cut = text->add_textcut();
    cut->set_startindex(1);
    cut->set_endindex(2);
    MessageBody_Text_ButtonMsg_Button *button = text->mutable_buttons()->add_button();
    button->mutable_dmbutton()->set_idhash("hash-bob");
    button->mutable_dmbutton()->set_useralias("bob");
    button->set_preferred(true);
    text->add_links()->set_url("https://example.org/");
    body.add_targetusers("bob@example.org");
    // Zero here and false below equal what an unset field reads, but setting them records
    // presence, so both reach the wire.
    body.set_edittimestamp(0);
    body.add_reactions()->set_identifier("\xE2\x9D\xA4");
    body.set_iscontentedited(false);
    return body;
}

} // namespace

// senderusername: protoc lower-cases accessors; the field itself is senderUserName.
TEST(WireBasics, emptyInputGivesAllUnset)
{
    MessageBody body;
    ASSERT_TRUE(body.ParseFromString(std::string()));
    EXPECT_EQ(body.content_case(), MessageBody::CONTENT_NOT_SET);
    EXPECT_FALSE(body.has_senderusername());
    EXPECT_FALSE(body.has_iscontentedited());
    EXPECT_EQ(body.ByteSizeLong(), 0u);
}

TEST(WireBasics, textDefaultsToError)
{
    MessageBody_Text text;
    // The input is 0x12 0x00, so something is parsed, yet the text field itself stays unset and
    // its getter falls back to the default.
    ASSERT_TRUE(text.ParseFromString(lengthDelimited(2, "")));
    EXPECT_FALSE(text.has_text());
    EXPECT_EQ(text.text(), "Error");
    // Clear() must bring the schema default back, not leave "hi" or an empty string behind, and
    // the default itself must not be written out.
    text.set_text("hi");
    text.Clear();
    EXPECT_EQ(text.text(), "Error");
    EXPECT_EQ(text.SerializeAsString(), "");
    // An unset text content of a body reads through to the default instance.
    MessageBody body;
    EXPECT_EQ(body.text().text(), "Error");
}

// Defaults that differ from the zero value of their type: a reader that assumed false or 0 for an
// absent field would get these wrong.
TEST(WireBasics, otherNonZeroDefaults)
{
    EXPECT_TRUE(MessageBody_KeyVerify().manuallyunverified());
    SwitchboardMessage_Logon logon;
    EXPECT_TRUE(logon.response());
    EXPECT_EQ(logon.api_version(), 2u);
    EXPECT_EQ(MessageBody_UploadError().errorcode(), MessageBody_UploadError::SERVER_ERROR);
    EXPECT_EQ(MessageBody_UploadError_User().errorcode(), MessageBody_UploadError::SERVER_ERROR);
}

// Presence, not value, decides what is written. For field 18 the tag is 18 << 3 = 144; its low
// seven bits are 0x10, with the continuation bit 144 again, and the rest is 1.
TEST(WireBasics, fieldSetToDefaultIsWritten)
{
    MessageBody body;
    body.set_iscontentedited(false);
    body.set_edittimestamp(0);
    // editTimestamp 11 -> 0x58 0x00; isContentEdited 18 -> two-byte tag 144 1.
    EXPECT_EQ(body.SerializeAsString(), bytes({0x58, 0x00, 144, 1, 0x00}));
    // Clearing removes the presence as well as the value, so nothing is left to write.
    body.clear_iscontentedited();
    body.clear_edittimestamp();
    EXPECT_EQ(body.SerializeAsString(), "");
}

// A one-byte tag has four bits for the field number, so 15 is the last that fits. Here 19 << 3 | 2
// = 154 takes two bytes. Calling the mutable accessor is enough to make the sub-message present,
// with length 0.
TEST(WireBasics, highFieldNumbersUseTwoByteTags)
{
    MessageBody body;
    body.mutable_editcontent();
    EXPECT_EQ(body.SerializeAsString(), bytes({154, 1, 0x00}));
}

TEST(WireBasics, knownFieldsInNumberOrderThenUnknown)
{
    MessageBody body;
    body.set_inreplyto("m1");   // 12
    body.set_senderusername("a");   // 1
    body.mutable_location();    // 9
    const std::string unknown = lengthDelimited(99, "future");
    // The unknown field is placed first in the input so that its position at the end of the output
    // comes from the serialiser. The argument is built before the parse clears the body, so
    // reusing the same object works.
    ASSERT_TRUE(body.ParseFromString(unknown + body.SerializeAsString()));
    const std::string out = body.SerializeAsString();
    EXPECT_EQ(out, lengthDelimited(1, "a") + lengthDelimited(9, "") + lengthDelimited(12, "m1") + unknown);
}

// Joining two serialised messages parses like merging them. Both fields belong to the content
// oneof, so reading the file drops the text read before it.
TEST(WireBasics, laterContentMemberWins)
{
    MessageBody text;
    text.mutable_text()->set_text("x");
    MessageBody file;
    file.mutable_file()->mutable_filemetadata()->set_name("a.png");
    MessageBody body;
    ASSERT_TRUE(body.ParseFromString(text.SerializeAsString() + file.SerializeAsString()));
    EXPECT_EQ(body.content_case(), MessageBody::kFile);
    EXPECT_EQ(body.file().filemetadata().name(), "a.png");
}

TEST(WireBasics, repeatedSubMessagesMergeAndScalarsTakeTheLast)
{
    MessageBody first;
    first.mutable_text()->set_text("one");
    first.mutable_text()->add_mentionlist()->set_userid("a");
    first.set_inreplyto("m1");
    MessageBody second;
    // The second body leaves the text string unset, so merging has nothing to overwrite "one"
    // with.
    second.mutable_text()->add_mentionlist()->set_userid("b");
    second.set_inreplyto("m2");
    MessageBody body;
    ASSERT_TRUE(body.ParseFromString(first.SerializeAsString() + second.SerializeAsString()));
    // The same oneof member read twice is merged: text kept, list appended.
    EXPECT_EQ(body.text().text(), "one");
    ASSERT_EQ(body.text().mentionlist_size(), 2);
    EXPECT_EQ(body.text().mentionlist(1).userid(), "b");
    EXPECT_EQ(body.inreplyto(), "m2");
}

TEST(WireBasics, boolAcceptsAnyVarint)
{
    MessageBody body;
    // After the tag, 0xff 0x01 decodes to 127 + 128 = 255; anything other than zero reads as true.
    ASSERT_TRUE(body.ParseFromString(bytes({144, 1, 0xff, 0x01})));
    EXPECT_TRUE(body.iscontentedited());
    // UINT64_MAX needs the longest varint, ten bytes: nine groups of seven bits cover 63, and the
    // last byte carries the one that remains.
    SwitchboardMessage_SendMessageConfirmation confirmation;
    // uint64 takes the full 64 bits.
    ASSERT_TRUE(confirmation.ParseFromString(bytes({0x08}) + varint(UINT64_MAX)));
    EXPECT_EQ(confirmation.client_msn(), UINT64_MAX);
}

// Enum values the schema does not declare: the field reads unset, the raw
// number survives a re-serialisation.
struct UnknownEnumCase
{
    // Becomes the suffix of the test name, so it must be unique in the suite and made of letters,
    // digits or underscores.
    const char *name;
    std::string wire;
    // Hides the message type, so one suite can cover enums from different message classes.
    std::function<bool(const std::string &)> parseAndCheck;
};

class UnknownEnumTest : public testing::TestWithParam<UnknownEnumCase>
{
};

TEST_P(UnknownEnumTest, readsDefaultAndSurvives)
{
    EXPECT_TRUE(GetParam().parseAndCheck(GetParam().wire));
}

// Builds a check that parses the wire, applies the given predicate and expects the very same bytes
// back. It suits input that is already in the order and form the serialiser writes. A lambda does
// not let M be deduced, so callers name it; the predicate is captured by copy and outlives this
// call.
template <typename M>
std::function<bool(const std::string &)> roundTrip(std::function<bool(const M &)> check)
{
    return [check](const std::string &wire) {
        M message;
        return message.ParseFromString(wire) && check(message) && message.SerializeAsString() == wire;
    };
}

// The tags 0x10, 0x28 and 0x30 are fields 2, 5 and 6 as varints. The two state cases carry their
// own checks because their output differs from their input.
INSTANTIATE_TEST_SUITE_P(
    Enums, UnknownEnumTest,
    testing::Values(
        UnknownEnumCase{"uploadErrorCode11", bytes({0x10, 11}),
                        roundTrip<MessageBody_UploadError>([](const MessageBody_UploadError &m) {
                            return !m.has_errorcode() && m.errorcode() == MessageBody_UploadError::SERVER_ERROR;
                        })},
        UnknownEnumCase{"kickCode7", bytes({0x10, 7}),
                        roundTrip<SwitchboardMessage_KickUser>([](const SwitchboardMessage_KickUser &m) {
                            return !m.has_code() && m.code() == SwitchboardMessage_KickUser::UNKNOWN;
                        })},
        UnknownEnumCase{"confirmationError12", bytes({0x28, 12}),
                        roundTrip<SwitchboardMessage_SendMessageConfirmation>(
                            [](const SwitchboardMessage_SendMessageConfirmation &m) {
                                return !m.has_error_code() &&
                                       m.error_code() == SwitchboardMessage_SendMessageConfirmation::SUCCESS;
                            })},
        UnknownEnumCase{"verificationStatus5", bytes({0x30, 5}),
                        roundTrip<ContactBackup_Contact>([](const ContactBackup_Contact &m) {
                            return !m.has_verificationstatus();
                        })},
        UnknownEnumCase{"stateChangesUnpacked", bytes({0x30, 2, 0x30, 9, 0x30, 5}),
                        [](const std::string &wire) {
                            MessageBody_Control_State state;
                            // The size is checked first, so the indexed reads below stay in range.
                            // From 2, 9, 5 the list keeps 2 and 5.
                            if (!state.ParseFromString(wire) || state.changes_size() != 2)
                                return false;
                            // Known values stay in the field, 9 moves to the unknown data.
                            return state.changes(0) == MessageBody_Control_Settings::TITLE &&
                                   state.changes(1) == MessageBody_Control_Settings::MASTERS &&
                                   state.SerializeAsString() == bytes({0x30, 2, 0x30, 5, 0x30, 9});
                        }},
        UnknownEnumCase{"stateChangesPacked", bytes({0x32, 3, 0, 1, 7}),
                        [](const std::string &wire) {
                            // 0x32 is field 6 as one length-delimited block holding 0, 1 and 7.
                            // The parser takes packed and unpacked input alike, while the
                            // serialiser writes one tag per value here, so three payload bytes
                            // come back as three pairs.
                            MessageBody_Control_State state;
                            return state.ParseFromString(wire) && state.changes_size() == 3 &&
                                   state.changes(2) == MessageBody_Control_Settings::COVERIMAGE &&
                                   state.SerializeAsString() == bytes({0x30, 0, 0x30, 1, 0x30, 7});
                        }}),
    [](const testing::TestParamInfo<UnknownEnumCase> &info) { return std::string(info.param.name); });

TEST(WireBasics, unknownFieldsSurviveInNestedMessages)
{
    // Field 42 inside MessageBody.File.Metadata (inside file, inside body).
    const std::string metadata = lengthDelimited(2, "a.png") + lengthDelimited(42, "kept");
    // Field 42 follows field 2 in the metadata because unknown data is written after known fields;
    // any other order would break the exact comparison below.
    const std::string wire = lengthDelimited(5, lengthDelimited(1, metadata));
    MessageBody body;
    ASSERT_TRUE(body.ParseFromString(wire));
    EXPECT_EQ(body.file().filemetadata().name(), "a.png");
    // The copy is what gets serialised, so CopyFrom has to carry the nested unknown data too.
    MessageBody copy;
    copy.CopyFrom(body);
    EXPECT_EQ(copy.SerializeAsString(), wire);
}

// Required fields: a missing one anywhere below the content fails the whole
// parse, and the failure is reported, not a half-filled message.
struct RequiredCase
{
    // Also selects the message type: a name starting with "envelope" is parsed as DeviceToDevice,
    // any other as MessageBody.
    const char *name;
    // A function rather than a string, so the bytes are built when the test runs.
    std::function<std::string()> wire;
};

class RequiredFieldTest : public testing::TestWithParam<RequiredCase>
{
};

TEST_P(RequiredFieldTest, missingRequiredFails)
{
    const std::string wire = GetParam().wire();
    MessageBody body;
    DeviceToDevice envelope;
    // With position 0, rfind can match at the very start and nowhere else, which makes this a
    // prefix test.
    const bool isEnvelope = std::string(GetParam().name).rfind("envelope", 0) == 0;
    if (isEnvelope)
        EXPECT_FALSE(envelope.ParseFromString(wire));
    else
        EXPECT_FALSE(body.ParseFromString(wire));
}

// Starts from a complete body and lets the callback break it. That the untouched body parses is
// shown by completeBodiesParse, so a refusal points to the callback's change.
std::string bodyWith(const std::function<void(MessageBody &)> &fill)
{
    MessageBody body = richBody();
    fill(body);
    // The partial form skips the required-field check, which is what lets an incomplete message be
    // written at all.
    return body.SerializePartialAsString();
}

INSTANTIATE_TEST_SUITE_P(
    Required, RequiredFieldTest,
    testing::Values(
        RequiredCase{"tableWithoutFirstColumn",
                     [] { return bodyWith([](MessageBody &b) { b.mutable_text()->mutable_tablemeta()->clear_firstcolumnname(); }); }},
        RequiredCase{"tableWithoutName",
                     [] { return bodyWith([](MessageBody &b) { b.mutable_text()->mutable_tablemeta()->clear_name(); }); }},
        RequiredCase{"textCutWithoutEnd",
                     [] { return bodyWith([](MessageBody &b) { b.mutable_text()->mutable_textcut(0)->clear_endindex(); }); }},
        RequiredCase{"dmButtonWithoutAlias",
                     [] {
                         // The button keeps its hash and loses its alias, so the gap lies several
                         // messages below the body.
                         return bodyWith([](MessageBody &b) {
                             b.mutable_text()->mutable_buttons()->mutable_button(0)->mutable_dmbutton()->clear_useralias();
                         });
                     }},
        RequiredCase{"locationButtonWithoutType",
                     [] {
                         // Adds a second button next to the complete one: a single bad list entry
                         // is enough to refuse the whole body.
                         return bodyWith([](MessageBody &b) {
                             b.mutable_text()->mutable_buttons()->add_button()->mutable_locationbutton()->set_text("x");
                         });
                     }},
        RequiredCase{"linkPreviewEditWithBadCut",
                     [] {
                         // A start of 0 is set and counts as present; the missing end is what
                         // makes the cut incomplete.
                         return bodyWith([](MessageBody &b) {
                             b.mutable_edit()->mutable_linkpreview()->add_textcut()->set_startindex(0);
                         });
                     }},
        RequiredCase{"attributesWithoutStarred",
                     [] {
                         // The entry has its message id but no isStarred. Setting it to false
                         // would be enough, as completeBodiesParse shows.
                         return bodyWith([](MessageBody &b) {
                             b.mutable_control()->mutable_messageattributesmsg()->add_attributes()->set_messageid("m1");
                         });
                     }},
        RequiredCase{"envelopeWithoutPubkey",
                     [] {
                         // This case has ciphertext without the key, the backup case below the key
                         // without ciphertext, so the two together cover both fields.
                         DeviceToDevice envelope;
                         envelope.mutable_newdevice()->set_ciphertext("c");
                         return envelope.SerializePartialAsString();
                     }},
        RequiredCase{"envelopeBackupWithoutCiphertext",
                     [] {
                         DeviceToDevice envelope;
                         envelope.mutable_messagebackup()->set_pubkey("p");
                         return envelope.SerializePartialAsString();
                     }}),
    [](const testing::TestParamInfo<RequiredCase> &info) { return std::string(info.param.name); });

TEST(RequiredFields, completeBodiesParse)
{
    MessageBody body;
    EXPECT_TRUE(body.ParseFromString(richBody().SerializeAsString()));
    // A file body has no required field anywhere.
    MessageBody file;
    // An empty metadata message is enough to select the file content.
    file.mutable_file()->mutable_filemetadata();
    EXPECT_TRUE(body.ParseFromString(file.SerializeAsString()));
    // An attributes entry with isStarred false is valid and written present.
    MessageBody_Control_MessageAttributesMsg_MessageAttributes attributes;
    attributes.set_messageid("m1");
    attributes.set_isstarred(false);
    EXPECT_EQ(attributes.SerializeAsString(), lengthDelimited(1, "m1") + bytes({0x10, 0x00}));
}

// Truncation: the rich body as a single content field, so every strict
// prefix cuts a length-delimited field short and must be refused.
TEST(BadInput, everyTruncationFails)
{
    MessageBody body;
    // The whole rich body would not do: its sender field alone takes 2 + 17 = 19 bytes, and a cut
    // right after it leaves a valid shorter message.
    body.mutable_text()->CopyFrom(richBody().text());
    const std::string wire = body.SerializeAsString();
    // Guards the loop: with a tiny wire it would pass while trying hardly any cut.
    ASSERT_GT(wire.size(), 40u);
    // Starts at 1 because empty input is a valid body, and stops before the full length, which
    // must parse.
    for (size_t len = 1; len < wire.size(); ++len) {
        MessageBody parsed;
        EXPECT_FALSE(parsed.ParseFromArray(wire.data(), static_cast<int>(len))) << "prefix " << len;
    }
}

struct CorruptCase
{
    const char *name;
    std::string wire;
};

class CorruptInputTest : public testing::TestWithParam<CorruptCase>
{
};

TEST_P(CorruptInputTest, refused)
{
    MessageBody body;
    EXPECT_FALSE(body.ParseFromString(GetParam().wire));
    // The same bytes go to a second, unrelated schema, so refusal is not tied to one message's
    // field types.
    SwitchboardMessage frame;
    EXPECT_FALSE(frame.ParseFromString(GetParam().wire));
}

// Varints may have ten bytes; varintTooLong still continues after the tenth. hugeLength claims
// 2^31 - 1 bytes and supplies none. nestedLengthPastParent fits its outer length of 3, but the
// inner field claims 9 bytes with one left, which shows when field 2 is parsed as a message. Tag
// 0x0e has the undefined wire type 6, 0x0c closes a group never opened, and 0x09 needs eight bytes
// but gets two. deepGroups opens 200000 nested groups, so the parser's recursion limit has to stop
// it before the stack runs out.
INSTANTIATE_TEST_SUITE_P(
    Corrupt, CorruptInputTest,
    testing::Values(
        CorruptCase{"varintTooLong", bytes({0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})},
        CorruptCase{"varintCutOff", bytes({0x08, 0xff})},
        CorruptCase{"lengthPastEnd", bytes({0x0a, 0x05, 'a', 'b'})},
        CorruptCase{"hugeLength", bytes({0x12, 0xff, 0xff, 0xff, 0xff, 0x07})},
        CorruptCase{"nestedLengthPastParent", bytes({0x12, 0x03, 0x0a, 0x09, 'x'})},
        CorruptCase{"wireType6", bytes({0x0e, 0x00})},
        CorruptCase{"endGroupWithoutStart", bytes({0x0c})},
        CorruptCase{"fixed64CutOff", bytes({0x09, 0x01, 0x02})},
        CorruptCase{"deepGroups", std::string(200000, static_cast<char>(0x0b))}),
    [](const testing::TestParamInfo<CorruptCase> &info) { return std::string(info.param.name); });

// Random byte damage on a valid body: parse may succeed or fail, but must
// never crash or read out of bounds (the sanitizer build checks that).
TEST(BadInput, randomDamageNeverCrashes)
{
    const std::string wire = richBody().SerializeAsString();
    std::mt19937 random(20240611u); // fixed seed: failures reproduce
    // Both bounds are inclusive, hence size() - 1; an empty wire would wrap that to a huge number.
    std::uniform_int_distribution<size_t> position(0, wire.size() - 1);
    // Drawn as int because the standard distribution does not support char types; 0 to 255 covers
    // every byte value.
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = wire;
        // One to four writes per round: round 0 makes one, round 7 makes 1 + 3 = 4. Positions can
        // repeat and a byte can be replaced by itself, so a round may leave the body valid.
        for (int i = 0; i < 1 + round % 4; ++i)
            damaged[position(random)] = static_cast<char>(value(random));
        MessageBody body;
        // A successful parse means the required fields are present, so the checked serialiser can
        // be used, and what it writes must be readable again.
        if (body.ParseFromString(damaged)) {
            MessageBody again;
            EXPECT_TRUE(again.ParseFromString(body.SerializeAsString()));
        }
    }
}

TEST(ZemvoProtoRegistry, orderAndIdempotence)
{
    // Compared position by position, so a changed order fails as well as a missing file.
    const std::vector<std::string> expected = {
        "MessageBody.proto", "DeviceToDevice.proto", "Link.proto",
        "FileVault.proto", "ConvoPrivateProperties.proto", "ConvoBackup.proto",
        "ContactBackup.proto", "DeviceBackup.proto", "Switchboard.proto"};
    EXPECT_EQ(ZemvoProtoRegistry::fileNames(), expected);
    ZemvoProtoRegistry::registerAll(); // a second run must be harmless
    // Looked up after the second run, by the dotted schema name; the C++ class joins the same
    // parts with underscores.
    EXPECT_NE(google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("MessageBody.Text.ButtonMsg.Button"),
              nullptr);
}
