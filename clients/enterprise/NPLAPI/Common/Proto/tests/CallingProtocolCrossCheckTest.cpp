// Bytes our generated classes write must mean the same to an independent
// implementation (python3-protobuf, pure Python, generated from the same
// file), and bytes it writes must read the same here. Unknown fields ride
// through both sides untouched.
#include "protocol.pb.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The fallback applies only when the variable is not set at all; one set to nothing yields an
// empty string.
std::string env(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value ? value : fallback;
}

// Binary mode keeps the wire bytes unchanged. A file that cannot be opened reads as an empty
// string.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Generates the Python classes once for the suite and lets each test run the other implementation
// as a separate process. Data passes through files in s_dir, which python() overwrites on every
// call, so its calls must not overlap.
class CrossCheck : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test programs running at the same time out of each other's
        // directory.
        s_dir = fs::temp_directory_path() / ("calling-crosscheck-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        const std::string protoDir = env("ZEMVO_SOURCE_DIR", ".") + "/clients/enterprise/NPLAPI/Common/Proto";
        const std::string command = std::string(ZEMVO_PROTOC) + " --proto_path='" + protoDir + "' --python_out='" +
                                    s_dir.string() + "' '" + protoDir + "/protocol.proto'";
        // A failure is only recorded here; each test asserts s_ready first, so it fails with that
        // cause and not with a later import error.
        s_ready = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    // Runs the independent side; returns its output, or "<failed>".
    std::string python(const std::string &message, const std::string &mode, const std::string &text,
                       const std::string &input)
    {
        // The text goes in as a file argument and the bytes through standard input, which spares
        // both from shell quoting.
        writeFile(s_dir / "expected.txt", text);
        writeFile(s_dir / "in.bin", input);
        const std::string script =
            env("ZEMVO_SOURCE_DIR", ".") + "/zemvo-sdk/libs/ZemvoProto/messages/tests/crosscheck.py";
        const std::string command = env("ZEMVO_PYTHON3", "/usr/bin/python3") + " '" + script + "' '" +
                                    s_dir.string() + "' protocol_pb2 " + message + " " + mode + " '" +
                                    (s_dir / "expected.txt").string() + "' < '" + (s_dir / "in.bin").string() +
                                    "' > '" + (s_dir / "out.bin").string() + "'";
        // The marker cannot pass for a result. In \"check\" mode it differs from the wire bytes,
        // and in \"build\" mode its first byte, 3C, is an end-group tag that ParseFromString
        // refuses.
        if (std::system(command.c_str()) != 0)
            return "<failed>";
        return readFile(s_dir / "out.bin");
    }

    static inline fs::path s_dir;
    static inline bool s_ready = false;
};

// `build` and `text` describe the same message twice; a field added to one must be added to the
// other, or the byte comparison fails.
struct Case
{
    const char *message;
    std::function<std::unique_ptr<google::protobuf::Message>()> build;
    const char *text; // the same message in text form, read by the other side
};

std::unique_ptr<google::protobuf::Message> connectionRequest()
{
    auto m = std::make_unique<Proto::ConnectionRequest>();
    m->set_uid("h-ann");
    // C3 A9 is one two-byte UTF-8 character; the text form writes it in octal as \\303\\251.
    m->set_name("Ann \xC3\xA9");
    m->set_userid("h-ann");
    m->set_info("net-1");
    m->set_eventid("E1");
    // The explicit length 3 is needed because the value starts with a zero byte, which would
    // otherwise end the string at once.
    m->set_encryptedusername(std::string("\x00\xFF\x10", 3));
    for (unsigned v : {5u, 98u, 4u, 1u})
        m->add_appversion(v);
    // The 0 in the middle must survive: list elements are written whatever their value.
    for (unsigned v : {3u, 0u, 7u})
        m->add_libnplversion(v);
    // Set to false on purpose: a field that was set is written even with its default value, so the
    // text form lists it too.
    m->set_meetinghost(false);
    return m;
}

std::unique_ptr<google::protobuf::Message> userList()
{
    auto m = std::make_unique<Proto::UserList>();
    auto *u = m->add_sessions();
    u->set_action(Proto::UserStatus::LEAVE);
    u->set_name("Bob");
    u->set_userid("h-bob");
    u->set_num_devices(2);
    u->add_appversion(1);
    u->set_allowedtopublish(true);
    // Only the name is set, so the fields filled for Bob must stay absent here.
    m->add_sessions()->set_name("Cy");
    return m;
}

std::unique_ptr<google::protobuf::Message> connectionStatus()
{
    auto m = std::make_unique<Proto::ConnectionStatus>();
    auto *u = m->add_users();
    u->set_userid("h-bob");
    u->set_upbars(Proto::UserConnectionStatus::CAP75);
    // The largest unsigned 32-bit value, which a side reading it as signed would show as -1.
    u->mutable_upstatus()->set_maxlatency(4294967295u);
    u->mutable_downstatus()->set_videodrops(9);
    return m;
}

std::unique_ptr<google::protobuf::Message> response()
{
    auto m = std::make_unique<Proto::ConnectionResponse>();
    m->set_answer(Proto::ConnectionResponse::REJECTED);
    m->set_error_code(-3);
    m->mutable_info()->set_session_name("room");
    m->mutable_info()->set_user_count(0);
    m->mutable_info()->set_max_users(50);
    m->set_audiomuteall(true);
    return m;
}

// The order of fields within a text does not matter, as writing follows the field numbers. The
// order inside a list such as [5, 98, 4, 1] does.
const Case kCases[] = {
    {"ConnectionRequest", connectionRequest,
     "uid: \"h-ann\" name: \"Ann \\303\\251\" userid: \"h-ann\" info: \"net-1\" eventId: \"E1\" "
     "encryptedUserName: \"\\000\\377\\020\" appVersion: [5, 98, 4, 1] libNplVersion: [3, 0, 7] "
     "meetingHost: false"},
    {"UserList", userList,
     "sessions { action: LEAVE name: \"Bob\" num_devices: 2 userid: \"h-bob\" appVersion: 1 "
     "allowedToPublish: true } sessions { name: \"Cy\" }"},
    {"ConnectionStatus", connectionStatus,
     "users { userid: \"h-bob\" upBars: CAP75 upStatus { maxLatency: 4294967295 } "
     "downStatus { videoDrops: 9 } }"},
    {"ConnectionResponse", response,
     "answer: REJECTED error_code: -3 info { session_name: \"room\" user_count: 0 max_users: 50 } "
     "audioMuteAll: true"},
};

} // namespace

TEST_F(CrossCheck, OursReadThereAndTheirsReadHere)
{
    ASSERT_TRUE(s_ready) << "protoc --python_out failed";
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.message);
        std::unique_ptr<google::protobuf::Message> ours = c.build();
        const std::string wire = ours->SerializePartialAsString();
        // Their reading of our bytes matches the text form; what they write
        // back is byte-identical (same field order, same packing).
        EXPECT_EQ(python(c.message, "check", c.text, wire), wire);
        // Their own writing of the text form reads here as our message.
        const std::string theirs = python(c.message, "build", c.text, "");
        // New() gives an empty message of the same type as `ours`, so the loop needs no type
        // names. A failed ASSERT below leaves the test and skips the remaining cases, while a
        // failed EXPECT goes on.
        std::unique_ptr<google::protobuf::Message> parsed(ours->New());
        ASSERT_TRUE(parsed->ParseFromString(theirs));
        EXPECT_EQ(parsed->SerializePartialAsString(), wire);
    }
}

TEST_F(CrossCheck, UnknownFieldsSurviveBothSides)
{
    ASSERT_TRUE(s_ready);
    // A hub of a newer schema adds field 40 (varint) and field 41 (bytes)
    // to a response; neither side knows them, both keep them in order.
    Proto::ConnectionResponse known;
    known.set_answer(Proto::ConnectionResponse::ACCEPTED);
    known.set_hub_addr("127.0.0.1:9");
    // The tag is the field number times 8 plus the wire type, as a varint. 40 * 8 + 0 = 320 gives
    // C0 02, followed by the value 7; 41 * 8 + 2 = 330 gives CA 02, then length 2 and \"zz\". That
    // makes the 8 bytes.
    const std::string wire = known.SerializePartialAsString() + std::string("\xC0\x02\x07\xCA\x02\x02zz", 8);
    const std::string back = python("ConnectionResponse", "check", "answer: ACCEPTED hub_addr: \"127.0.0.1:9\"", wire);
    EXPECT_EQ(back, wire);
    Proto::ConnectionResponse ours;
    ASSERT_TRUE(ours.ParseFromString(back));
    EXPECT_EQ(ours.SerializePartialAsString(), wire);
    // One entry for each added field, so parsing kept them apart from the known ones.
    EXPECT_EQ(ours.GetReflection()->GetUnknownFields(ours).field_count(), 2);
}
