#pragma once

#include "MessageBody.pb.h"

#include <QList>
#include <QString>
#include <QStringList>

// Why one recipient failed user validation while a message was sent.
struct ZemvoRecipientFailure
{
    QString idHash;
    bool notActive = false;
    bool noActiveDevices = false;
    bool suspended = false;
    bool federationFailed = false;
};

// Upload errors that the sending client records in its own stored copy of a
// message: at most one general error (from the latest send confirmation)
// and the recipients that failed validation.
class ZemvoUploadErrors
{
public:
    // Before a confirmation is recorded: all errors, or only the first
    // general one (errorCode SERVER_ERROR).
    static void removeForConfirmation(MessageBody &body, bool removeAll);

    static void addGeneralError(MessageBody &body, const QString &errorDetail, const QString &statusText);

    // Recorded only while the body has no upload error yet; returns whether
    // anything was written.
    static bool addValidationErrors(MessageBody &body, const QList<ZemvoRecipientFailure> &failures);

    static MessageBody_UploadError_ErrorCode codeFor(const ZemvoRecipientFailure &failure);

    // Server ID hashes of the recipients named by validation errors.
    static QStringList failedRecipients(const MessageBody &body);

    // What the message view shows under a message with upload errors.
    static QString displayText(const MessageBody &body);
};
