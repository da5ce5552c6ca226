#include "ZemvoGetUserStatusContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoConvo.h"
#include "ZemvoLogger.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QDebug>
#include <QMutex>

using ZemvoCore::ZemvoUser;

namespace {



}

ZemvoGetUserStatusContext::ZemvoGetUserStatusContext(ZemvoCore::ZemvoConvo *forConvo, int id)
    : ZemvoRequestContext(ZemvoRequestType::GetUserStatus, id)
    , convo(forConvo)
    , forceKeyUpdate(false)
{
    qRegisterMetaType<ZemvoGetUserStatusContext *>("ZemvoGetUserStatusContext*");
    const qint64 now = clockNow();
    ZemvoUser *self = ZemvoCore::getSelfUser();
    if (convo) {
        for (ZemvoUser *user : convo->membership().memberSnapshot()) {
            if (user && user != self && user->isStatusRefreshDue(now, refreshInterval))
                users.append(user);
        }
    }
    addSelfWhenDue(now);
}

ZemvoGetUserStatusContext::ZemvoGetUserStatusContext(const QList<ZemvoUser *> &list, bool includeAll, int id,
                                                     bool forceKey)
    : ZemvoRequestContext(ZemvoRequestType::GetUserStatus, id)
    , forceKeyUpdate(forceKey)
{
    qRegisterMetaType<ZemvoGetUserStatusContext *>("ZemvoGetUserStatusContext*");
    const qint64 now = clockNow();
    ZemvoUser *self = ZemvoCore::getSelfUser();
    for (ZemvoUser *user : list) {
        if (!user)
            continue;
        if (includeAll || forceKeyUpdate || (user != self && user->isStatusRefreshDue(now, refreshInterval)))
            users.append(user);
    }
    addSelfWhenDue(now);
}

// The signed-in user rides along whenever its own refresh is due.
void ZemvoGetUserStatusContext::addSelfWhenDue(qint64 now)
{
    ZemvoUser *self = ZemvoCore::getSelfUser();
    if (self && self->isStatusRefreshDue(now, refreshInterval))
        users.append(self);
}

// Responses nobody took over go with the context.
ZemvoGetUserStatusContext::~ZemvoGetUserStatusContext()
{
    qDeleteAll(responses);
}

// The signed-in session's application clock, the one the rows read: a
// refresh stamped with anything else would make every user due at once.
qint64 ZemvoGetUserStatusContext::clockNow()
{
    return ZemvoCore::ZemvoMessageEnvironment::currentClockTime();
}

ZemvoHttpRequest *ZemvoGetUserStatusContext::makeRequest()
{
    return makeSessionMultipartRequest(ZemvoAppContext::getUserStatusURL());
}

bool ZemvoGetUserStatusContext::fillRequestJson(QJsonObject &json)
{
    const QString kind = kindName();
    if (users.isEmpty()) {
        qCWarning(lcNetwork).noquote() << kind + ": make request failed - no users specified for request.";
        return false;
    }
    QJsonArray entries;
    m_unames.clear();
    for (ZemvoUser *user : users) {
        const QString userId = user->getUserID();
        if (userId.isEmpty()) {
            qCWarning(lcNetwork).noquote() << kind + ": make request failed - invalid userId/username for request, or could "
                                           "not be allocated, userId = " + ZemvoLogger::redacted(userId);
            return false;
        }
        const QString uname = QString::fromUtf8(serverHashOf(userId));
        if (uname.isEmpty()) {
            qCWarning(lcNetwork).noquote() << kind + ": make request failed - invalid userHash for request, or could not be allocated.";
            return false;
        }
        m_unames.append(uname);
        const qint64 lastRefresh = user->signingKey().isEmpty() || forceKeyUpdate ? -1 : user->getProfileRefreshTime();
        entries.append(QJsonObject{{"uname", uname}, {"lastRefreshTime", lastRefresh}});
    }
    qCDebug(lcNetwork).noquote() << kind + ": Total requests = " + QString::number(entries.size());
    json.insert("users", entries);
    return true;
}

void ZemvoGetUserStatusContext::processResponse()
{
    const bool answered = data.size() > 2;
    processEncryptedReply();
    ZemvoTaskService *service = ZemvoTaskService::instance();
    if (answered && service)
        emit service->signalUserStatusAnswered(this);
    emit signalRequestCompleted(this);
}

bool ZemvoGetUserStatusContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

ZemvoUser *ZemvoGetUserStatusContext::requestedUser(const QString &uname) const
{
    const int index = m_unames.indexOf(uname);
    return index < 0 ? nullptr : users.value(index);
}
