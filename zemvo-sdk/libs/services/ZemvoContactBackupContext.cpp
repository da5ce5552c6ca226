/*
 * Runs one contact backup upload, from building the sealed blob to recording the server's answer.
 * fillRequestJson() has the current manager build the blob and keeps it with its version;
 * makeRequest() then attaches that blob, so it has to run afterwards. processResponse() writes the
 * kept version to the account and clears the need for a backup once the reply counts as accepted.
 */
#include "ZemvoContactBackupContext.h"

#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoContactMan.h"
#include "ZemvoServicesLog.h"

#include <zemvocore/ZemvoCoreAccount.h>

#include <QDebug>

using ZemvoCore::ZemvoContactMan;

namespace {

QString digestHex(const QByteArray &bytes)
{
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bytes.constData()), bytes.size());
    CFStringRef hex = getDataHashHex(data, 1);
    CFRelease(data);
    if (!hex)
        return QString();
    // Room for 128 characters and the terminator; a longer digest fails the conversion and yields
    // an empty string, which stops the request.
    char buffer[129] = {};
    const bool ok = CFStringGetCString(hex, buffer, sizeof buffer, kCFStringEncodingUTF8);
    CFRelease(hex);
    return ok ? QString::fromLatin1(buffer) : QString();
}

}

ZemvoContactBackupContext::ZemvoContactBackupContext()
    : ZemvoRequestContext(ZemvoRequestType::ContactBackup, 0)
{
    qRegisterMetaType<ZemvoContactBackupContext *>("ZemvoContactBackupContext*");
}

bool ZemvoContactBackupContext::checkPreconditions()
{
    ZemvoCore::ZemvoAccount *account = ZemvoContactMan::account();
    if (account && account->needsBackup)
        return true;
    resultText = QStringLiteral("No Contact Backup Needed.");
    return false;
}

bool ZemvoContactBackupContext::fillRequestJson(QJsonObject &json)
{
    ZemvoContactMan *manager = ZemvoContactMan::current();
    if (!manager)
        return false;
    // Kept in the member because processResponse() must record exactly the version that was
    // uploaded, not a later clock reading.
    version = ZemvoContactMan::clockNow();
    blob = manager->buildContactBackup(version);
    // The digest covers the sealed bytes as they are sent, not the plain message.
    const QString hash = digestHex(blob);
    if (blob.isEmpty() || hash.isEmpty())
        return false;
    json.insert(QStringLiteral("hash"), hash);
    json.insert(QStringLiteral("ver"), version);
    json.insert(QStringLiteral("num"), manager->countContacts());
    return true;
}

ZemvoHttpRequest *ZemvoContactBackupContext::makeRequest()
{
    ZemvoHttpRequest *request = makeSessionMultipartRequest(ZemvoAppContext::setContactsURL());
    if (!request) {
        qCWarning(lcServices).noquote() << kindName() + ": Can't generate get request string.";
        return nullptr;
    }
    request->addFormBinaryPart(QStringLiteral("blob"), blob);
    return request;
}

void ZemvoContactBackupContext::processResponse()
{
    // A short reply is the server's status; a longer one carries the stored
    // backup, which is not needed here. No reply at all is no acceptance.
    ZemvoContactMan *manager = ZemvoContactMan::current();
    // Without a manager or with an empty reply the status is -2, one or two bytes are read as a
    // status, and three or more mean 0. Getting past the check below therefore also proves that
    // manager is not null.
    apiStatus = !manager || data.isEmpty() ? -2 : (data.size() <= 2 ? statusFromBareReply(data) : 0);
    if (apiStatus != 0) {
        resultText = statusText();
        qCWarning(lcServices).noquote() << kindName() + ": Backup failed. Error = " + resultText;
        emit signalRequestCompleted(this);
        return;
    }
    qCInfo(lcServices).noquote() << kindName() + ": Backup succeeded.";
    if (ZemvoCore::ZemvoAccount *account = ZemvoContactMan::account()) {
        account->bVersion = version;
        account->setModified(true);
        account->Save();
    }
    // Reached on acceptance only; after a failure the need for a backup stays set.
    manager->clearNeedsBackup();
    emit signalRequestCompleted(this);
}

bool ZemvoContactBackupContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
