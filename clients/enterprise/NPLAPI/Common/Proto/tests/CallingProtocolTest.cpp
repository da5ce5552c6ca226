// The calling protocol's shared rules: the schema's shape is fixed (the hub
// and the other clients use the same file), the byte vectors peers rely on,
// and which payloads must be refused.
#include "protocol.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace {

// Reads two digits at a time and skips spaces between pairs: \"0A 01\" gives the bytes 10 and 1.
// Digits that are not hex make std::stoi throw, which fails the test.
std::string fromHex(const std::string &hex)
{
    std::string out;
    // Written as i + 1 < size so that an empty string ends the loop at once; size() - 1 would wrap
    // around. A single digit left at the end is ignored.
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Gives upper-case pairs with one space between them. The expected vectors are compared as text,
// so they must be written in just this form.
std::string toHex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a byte such as FF in a signed char would turn into a negative index below.
    for (unsigned char c : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Builds a message from its name in the schema, so the table can name types as strings. Nested
// types use a dot, as in \"UserConnectionStatus.NetworkLinkStatus\". An unknown name gives null,
// which the caller has to check.
std::unique_ptr<Message> newMessage(const std::string &name)
{
    const Descriptor *descriptor =
        google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("Proto." + name);
    if (!descriptor)
        return nullptr;
    // The prototype belongs to the factory; New() makes a separate empty message that the caller
    // owns.
    return std::unique_ptr<Message>(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

} // namespace

// Pins the outline of the schema: names, their order, and how many nested types, packed fields and
// defaults there are. Adding or moving a message or a top-level enum fails here until the lists
// are changed too.
TEST(CallingProtocolSchema, DeclarationOrderAndCounts)
{
    // Any message of the file leads to its file descriptor; ByeMessage has no special part in
    // this.
    const auto *file = Proto::ByeMessage::descriptor()->file();
    EXPECT_EQ(file->package(), "Proto");
    EXPECT_EQ(file->name(), "protocol.proto");
    EXPECT_EQ(file->options().optimize_for(), google::protobuf::FileOptions::SPEED);
    const std::vector<std::string> messages{
        "ByeMessage", "NetworkPacket", "ConnectionRequest", "SessionInfo", "ConnectionResponse", "EndCall",
        "CallDurationLimit", "JoinSession", "SessionJoined", "SessionAttribute", "SessionList", "UserStatus",
        "UserList", "UserConnectionStatus", "ConnectionStatus", "ConnectionStatusRequest", "UsersArrangement",
        "AddToCallNotification", "UserOnHold", "HostCommand", "ChangeRole", "ChangeStatus", "RoleChanged",
        "VideoFormat", "VideoStreamLayout", "VideoFrame", "AudioFormat", "AudioFrame", "ControlFrame", "Feedback",
        "StreamState", "AvatarFrame", "PositionChanged", "StreamPublished", "StreamUnpublished", "SubscribeCommand",
        "UnsubscribeCommand", "DeviceControl", "TalkTo", "PhysicalityUnit", "PhysicalityCommand", "DataFrame",
        "APIDataPacket", "APISynchPacket", "DrawCommand", "DrawState", "StatisticData", "SessionRemoved",
        "PhotoDescription", "Photoset", "FileData", "FileSlaveCommand", "Message", "SteamQualityUserData",
        "SteamQualityData", "ScreenSharingRequest", "ScreenSharingResponse", "ScreenSharingFinished"};
    // An ASSERT, because the loop indexes `messages` by the file's own count and would run past
    // the end if the file had more.
    ASSERT_EQ(file->message_type_count(), int(messages.size()));
    int nestedMessages = 0, nestedEnums = 0, packed = 0, defaults = 0;
    for (int i = 0; i < file->message_type_count(); ++i) {
        const Descriptor *message = file->message_type(i);
        EXPECT_EQ(message->name(), messages[i]);
        nestedMessages += message->nested_type_count();
        nestedEnums += message->enum_type_count();
        // Enums are counted in the message and one level below it, which is enough while the
        // schema has a single nested message.
        for (int n = 0; n < message->nested_type_count(); ++n)
            nestedEnums += message->nested_type(n)->enum_type_count();
        // A std::function, since the lambda calls itself for nested types and needs a name to
        // capture. It adds to the totals of the enclosing test.
        std::function<void(const Descriptor *)> countFields = [&](const Descriptor *d) {
            EXPECT_EQ(d->oneof_decl_count(), 0) << d->full_name();
            for (int f = 0; f < d->field_count(); ++f) {
                packed += d->field(f)->is_packed() ? 1 : 0;
                defaults += d->field(f)->has_default_value() ? 1 : 0;
            }
            for (int n = 0; n < d->nested_type_count(); ++n)
                countFields(d->nested_type(n));
        };
        countFields(message);
    }
    EXPECT_EQ(nestedMessages, 1);
    EXPECT_EQ(nestedEnums, 15);
    // appVersion of ConnectionRequest and fields 13 and 14 of UserStatus are among the four; the
    // byte vectors further down show them packed.
    EXPECT_EQ(packed, 4);
    // With no explicit defaults, an unset enum field reads as its first declared value. Several
    // checks below depend on that, so reordering enum values changes what they see.
    EXPECT_EQ(defaults, 0);
    const std::vector<std::string> enums{"MessageType", "ByeReason",   "DeviceCaps",  "HostCommandId",
                                         "VideoType",   "AudioType",   "CommandType", "StreamType"};
    ASSERT_EQ(file->enum_type_count(), int(enums.size()));
    for (int i = 0; i < file->enum_type_count(); ++i)
        EXPECT_EQ(file->enum_type(i)->name(), enums[i]);
    EXPECT_EQ(file->dependency_count(), 0);
}

// Pins the number of each message type and the gaps between the groups.
TEST(CallingProtocolSchema, MessageTypeValues)
{
    std::vector<int> expected{1, 2};
    // Both ends of a range are included. The ranges add 4, 15, 26, 6, 3 and 3 numbers to the first
    // two, 59 in all, so expected[2] is 11. The first pair is spelled out to give the bare ones
    // their type.
    for (auto [from, to] : {std::pair{11, 14}, {21, 35}, {41, 66}, {81, 86}, {91, 93}, {101, 103}})
        for (int v = from; v <= to; ++v)
            expected.push_back(v);
    const auto *type = Proto::MessageType_descriptor();
    ASSERT_EQ(type->value_count(), int(expected.size()));
    for (int i = 0; i < type->value_count(); ++i)
        EXPECT_EQ(type->value(i)->number(), expected[i]) << type->value(i)->name();
    // An unset type reads as the first enum value, which is 1, so a packet without a type cannot
    // be told from a connection request by type() alone.
    EXPECT_EQ(Proto::NetworkPacket().type(), Proto::CONNECTION_REQUEST);
    EXPECT_EQ(Proto::SCREEN_SHARE_FINISHED, 103);
    // In two's complement -1 has every bit set, so masking it with any capability bit gives that
    // bit. 256 is bit 8 alone.
    EXPECT_EQ(Proto::CAPS_ALL, -1);
    EXPECT_EQ(Proto::CAPS_USER_CONTROL, 256);
    // role and the capability sets are plain integers, not DeviceCaps.
    EXPECT_EQ(Proto::ConnectionRequest::descriptor()->FindFieldByName("role")->type(), FieldDescriptor::TYPE_UINT64);
}

// One message to build and the exact bytes it must give.
struct WriteCase
{
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char *name;
    std::function<std::string()> build;
    const char *hex;
};

class CallingProtocolWrite : public testing::TestWithParam<WriteCase>
{
};

// Compares hex text and not raw bytes, so a failure prints both sides readably.
TEST_P(CallingProtocolWrite, Bytes)
{
    EXPECT_EQ(toHex(GetParam().build()), GetParam().hex);
}

// The last argument names each test after its case, as in
// Vectors/CallingProtocolWrite.Bytes/end_call_empty. The cases use SerializePartialAsString, so a
// message that lacks required fields can be written as well.
INSTANTIATE_TEST_SUITE_P(
    Vectors, CallingProtocolWrite,
    testing::Values(
        WriteCase{"app_version_packed",
                  [] {
                      // Packed form: one tag 52 (field 10, length-delimited), the length 4, then
                      // the values 5, 98 (62), 4 and 1 without tags of their own.
                      Proto::ConnectionRequest m;
                      for (unsigned v : {5u, 98u, 4u, 1u})
                          m.add_appversion(v);
                      return m.SerializePartialAsString();
                  },
                  "52 04 05 62 04 01"},
        WriteCase{"connection_request_in_field_order",
                  [] {
                      // Set in reverse order on purpose, as output goes by field number: uid (0A),
                      // name (12), then meetingHost. Field 17 needs a two-byte tag, 17 * 8 = 136,
                      // written 88 01; the false after it is written because it was set.
                      Proto::ConnectionRequest m;
                      m.set_meetinghost(false);
                      m.set_name("n");
                      m.set_uid("u");
                      return m.SerializePartialAsString();
                  },
                  "0A 01 75 12 01 6E 88 01 00"},
        WriteCase{"end_call_empty", [] { return Proto::EndCall().SerializePartialAsString(); }, ""},
        WriteCase{"status_request_default_set",
                  [] {
                      // The value is 0 and also the default, yet it gives two bytes: having been
                      // set decides, not the value. The next case, with nothing set, gives none.
                      Proto::ConnectionStatusRequest m;
                      m.set_request(Proto::ConnectionStatusRequest::SUB_SHORT_FORMAT);
                      return m.SerializePartialAsString();
                  },
                  "08 00"},
        WriteCase{"status_request_unset", [] { return Proto::ConnectionStatusRequest().SerializePartialAsString(); }, ""},
        WriteCase{"on_hold_false",
                  [] {
                      // Setting onHold to false must reach the peer as 08 00, since an empty
                      // UserOnHold is refused when read.
                      Proto::UserOnHold m;
                      m.set_onhold(false);
                      return m.SerializePartialAsString();
                  },
                  "08 00"},
        WriteCase{"screen_share_request",
                  [] {
                      // 360 does not fit in seven bits. Its low seven bits are 104 (68), sent as
                      // E8 with the continue bit, and the rest is 360 / 128 = 2, so E8 02.
                      Proto::ScreenSharingRequest m;
                      m.set_width(360);
                      m.set_height(360);
                      return m.SerializePartialAsString();
                  },
                  "08 E8 02 10 E8 02"},
        WriteCase{"screen_share_done",
                  [] {
                      Proto::ScreenSharingFinished m;
                      m.set_answer(Proto::ScreenSharingFinished::DONE);
                      return m.SerializePartialAsString();
                  },
                  "08 01"},
        WriteCase{"screen_share_failure",
                  [] {
                      Proto::ScreenSharingFinished m;
                      m.set_answer(Proto::ScreenSharingFinished::FAILURE);
                      return m.SerializePartialAsString();
                  },
                  "08 02"},
        WriteCase{"three_recipients",
                  [] {
                      // Strings cannot be packed, so each recipient repeats the tag 12 and its own
                      // length.
                      Proto::Message m;
                      for (const char *r : {"a", "b", "c"})
                          m.add_recipient_userid(r);
                      return m.SerializePartialAsString();
                  },
                  "12 01 61 12 01 62 12 01 63"},
        WriteCase{"audio_format_empty", [] { return Proto::AudioFormat().SerializePartialAsString(); }, ""},
        WriteCase{"required_not_checked_on_write",
                  [] {
                      // The required command is missing, and the partial writer still gives the
                      // bytes of the user id. A reader that checks required fields would refuse
                      // them.
                      Proto::HostCommand m;
                      m.set_userid("x");
                      return m.SerializePartialAsString();
                  },
                  "1A 01 78"},
        WriteCase{"host_command",
                  [] {
                      // The command is field 2 and comes first although the user id has the lower
                      // case here in name only: 10 02, then 1A 01 78.
                      Proto::HostCommand m;
                      m.set_command(Proto::UNMUTE_AUDIO);
                      m.set_userid("x");
                      return m.SerializePartialAsString();
                  },
                  "10 02 1A 01 78"}),
    [](const testing::TestParamInfo<WriteCase> &info) { return std::string(info.param.name); });

// Bytes to read, the verdict expected from the parser, and an optional look at the result.
struct ParseCase
{
    const char *name;
    // Name below the Proto package, as newMessage expects it.
    const char *type;
    const char *hex;
    // False covers both malformed bytes and well-formed ones that leave a required field unset.
    bool ok;
    // Runs only for cases with `ok` set; null means the verdict alone is tested.
    std::function<void(const Message &)> check;
};

class CallingProtocolParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(CallingProtocolParse, Result)
{
    const ParseCase &c = GetParam();
    std::unique_ptr<Message> message = newMessage(c.type);
    // Ends the test here when the table names a type that does not exist, before the null pointer
    // is used.
    ASSERT_TRUE(message) << c.type;
    const std::string bytes = fromHex(c.hex);
    // ParseFromArray checks required fields at the end, in nested messages too, and returns false
    // if one is missing.
    EXPECT_EQ(message->ParseFromArray(bytes.data(), int(bytes.size())), c.ok);
    if (c.ok && c.check)
        c.check(*message);
}

// Wraps a check on a concrete message type so that it fits the table's common signature.
template <typename T>
std::function<void(const Message &)> as(std::function<void(const T &)> f)
{
    // The cast is not checked at run time, so T must be the type named in the same case.
    return [f](const Message &m) { f(static_cast<const T &>(m)); };
}

// The payload written again; unknown fields follow the known ones.
template <typename T>
std::function<void(const Message &)> rewrites(const char *hex)
{
    // Only the pointer is captured, which suits string literals as they last for the whole
    // program. For example, 08 02 48 2A 2A 01 65 is written back as 08 02 2A 01 65 48 2A: unknown
    // field 9 moves behind known field 5.
    return [hex](const Message &m) { EXPECT_EQ(toHex(static_cast<const T &>(m).SerializePartialAsString()), hex); };
}

using Proto::ConnectionRequest;
using Proto::ConnectionResponse;

// Many cases turn on one rule: an enum number that is not declared is set aside as an unknown
// field. If the field is required, it then counts as missing and the message is refused, as with
// ByeMessage 08 07. If it is optional, the message is accepted and the field reads as unset, as
// with UserStatus 08 05.
INSTANTIATE_TEST_SUITE_P(
    Vectors, CallingProtocolParse,
    testing::Values(
        ParseCase{"app_version_unpacked", "ConnectionRequest", "0A 01 75 12 01 6E 50 05 50 62 50 04 50 01", true,
                  as<ConnectionRequest>([](const ConnectionRequest &m) {
                      // Here each value has its own tag 50 (field 10, varint). The reader must
                      // take this form as well as the packed one, though our writer uses only the
                      // packed one.
                      ASSERT_EQ(m.appversion_size(), 4);
                      EXPECT_EQ(m.appversion(1), 98u);
                      EXPECT_EQ(m.appversion(3), 1u);
                  })},
        ParseCase{"app_version_mixed", "ConnectionRequest", "0A 01 75 12 01 6E 50 07 52 02 08 09 50 0A", true,
                  as<ConnectionRequest>([](const ConnectionRequest &m) {
                      // Single and packed pieces of one field are joined in the order they arrive:
                      // 7, then the packed 8 and 9, then 10.
                      ASSERT_EQ(m.appversion_size(), 4);
                      EXPECT_EQ(m.appversion(0), 7u);
                      EXPECT_EQ(m.appversion(2), 9u);
                      EXPECT_EQ(m.appversion(3), 10u);
                  })},
        ParseCase{"request_without_name", "ConnectionRequest", "0A 01 75", false, nullptr},
        ParseCase{"end_call_empty", "EndCall", "", true,
                  as<Proto::EndCall>([](const Proto::EndCall &m) { EXPECT_FALSE(m.has_meetinghostsecret()); })},
        ParseCase{"response_empty", "ConnectionResponse", "", false, nullptr},
        ParseCase{"bye_empty", "ByeMessage", "", false, nullptr},
        ParseCase{"bye_update_required", "ByeMessage", "08 01", true,
                  as<Proto::ByeMessage>([](const Proto::ByeMessage &m) {
                      // Reason 1 is declared. The following case sends 7, which is not, and the
                      // required reason then counts as missing.
                      EXPECT_EQ(m.reason(), Proto::BYE_CLIENT_UPDATE_REQUIRED);
                  })},
        ParseCase{"bye_undeclared_reason", "ByeMessage", "08 07", false, nullptr},
        ParseCase{"packet_undeclared_type", "NetworkPacket", "08 03", false, nullptr},
        ParseCase{"packet_type_103", "NetworkPacket", "08 67", true,
                  as<Proto::NetworkPacket>([](const Proto::NetworkPacket &m) {
                      // 67 hex is 103, the highest declared type. The case before it sends 3,
                      // which lies in the gap between 2 and 11 and is refused.
                      EXPECT_EQ(m.type(), Proto::SCREEN_SHARE_FINISHED);
                  })},
        ParseCase{"response_info_without_max_users", "ConnectionResponse", "08 01 32 05 0A 01 72 10 02", false,
                  nullptr},
        ParseCase{"response_accepted", "ConnectionResponse", "08 01", true,
                  as<ConnectionResponse>([](const ConnectionResponse &m) {
                      // info is optional and may be absent altogether. In the preceding case it is
                      // present but lacks max_users, and that refuses the whole response.
                      EXPECT_EQ(m.answer(), ConnectionResponse::ACCEPTED);
                      EXPECT_FALSE(m.has_info());
                  })},
        ParseCase{"response_unknown_field_kept", "ConnectionResponse", "08 02 48 2A 2A 01 65", true,
                  rewrites<ConnectionResponse>("08 02 2A 01 65 48 2A")},
        ParseCase{"response_later_value_wins", "ConnectionResponse", "08 02 1A 01 61 08 03 1A 01 62", true,
                  as<ConnectionResponse>([](const ConnectionResponse &m) {
                      // For a single field that occurs twice the last value counts: answer goes
                      // from 2 to 3, error from \"a\" to \"b\".
                      EXPECT_EQ(m.answer(), ConnectionResponse::PENDING);
                      EXPECT_EQ(m.error(), "b");
                  })},
        ParseCase{"response_info_merged", "ConnectionResponse", "08 01 32 03 0A 01 72 32 04 10 02 18 09", true,
                  as<ConnectionResponse>([](const ConnectionResponse &m) {
                      // A sub-message that occurs twice is merged, not replaced: the first piece
                      // brings the name, the second the two numbers. The first alone lacks
                      // max_users, so required fields can only be checked after merging.
                      EXPECT_EQ(m.info().session_name(), "r");
                      EXPECT_EQ(m.info().user_count(), 2u);
                      EXPECT_EQ(m.info().max_users(), 9u);
                  })},
        ParseCase{"response_truncated", "ConnectionResponse", "08 01 1A 05 61", false, nullptr},
        ParseCase{"response_wrong_wire_type_kept", "ConnectionResponse", "08 01 1D 01 02 03 04", true,
                  as<ConnectionResponse>([](const ConnectionResponse &m) {
                      // Tag 1D is field 3 with a fixed four-byte value, while error is a string
                      // with tag 1A. The mismatch is no parse error; the four bytes are kept as
                      // one unknown field and error stays unset.
                      EXPECT_FALSE(m.has_error());
                      EXPECT_EQ(m.GetReflection()->GetUnknownFields(m).field_count(), 1);
                  })},
        ParseCase{"user_list_second_without_name", "UserList", "0A 03 12 01 61 0A 02 30 01", false, nullptr},
        ParseCase{"user_status_undeclared_action", "UserStatus", "08 05 12 01 61", true,
                  as<Proto::UserStatus>([](const Proto::UserStatus &m) {
                      // Action 5 is not declared, but the field is optional, so the status is
                      // accepted. action() then gives the default, has_action() tells the
                      // difference, and the 08 05 is written back behind the name.
                      EXPECT_FALSE(m.has_action());
                      EXPECT_EQ(m.action(), Proto::UserStatus::JOIN);
                      EXPECT_EQ(toHex(m.SerializePartialAsString()), "12 01 61 08 05");
                  })},
        ParseCase{"user_status_versions_unpacked", "UserStatus", "12 01 61 68 01 68 02 70 03", true,
                  rewrites<Proto::UserStatus>("12 01 61 6A 02 01 02 72 01 03")},
        ParseCase{"on_hold_empty", "UserOnHold", "", false, nullptr},
        ParseCase{"host_command_undeclared", "HostCommand", "10 0A", false, nullptr},
        ParseCase{"link_status_field_5_kept", "UserConnectionStatus.NetworkLinkStatus", "10 07 28 03", true,
                  rewrites<Proto::UserConnectionStatus::NetworkLinkStatus>("10 07 28 03")},
        ParseCase{"connection_status_empty", "ConnectionStatus", "", true,
                  as<Proto::ConnectionStatus>([](const Proto::ConnectionStatus &m) { EXPECT_EQ(m.users_size(), 0); })},
        ParseCase{"control_frame_command_1", "ControlFrame", "08 01", false, nullptr},
        ParseCase{"control_frame_feedback", "ControlFrame", "08 03", true, nullptr},
        ParseCase{"video_frame_layout_without_time", "VideoFrame",
                  "08 01 1A 0B 0A 01 76 10 00 18 00 20 01 28 01 22 00", false, nullptr},
        ParseCase{"video_frame_without_data", "VideoFrame", "08 01", false, nullptr},
        ParseCase{"video_frame_binary_data", "VideoFrame", "08 01 22 03 FF 00 C3", true,
                  as<Proto::VideoFrame>([](const Proto::VideoFrame &m) {
                      // data may hold bytes that are not UTF-8, and zeros. The length 3 keeps the
                      // expected string from ending at the 00.
                      EXPECT_EQ(m.data(), std::string("\xFF\x00\xC3", 3));
                  })},
        ParseCase{"stream_published_empty_id", "StreamPublished", "0A 00", true, nullptr},
        ParseCase{"stream_published_no_id", "StreamPublished", "", false, nullptr},
        ParseCase{"subscribe_undeclared_type", "SubscribeCommand", "0A 01 73 12 01 6E 30 04", true,
                  as<Proto::SubscribeCommand>([](const Proto::SubscribeCommand &m) {
                      // 30 04 is field 6 with an undeclared value. type is optional, so the
                      // subscription is accepted and reads as UNKNOWN.
                      EXPECT_FALSE(m.has_type());
                      EXPECT_EQ(m.type(), Proto::UNKNOWN);
                  })},
        ParseCase{"audio_format_defaults", "AudioFormat", "", true,
                  as<Proto::AudioFormat>([](const Proto::AudioFormat &m) {
                      // Nothing was sent, so both getters give the first declared value of their
                      // enum.
                      EXPECT_EQ(m.codec(), Proto::AudioFormat::AAC);
                      EXPECT_EQ(m.sample_format(), Proto::AudioFormat::INT16);
                  })},
        ParseCase{"quality_undeclared_type", "SteamQualityData", "0A 02 08 05", false, nullptr},
        ParseCase{"quality_data_kind", "SteamQualityData", "0A 02 08 04", true, nullptr},
        ParseCase{"screen_response_undeclared", "ScreenSharingResponse", "08 03", false, nullptr},
        ParseCase{"screen_finished_empty", "ScreenSharingFinished", "", false, nullptr},
        ParseCase{"photoset_without_resolution", "Photoset", "12 03 0A 01 70", false, nullptr},
        ParseCase{"photoset_empty", "Photoset", "", true, nullptr},
        ParseCase{"file_data_without_chunk", "FileData", "0A 01 66 12 01 72 22 01 64 28 05", false, nullptr},
        ParseCase{"draw_state_undeclared_action", "DrawState", "0A 04 10 07 18 09", true,
                  as<Proto::DrawState>([](const Proto::DrawState &m) {
                      // The one entry holds the four bytes 10 07 18 09. Its action counts as unset
                      // and reads as ADD, and the entry writes back the same bytes in the same
                      // order.
                      ASSERT_EQ(m.state_size(), 1);
                      EXPECT_FALSE(m.state(0).has_action());
                      EXPECT_EQ(m.state(0).action(), Proto::DrawCommand::ADD);
                      EXPECT_EQ(toHex(m.state(0).SerializePartialAsString()), "10 07 18 09");
                  })}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// Parsing clears the message first, so a reused object keeps nothing of its former content;
// merging would have kept hub_addr.
TEST(CallingProtocolRules, ParseReplacesContent)
{
    Proto::ConnectionResponse m;
    m.set_error("old");
    m.set_hub_addr("old");
    // 08 02 supplies the required answer, without which the parse would fail; 1A 01 6E sets error
    // to \"n\".
    const std::string bytes = fromHex("08 02 1A 01 6E");
    ASSERT_TRUE(m.ParseFromString(bytes));
    EXPECT_EQ(m.error(), "n");
    EXPECT_FALSE(m.has_hub_addr());
}

// A getter gives no sign that a required field is missing: answer() reads ACCEPTED before anything
// was set. IsInitialized() or has_answer() has to be asked.
TEST(CallingProtocolRules, UnsetRequiredReadsDefault)
{
    Proto::ConnectionResponse m;
    EXPECT_EQ(m.answer(), ConnectionResponse::ACCEPTED);
    EXPECT_FALSE(m.IsInitialized());
    m.set_answer(ConnectionResponse::REJECTED);
    EXPECT_TRUE(m.IsInitialized());
    m.mutable_info()->set_session_name("s");
    EXPECT_FALSE(m.IsInitialized()); // a set sub-message needs its own required fields
}

// Shows how the three differ for set fields, lists and unknown fields.
TEST(CallingProtocolRules, ClearCopyMerge)
{
    Proto::UserStatus a;
    // Name \"a\", a packed version list holding 5, and F8 01 01: the tag is 248 = 31 * 8, so field
    // 31 with value 1, which the schema does not know.
    const std::string bytes = fromHex("12 01 61 6A 01 05 F8 01 01");
    ASSERT_TRUE(a.ParseFromString(bytes));
    Proto::UserStatus b;
    b.set_name("b");
    b.add_appversion(1);
    b.set_onhold(true);
    // Fields set in `a` overwrite, lists are appended and fields unset in `a` are left alone. So
    // the name becomes \"a\", the versions become [1, 5] and onhold stays true; the unknown field
    // comes along.
    b.MergeFrom(a);
    EXPECT_EQ(b.name(), "a");
    ASSERT_EQ(b.appversion_size(), 2);
    EXPECT_EQ(b.appversion(1), 5u);
    EXPECT_TRUE(b.onhold());
    EXPECT_EQ(b.GetReflection()->GetUnknownFields(b).field_count(), 1);
    b.CopyFrom(b); // onto itself: unchanged
    EXPECT_EQ(b.appversion_size(), 2);
    // Unlike a merge, a copy clears the target first, so onhold, which `a` never set, is gone.
    b.CopyFrom(a);
    EXPECT_FALSE(b.has_onhold());
    // Clear drops the unknown field too; otherwise its three bytes would still be written.
    b.Clear();
    EXPECT_EQ(b.SerializePartialAsString(), "");
    EXPECT_EQ(b.action(), Proto::UserStatus::JOIN);
}
