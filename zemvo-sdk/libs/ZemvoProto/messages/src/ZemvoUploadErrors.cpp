/*
 * Edits and reads the list of upload errors in a message body. addGeneralError appends without
 * looking at what is there, so removeForConfirmation has to run before it to keep a single general
 * error. Validation failures share one entry with a user record per recipient; failedRecipients
 * reads those records back, and displayText chooses its sentence by their number.
 */
#include "ZemvoUploadErrors.h"

#include "ZemvoBodyContent.h"

void ZemvoUploadErrors::removeForConfirmation(MessageBody &body, bool removeAll)
{
    if (removeAll) {
        body.clear_uploaderrors();
        return;
    }
    auto *errors = body.mutable_uploaderrors();
    for (int i = 0; i < errors->size(); ++i) {
        if (errors->Get(i).errorcode() == MessageBody_UploadError::SERVER_ERROR) {
            // Returning at once ends the loop before the shifted indices matter, and leaves
            // validation entries in place.
            errors->DeleteSubrange(i, 1);
            return;
        }
    }
}

void ZemvoUploadErrors::addGeneralError(MessageBody &body, const QString &errorDetail, const QString &statusText)
{
    MessageBody_UploadError *error = body.add_uploaderrors();
    error->set_sourcedevice(ZemvoBodyContent::PlatformCode);
    error->set_errorcode(MessageBody_UploadError::SERVER_ERROR);
    error->set_errordetail(errorDetail.toStdString());
    error->set_debugmessage(statusText.toStdString());
}

bool ZemvoUploadErrors::addValidationErrors(MessageBody &body, const QList<ZemvoRecipientFailure> &failures)
{
    // An existing general error blocks the write too, not just an earlier validation error.
    if (failures.isEmpty() || body.uploaderrors_size() > 0)
        return false;
    MessageBody_UploadError *error = body.add_uploaderrors();
    error->set_sourcedevice(ZemvoBodyContent::PlatformCode);
    error->set_errorcode(MessageBody_UploadError::USER_VALIDATION_ERROR);
    // Setting an empty string marks the field as present, which leaving it out would not do.
    error->set_errordetail(std::string());
    error->set_debugmessage(std::string());
    for (const ZemvoRecipientFailure &failure : failures) {
        MessageBody_UploadError_User *user = error->add_users();
        user->set_idhash(failure.idHash.toStdString());
        // The entry's code says that validation failed; the code on each user says why.
        user->set_errorcode(codeFor(failure));
        user->set_debugmessage(std::string());
    }
    return true;
}

// A recipient who is suspended and also has no active devices gets USER_NO_ACTIVE_DEVICES. With no
// flag set, the result is the same general code that the entry carries.
MessageBody_UploadError_ErrorCode ZemvoUploadErrors::codeFor(const ZemvoRecipientFailure &failure)
{
    // Tested in this order: a user can be in several states at once.
    if (failure.notActive)
        return MessageBody_UploadError::USER_NOT_ACTIVE;
    if (failure.noActiveDevices)
        return MessageBody_UploadError::USER_NO_ACTIVE_DEVICES;
    if (failure.suspended)
        return MessageBody_UploadError::USER_SUSPENDED;
    if (failure.federationFailed)
        return MessageBody_UploadError::NETWORK_FEDERATION_FAILED;
    return MessageBody_UploadError::USER_VALIDATION_ERROR;
}

QStringList ZemvoUploadErrors::failedRecipients(const MessageBody &body)
{
    QStringList hashes;
    for (const MessageBody_UploadError &error : body.uploaderrors()) {
        if (error.errorcode() != MessageBody_UploadError::USER_VALIDATION_ERROR)
            continue;
        // Hashes keep their stored order, and repeated ones are not merged.
        for (const MessageBody_UploadError_User &user : error.users())
            hashes.append(QString::fromStdString(user.idhash()));
    }
    return hashes;
}

QString ZemvoUploadErrors::displayText(const MessageBody &body)
{
    if (body.uploaderrors_size() == 0)
        return QString();
    const int failed = failedRecipients(body).size();
    // Without a failed recipient the first entry speaks for the message; for a general error that
    // is the status text given to addGeneralError.
    if (failed == 0)
        return QString::fromStdString(body.uploaderrors(0).debugmessage());
    if (failed == 1)
        return QStringLiteral("The user listed below did not receive your message due to verification issues.");
    return QStringLiteral("The users listed below did not receive your message due to verification issues.");
}
