#pragma once

#include <QByteArray>

namespace google::protobuf {
class MessageLite;
}

// The one way this program turns a generated message into bytes. A message
// that lacks a required field is refused here, before the protobuf runtime
// sees it (Debian's build aborts the process on such a message), and so is
// one at or past the runtime's 2 GB limit.
class ZemvoProtoSerializer
{
public:
    // On success `bytes` holds the serialised message; on failure it is left
    // unchanged and one warning names the message type (never its content).
    [[nodiscard]] static bool serialize(const google::protobuf::MessageLite &message, QByteArray *bytes);
};
