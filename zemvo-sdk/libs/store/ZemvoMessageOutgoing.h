#pragma once

#include <QString>

namespace ZemvoCore {

class ZemvoMessage;

// The outgoing side of a message: the upload-error entries of its body
// (the recipients a send failed for, kept in `uploadErrorUsers`), and the
// server's id and time for an outbox that was posted or whose sending the
// push channel confirmed. The body of an outgoing text is built by
// buildTextMessageBody (ZemvoMessageBodies.h).
class ZemvoMessageOutgoing
{
public:
    ZemvoMessageOutgoing() = delete;

    static bool addGeneralUploadError(ZemvoMessage &message, const QString &errorDetail,
                                      const QString &debugMessage);
    static bool removeUploadErrors(ZemvoMessage &message, bool all);
    // Writes the failed recipients into the body, or reads them from it.
    static bool syncUploadErrors(ZemvoMessage &message);
    // The time when seconds is not 0, the id once (a pending outbox only).
    static void applyServerId(ZemvoMessage &message, const QString &id, qint64 seconds, int usec);
    static void applyServerIdAndTime(ZemvoMessage &message, const QString &id, qint64 microseconds);
};

} // namespace ZemvoCore
