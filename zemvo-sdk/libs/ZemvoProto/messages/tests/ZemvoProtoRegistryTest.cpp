// Start-up registration and the exact shape of the nine schema files. This
// program calls no code of the library at all, so every file found in the
// pool got there through the start-up registration.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;
using google::protobuf::FileDescriptorProto;

struct SchemaFile
{
    std::string name;
    // Size of the rebuilt FileDescriptorProto. Adding a field, or giving a name a different
    // length, changes it, so the number has to follow an intended schema change.
    size_t descriptorBytes;
    // Messages at every nesting depth, top-level ones included.
    size_t classCount;
    std::vector<std::string> imports;
    // Need not follow the file name: DeviceBackup.proto has DeviceSyncProto.
    std::string outerClassName;
};

// Registration order, serialised descriptor size, generated classes,
// imports and outer class name of every file.
const std::vector<SchemaFile> kSchemaFiles = {
    {"MessageBody.proto", 6896, 45, {"Link.proto", "ConvoPrivateProperties.proto"}, "MessageProto"},
    {"DeviceToDevice.proto", 303, 2, {}, "DeviceToDeviceProto"},
    {"Link.proto", 580, 4, {}, "LinkProto"},
    {"FileVault.proto", 191, 1, {"MessageBody.proto", "Link.proto"}, "FileVaultProto"},
    {"ConvoPrivateProperties.proto", 127, 1, {}, "ConvoPrivatePropertiesProto"},
    {"ConvoBackup.proto", 1272, 6, {"MessageBody.proto", "ConvoPrivateProperties.proto"}, "ConvoBackupProto"},
    {"ContactBackup.proto", 513, 2, {}, "ContactBackupProto"},
    {"DeviceBackup.proto", 251, 1, {"ContactBackup.proto", "ConvoBackup.proto"}, "DeviceSyncProto"},
    {"Switchboard.proto", 4015, 25, {}, "SwitchboardProto"},
};

// Counts the message itself and then everything nested in it, depth first. A message with two
// nested leaves gives 1 + 1 + 1 = 3.
size_t countClasses(const Descriptor *message)
{
    size_t count = 1;
    for (int i = 0; i < message->nested_type_count(); ++i)
        count += countClasses(message->nested_type(i));
    return count;
}

class SchemaFileTest : public testing::TestWithParam<SchemaFile>
{
protected:
    // Null when the file is not in the pool, so the tests assert on it before use. The pool owns
    // the descriptor; callers must not delete it.
    const FileDescriptor *file() const
    {
        return DescriptorPool::generated_pool()->FindFileByName(GetParam().name);
    }
};

TEST_P(SchemaFileTest, registeredWithExactDescriptor)
{
    const FileDescriptor *fd = file();
    ASSERT_NE(fd, nullptr) << "not registered at start-up";
    FileDescriptorProto proto;
    // CopyTo leaves out source locations, so comments and layout in the schema do not affect the
    // size compared next.
    fd->CopyTo(&proto);
    EXPECT_EQ(proto.ByteSizeLong(), GetParam().descriptorBytes);
    EXPECT_EQ(fd->syntax(), FileDescriptor::SYNTAX_PROTO2);
    // With no package, full names start at the message itself, which is why crossFileReferences
    // looks up "MessageBody.Text" without a prefix.
    EXPECT_EQ(fd->package(), "");
    EXPECT_EQ(fd->options().java_outer_classname(), GetParam().outerClassName);
}

TEST_P(SchemaFileTest, importsAndClasses)
{
    const FileDescriptor *fd = file();
    ASSERT_NE(fd, nullptr);
    std::vector<std::string> imports;
    // Dependencies come in the order of the import statements, and the vector comparison is
    // sensitive to that order.
    for (int i = 0; i < fd->dependency_count(); ++i)
        imports.push_back(fd->dependency(i)->name());
    EXPECT_EQ(imports, GetParam().imports);
    size_t classes = 0;
    for (int i = 0; i < fd->message_type_count(); ++i)
        classes += countClasses(fd->message_type(i));
    EXPECT_EQ(classes, GetParam().classCount);
}

INSTANTIATE_TEST_SUITE_P(AllFiles, SchemaFileTest, testing::ValuesIn(kSchemaFiles),
                         [](const testing::TestParamInfo<SchemaFile> &info) {
                             std::string name = info.param.name;
                             // Test names may not contain a dot, so "Link.proto" becomes "Link".
                             return name.substr(0, name.find('.'));
                         });

// Checks that field types declared in another file resolve to the real message there, through the
// imports listed above.
TEST(ZemvoProtoRegistry, crossFileReferences)
{
    const DescriptorPool *pool = DescriptorPool::generated_pool();
    const Descriptor *text = pool->FindMessageTypeByName("MessageBody.Text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->FindFieldByName("links")->message_type()->full_name(), "Link");
    // Descriptor lookups use the schema's spelling with its capitals, unlike the lower-cased C++
    // accessors.
    EXPECT_EQ(text->FindFieldByName("linkImageMeta")->message_type()->full_name(), "LinkImageMeta");
    const Descriptor *room = pool->FindMessageTypeByName("ConvoBackup.RoomInfo");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->FindFieldByName("state")->message_type()->full_name(), "MessageBody.Control.State");
    const Descriptor *vault = pool->FindMessageTypeByName("FileVault");
    ASSERT_NE(vault, nullptr);
    EXPECT_EQ(vault->FindFieldByName("files")->message_type()->full_name(), "MessageBody.File");
}

} // namespace
