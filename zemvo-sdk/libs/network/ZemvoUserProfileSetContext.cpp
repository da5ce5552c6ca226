#include "ZemvoUserProfileSetContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoSession.h"

#include <QBuffer>
#include <QDebug>
#include <QImageWriter>

namespace {
constexpr int kSide = 200;
}

ZemvoUserProfileSetContext::ZemvoUserProfileSetContext(const QImage &image, int id)
    : ZemvoRequestContext(ZemvoRequestType::UserProfileSet, id)
{
    qRegisterMetaType<ZemvoUserProfileSetContext *>("ZemvoUserProfileSetContext*");
    if (image.isNull())
        return;
    const QImage scaled = image.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QBuffer buffer(&imageBytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setCompression(9);
    if (!writer.write(scaled))
        imageBytes.clear();
}

ZemvoHttpRequest *ZemvoUserProfileSetContext::makeRequest()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session || !requireActiveSession())
        return nullptr;
    QByteArray blob;
    if (!imageBytes.isEmpty()) {
        qint32 status = 0;
        blob = session->encryptServerSessionBytes(imageBytes, status);
        result = status;
        if (status != 1 || blob.isEmpty()) {
            qCWarning(lcNetwork).noquote() << kindName() + ": Can't encode user profile data.";
            return nullptr;
        }
    }
    // An empty blob makes the text that removes the picture.
    const QString text = session->getSetUserProfileString(blob);
    if (text.isEmpty()) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Can't encode user profile data.";
        return nullptr;
    }
    ZemvoHttpRequest *request = makeSessionTextRequest(ZemvoAppContext::setUserProfileURL(), text);
    request->addFormBinaryPart(QStringLiteral("blob"), blob);
    if (blob.isEmpty())
        request->addFormTextPart(QStringLiteral("reset_image"), QStringLiteral("1"));
    return request;
}

void ZemvoUserProfileSetContext::processResponse()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    qint32 status = -6;
    if (session)
        session->processSetUserProfileResponse(data, status);
    takeCoreStatus(status);
    emit signalRequestCompleted(this);
}

bool ZemvoUserProfileSetContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
