/*
 * Builds the bytes in a local array and hands them to the caller as the last step, which is how a
 * failure leaves the caller's array unchanged. The size is computed once, checked, and then used
 * as the exact buffer length.
 */
#include "ZemvoProtoSerializer.h"

#include "ZemvoProtoLog.h"

#include <google/protobuf/message_lite.h>

#include <algorithm>
#include <limits>

bool ZemvoProtoSerializer::serialize(const google::protobuf::MessageLite &message, QByteArray *bytes)
{
    const QString type = QString::fromStdString(message.GetTypeName());
    if (!message.IsInitialized()) {
        qCWarning(zemvoProtoLog).noquote() << "Protocol Buffer construction error: missing required fields in"
                                           << type;
        return false;
    }
    const size_t size = message.ByteSizeLong();
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
        qCWarning(zemvoProtoLog).noquote() << "Protocol Buffer construction error: message too large:" << type;
        return false;
    }
    QByteArray out(static_cast<int>(size), Qt::Uninitialized);
    // The partial variant skips the runtime's own required-field check, already made at the top of
    // this method.
    if (!message.SerializePartialToArray(out.data(), out.size())) {
        std::fill(out.begin(), out.end(), '\0'); // whatever part was written
        qCWarning(zemvoProtoLog).noquote() << "Protocol Buffer construction error: could not serialize" << type;
        return false;
    }
    *bytes = out;
    return true;
}
