#include "ZemvoConvoBackupContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoBackupPayload.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSession.h"

#include <QCryptographicHash>
#include <QJsonDocument>

ZemvoConvoBackupContext::ZemvoConvoBackupContext()
    : ZemvoRequestContext(ZemvoRequestType::ConvoBackup, 0)
{
    qRegisterMetaType<ZemvoConvoBackupContext *>("ZemvoConvoBackupContext*");
}

ZemvoHttpRequest *ZemvoConvoBackupContext::makeRequest()
{
    if (!ZemvoCore::ZemvoSession::activeSession())
        return nullptr;
    const qint64 now = ZemvoCore::ZemvoMessageEnvironment::currentClockTime();
    version = now;
    m_blob = serializeConvoBackup(quint64(now));
    if (m_blob.isEmpty()) {
        qCWarning(lcServices).noquote() << kindName() + ": Failed to make convo backup.";
        return nullptr;
    }
    hash = QString::fromLatin1(QCryptographicHash::hash(m_blob, QCryptographicHash::Sha256).toHex());
    ZemvoHttpRequest *request = makeSessionMultipartRequest(ZemvoAppContext::setGroupBackupURL());
    if (!request) {
        qCWarning(lcServices).noquote() << kindName() + ": Can't make request.";
        return nullptr;
    }
    request->addFormBinaryPart(QStringLiteral("blob"), m_blob);
    return request;
}

bool ZemvoConvoBackupContext::fillRequestJson(QJsonObject &json)
{
    json.insert(QStringLiteral("ver"), version);
    json.insert(QStringLiteral("hash"), hash);
    return true;
}

void ZemvoConvoBackupContext::processResponse()
{
    int status = 0;
    ZemvoCore::ZemvoConvoStrings::processConvoUploadResponse(data, status);
    result = status;
    if (status == 1) {
        qCInfo(lcServices).noquote() << kindName() + ": Backup succeeded.";
        ZemvoCore::ZemvoConvo::convoBackupNeeded = false;
    } else {
        resultText = statusText();
        qCWarning(lcServices).noquote() << kindName() + ": Backup failed. Error = " + resultText;
    }
    emit signalRequestCompleted(this);
}

bool ZemvoConvoBackupContext::processResponseJson(QJsonObject &json)
{
    qCInfo(lcServices).noquote() << "JSON Convo Backup: " + QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    return true;
}

bool ZemvoConvoBackupContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
