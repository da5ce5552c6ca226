#pragma once

namespace google::protobuf {
class Message;
}

// Plaintext held by a generated message (texts, keys, names, and fields
// the schema does not declare) would otherwise linger in freed heap after
// the message is cleared. These overwrite every string and bytes value the
// message holds in place, through all nested and repeated messages.
class ZemvoProtoWipe
{
public:
    // Zeros every byte of every set string and bytes field; lengths stay.
    static void overwrite(google::protobuf::Message &message);

    // overwrite, then Clear.
    static void wipe(google::protobuf::Message &message);
};
