/*
 * Walks a message through reflection and writes zeros over its strings where they are stored.
 * Control recurses: overwrite lists the set fields, overwriteField zeros a string or calls
 * overwrite again for a nested message, and unknown fields come last. wipe has to zero before it
 * clears, because a cleared message lists no set fields and the walk would find nothing.
 */
#include "ZemvoProtoWipe.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <string>
#include <vector>

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownFieldSet;

void zero(std::string &value)
{
    // Writing through a volatile pointer keeps the compiler from dropping stores that nothing
    // reads afterwards.
    volatile char *p = value.data();
    for (size_t i = 0; i < value.size(); ++i)
        p[i] = 0;
}

// The reflection hands out the stored string itself for a set field; its
// owner is the (non-const) message, so writing through it is sound. Unset
// fields are never touched: they read the schema's shared default.
std::string &storedString(const Reflection *reflection, Message &message, const FieldDescriptor *field, int index,
                          std::string *scratch)
{
    // overwriteField passes -1 for a singular field and 0 upwards for the elements of a repeated
    // one.
    const std::string &value = index < 0 ? reflection->GetStringReference(message, field, scratch)
                                         : reflection->GetRepeatedStringReference(message, field, index, scratch);
    return const_cast<std::string &>(value);
}

// A group holds an unknown field set of its own, hence the recursion.
void overwriteUnknown(UnknownFieldSet &fields)
{
    for (int i = 0; i < fields.field_count(); ++i) {
        google::protobuf::UnknownField *field = fields.mutable_field(i);
        if (field->type() == google::protobuf::UnknownField::TYPE_LENGTH_DELIMITED)
            zero(*field->mutable_length_delimited());
        else if (field->type() == google::protobuf::UnknownField::TYPE_GROUP)
            overwriteUnknown(*field->mutable_group());
    }
}

void overwriteField(const Reflection *reflection, Message &message, const FieldDescriptor *field)
{
    const bool repeated = field->is_repeated();
    // A singular field counts as one value, since ListFields reported it as set.
    const int count = repeated ? reflection->FieldSize(message, field) : 1;
    for (int i = 0; i < count; ++i) {
        const int index = repeated ? i : -1;
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
            // The reflection may build a value here when the field is not stored as a std::string.
            // Otherwise scratch stays empty and zeroing it does nothing.
            std::string scratch;
            std::string &value = storedString(reflection, message, field, index, &scratch);
            zero(value);
            zero(scratch);
        } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            Message *nested = repeated ? reflection->MutableRepeatedMessage(&message, field, i)
                                       : reflection->MutableMessage(&message, field);
            ZemvoProtoWipe::overwrite(*nested);
        }
    }
}

} // namespace

void ZemvoProtoWipe::overwrite(Message &message)
{
    const Reflection *reflection = message.GetReflection();
    std::vector<const FieldDescriptor *> fields;
    reflection->ListFields(message, &fields); // the set ones only
    for (const FieldDescriptor *field : fields)
        overwriteField(reflection, message, field);
    overwriteUnknown(*reflection->MutableUnknownFields(&message));
}

void ZemvoProtoWipe::wipe(Message &message)
{
    overwrite(message);
    message.Clear();
}
