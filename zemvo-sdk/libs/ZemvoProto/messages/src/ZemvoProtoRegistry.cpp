#include "ZemvoProtoRegistry.h"

#include "ContactBackup.pb.h"
#include "ConvoBackup.pb.h"
#include "ConvoPrivateProperties.pb.h"
#include "DeviceBackup.pb.h"
#include "DeviceToDevice.pb.h"
#include "FileVault.pb.h"
#include "Link.pb.h"
#include "MessageBody.pb.h"
#include "Switchboard.pb.h"

#include <google/protobuf/generated_message_reflection.h>

namespace {

using google::protobuf::internal::DescriptorTable;

// Same order as fileNames(). Registering a file registers its imports first,
// so the pool receives Link and ConvoPrivateProperties before MessageBody.
const DescriptorTable *const kTables[] = {
    &descriptor_table_MessageBody_2eproto,
    &descriptor_table_DeviceToDevice_2eproto,
    &descriptor_table_Link_2eproto,
    &descriptor_table_FileVault_2eproto,
    &descriptor_table_ConvoPrivateProperties_2eproto,
    &descriptor_table_ConvoBackup_2eproto,
    &descriptor_table_ContactBackup_2eproto,
    &descriptor_table_DeviceBackup_2eproto,
    &descriptor_table_Switchboard_2eproto,
};

struct StartupRegistration
{
    StartupRegistration() { ZemvoProtoRegistry::registerAll(); }
};

// The generated files register themselves at priority 102 in link order;
// running first fixes the order whatever the linker did.
__attribute__((init_priority(101))) StartupRegistration startupRegistration;

} // namespace

// Referenced by the link options of the library so that this object, and
// with it every generated file, is part of each program.
extern "C" {
extern const int zemvo_proto_registration_anchor;
const int zemvo_proto_registration_anchor = 1;
}

const std::vector<std::string> &ZemvoProtoRegistry::fileNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const DescriptorTable *table : kTables)
            result.emplace_back(table->filename);
        return result;
    }();
    return names;
}

void ZemvoProtoRegistry::registerAll()
{
    for (const DescriptorTable *table : kTables) {
        // AddDescriptorsRunner only adds a file whose table is not yet
        // marked registered, after its imports.
        google::protobuf::internal::AddDescriptorsRunner runner(table);
        (void)runner;
    }
}
