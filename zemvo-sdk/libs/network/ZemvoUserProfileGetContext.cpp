#include "ZemvoUserProfileGetContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoLogger.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoProfileJobContext.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"

#include <QDebug>
#include <QImage>
#include <QJsonDocument>

using ZemvoCore::ZemvoUser;

ZemvoUserProfileGetContext::ZemvoUserProfileGetContext(int id)
    : ZemvoRequestContext(ZemvoRequestType::UserProfileGet, id)
{
}

ZemvoProfileJobContext *ZemvoUserProfileGetContext::job()
{
    if (!m_jobTaken) {
        m_job = qobject_cast<ZemvoProfileJobContext *>(parentJob);
        m_jobTaken = true;
    }
    return m_job.data();
}

ZemvoHttpRequest *ZemvoUserProfileGetContext::makeRequest()
{
    const QString kind = kindName();
    job();
    if (!ZemvoCore::ZemvoSession::activeSession()) {
        qCWarning(lcNetwork).noquote() << kind + ": Could not allocate http request.";
        return nullptr;
    }
    QString sealed;
    if (user) {
        qCInfo(lcNetwork).noquote() << kind + ": Requesting user profile, user = "
                                           + ZemvoLogger::redacted(user->getUserID())
                                           + ", lastModified = " + QString::number(user->profileTimeStamp);
        QJsonObject json = activeSessionIdentityJson(false);
        json.insert(QStringLiteral("target_uname"), user->getServerIDHash());
        if (user->profileTimeStamp > 0)
            json.insert(QStringLiteral("ts"), user->profileTimeStamp);
        sealed = encryptServerSessionString(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    }
    if (sealed.isEmpty()) {
        qCWarning(lcNetwork).noquote() << kind + ": Can't generate get request string.";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::getUserProfileURL(), sealed);
}

void ZemvoUserProfileGetContext::processResponse()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    qint32 state = 1;
    qint32 code = -2;
    const QVariantHash profile = session ? session->decryptServerSessionHash(data, state, code) : QVariantHash();
    result = 1;
    apiStatus = code;
    bool ok = false;
    if (apiStatus != 0) {
        resultText = data.size() <= 2 && !data.isEmpty()
                         ? QStringLiteral("the server refused the request (status %1)").arg(QString::fromLatin1(data))
                         : QStringLiteral("the answer did not open under the server session");
        qCWarning(lcNetwork).noquote() << kindName() + ": Get User Profile failed, User = "
                                              + ZemvoLogger::redacted(user ? user->getUserID() : QString())
                                              + ", Error: " + resultText;
    } else {
        // An empty document: the profile did not change since "ts".
        ok = true;
        if (!profile.isEmpty() && user)
            applyProfile(profile);
    }
    if (ZemvoProfileJobContext *owner = job())
        owner->countAnswer(ok, resultText);
}

// The persist flag stays off while the fields change, so nothing saves the
// row halfway; the job saves it with the others.
bool ZemvoUserProfileGetContext::applyProfile(const QVariantHash &profile)
{
    user->setPersist(false);
    bool changed = false;
    const QString modified = profile.value(QStringLiteral("modified"), QStringLiteral("0")).toString();
    if (!modified.isEmpty() && modified.toInt() != user->profileTimeStamp) {
        user->profileTimeStamp = modified.toInt();
        qCInfo(lcNetwork).noquote() << kindName() + ": Updated user profile, User = "
                                           + ZemvoLogger::redacted(user->getUserID())
                                           + ", lastModified = " + QString::number(user->profileTimeStamp);
        changed = true;
    }
    changed = applyImage(profile.value(QStringLiteral("profile_image")).toByteArray()) || changed;
    const QString bot = profile.value(QStringLiteral("is_bot")).toString();
    if (!bot.isEmpty()) {
        const bool isBot = bot.toInt() != 0;
        changed = changed || isBot != user->isBot;
        user->isBot = isBot;
    }
    const QString first = profile.value(QStringLiteral("first_name")).toString().trimmed();
    const QString last = profile.value(QStringLiteral("last_name")).toString().trimmed();
    const bool namesChanged = first != user->firstName || last != user->lastName;
    user->firstName = first;
    user->lastName = last;
    if (namesChanged) {
        changed = true;
        if (!user->isBot)
            if (ZemvoProfileJobContext *owner = job())
                owner->noteNamesChanged();
    }
    user->setPersist(true);
    if (changed) {
        user->setModified(true);
        user->notifyChanged(false);
    }
    return true;
}

bool ZemvoUserProfileGetContext::applyImage(const QByteArray &jpeg)
{
    if (jpeg.isEmpty())
        return user->clearUserImage();
    const QImage image = QImage::fromData(jpeg, "JPG");
    if (image.isNull())
        return false;
    // The picture is stored beside the row, so a new row is stored first.
    if (user->id() == -1) {
        user->setPersist(true);
        user->setModified(true);
        user->Save();
        user->setPersist(false);
    }
    user->setUserImage(&image);
    return true;
}

// A failed request counts as this user's answer: the job completes once the
// others have answered, with their profiles saved and the failure reported.
bool ZemvoUserProfileGetContext::processError()
{
    if (ZemvoProfileJobContext *owner = job())
        owner->countAnswer(false, resultText);
    return true;
}
