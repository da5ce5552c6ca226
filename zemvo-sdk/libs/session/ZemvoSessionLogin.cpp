// The session's login request, the reading of the server's answers and the
// timers a login starts.
#include "ZemvoSession.h"

#include "ZemvoAppClock.h"
#include "ZemvoAppContext.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoKeyPairFactory.h"
#include "ZemvoSessionLog.h"
#include "ZemvoValueBridge.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaObject>
#include <QtDebug>

namespace ZemvoCore {

namespace {

QString text(CFStringRef s)
{
    return qStringFromCFString(s, false);
}

void fillFromReceipt(ZemvoLoginResult &r, const ZemvoLoginReceipt &c)
{
    r.loginFlagA = c.loginFlagA != 0;
    r.forceUpgrade = c.forceUpgrade != 0;
    r.serverTime = c.serverTime;
    r.loginFlagB = c.loginFlagB != 0;
    r.unlockState = c.unlockState;
    r.loginValue = c.loginValue;
    r.serverMessage = text(c.serverMessage);
    r.loginValueB = c.loginValueB;
    r.unlockFailed = c.unlockResult == 1;
    r.deviceSuspended = c.unlockResult == 2;
    r.loginValueA = c.loginValueA;
    r.sessionValueB = text(c.sessionValueB);
    r.sessionValueC = text(c.sessionValueC);
    r.s3ValueA = text(c.s3ValueA);
    r.s3ValueB = text(c.s3ValueB);
    r.s3ValueC = text(c.s3ValueC);
    r.s3ValueD = text(c.s3ValueD);
    r.suppressServerMessage = c.suppressServerMessage != 0;
    r.sessionValueA = text(c.sessionValueA);
    r.loginValueC = c.loginValueC;
    r.verifyInfo = byteArrayFromCFData(c.verifyInfo, false);
    if (c.userSettingsJson)
        r.userSettingsJson = text(c.userSettingsJson);
    r.directoryServer = text(c.directoryServer);
    r.ssoValue = text(c.ssoValue);
    r.ssoFlag = c.ssoFlag != 0;
    r.ssoBlobA = text(c.ssoBlobA);
    r.ssoBlobB = text(c.ssoBlobB);
    r.ssoOption = c.ssoOption != 0;
    r.loginValueD = c.loginValueD;
    r.loginFlagC = c.loginFlagC != 0;
    r.isAdmin = c.isAdmin != 0;
    r.refreshInterval = c.refreshInterval;
    r.fallbackKeyId = c.fallbackKeyId;
}

QStringList nonEmptyTexts(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &value : array) {
        if (!value.toString().isEmpty())
            list << value.toString();
    }
    return list;
}

} // namespace

ZemvoLoginResult *ZemvoSession::parseLoginResult(const QByteArray &response)
{
    auto *result = new ZemvoLoginResult;
    CFDataRef data = cfDataFromByteArray(response);
    int32_t apiCode = ZEMVO_STATUS_VALIDATION;
    ZemvoLoginReceipt *receipt = zemvoLoginProcessResult(m_handle, data, &apiCode);
    if (data)
        CFRelease(data);
    result->apiCode = apiCode;
    if (receipt) {
        result->loginJson = QJsonDocument::fromJson(text(receipt->loginJson).toUtf8());
        fillFromReceipt(*result, *receipt);
        const QJsonObject json = result->loginJson.object();
        if (json.contains(QStringLiteral("s3_region")))
            result->s3Region = json.value(QStringLiteral("s3_region")).toString();
    }
    freeZemvoLoginReceipt(&receipt);
    return result;
}

ZemvoLoginResult *ZemvoSession::processLoginResult(const QByteArray &response)
{
    ZemvoLoginResult *result = parseLoginResult(response);
    if (result->apiCode != 0)
        return result;
    startTimers(result->serverTime, false);
    // Every successful login names the directory service anew, so a search
    // never goes to the directory of an earlier sign-in; empty: the service
    // root's.
    ZemvoAppContext::setDirectoryBaseURL(result->directoryServer);
    return result;
}

// The server's time comes in whole seconds: the clock starts as far into
// that second as this computer's clock says, so that it does not lag the
// server (and a new message's time left does not read a day too many).
void ZemvoSession::startTimers(qint32 serverTime, bool keepClock)
{
    const int intoSecond = ZemvoAppClockWorker::msIntoSecond(serverTime, QDateTime::currentMSecsSinceEpoch());
    const bool fresh = !m_appClock;
    if (!m_appClock) {
        ZemvoDatabaseService *database = ZemvoDatabaseService::instance();
        if (database)
            m_appClock = new ZemvoAppClock(serverTime, 1, 1000, database);
        else
            qCCritical(lcSession, "ZemvoSession::startTimers: no database service; the application clock is not started");
    }
    if (m_appClock && (fresh || !keepClock))
        QMetaObject::invokeMethod(m_appClock->worker(), "setcurrenttimeAt", Qt::QueuedConnection,
                                  Q_ARG(long, long(serverTime)), Q_ARG(int, intoSecond));
    ZemvoKeyPairFactory::ensureInstance();
    if (m_appClock)
        QMetaObject::invokeMethod(m_appClock->worker(), "starttimer", Qt::QueuedConnection);
}

QString ZemvoSession::loginString(const QString &gcmID, bool relogin, bool changePassword, const QString &code,
                                  const QString &ssoAccess, const QString &ssoRefresh, const QString &ssoId)
{
    if (hasError())
        return QString();
    auto optional = [](const QString &s) { return s.isEmpty() ? nullptr : cfStringFromQString(s); };
    CFStringRef args[] = {optional(gcmID), optional(code), optional(ssoAccess), optional(ssoRefresh),
                          optional(ssoId)};
    int32_t status = ZEMVO_STATUS_UNKNOWN;
    CFStringRef result = activeSessionLoginString(m_handle, &status, args[0], relogin ? 1 : 0,
                                                  changePassword ? 1 : 0, args[1], args[2], args[3], args[4]);
    for (CFStringRef s : args) {
        if (s)
            CFRelease(s);
    }
    setStatus(status);
    const QString text = qStringFromCFString(result, true);
    return zemvoIsError(status) ? QString() : text;
}

QString ZemvoSession::loginStepString()
{
    int32_t status = ZEMVO_STATUS_UNKNOWN;
    CFStringRef result = activeSessionLoginStepString(m_handle, &status);
    setStatus(status);
    const QString text = qStringFromCFString(result, true);
    return zemvoIsError(status) ? QString() : text;
}

QVariantMap ZemvoSession::parseInitCallResult(const QByteArray &response, qint32 &status)
{
    CFDataRef data = cfDataFromByteArray(response);
    int32_t flag = 0, libraryStatus = ZEMVO_STATUS_UNKNOWN;
    CFStringRef json = activeSessionGetInitCallResultJSON(m_handle, data, &flag, &libraryStatus);
    if (data)
        CFRelease(data);
    QJsonDocument document;
    if (json && !zemvoIsError(libraryStatus)) {
        const QString text = qStringFromCFString(json, false);
        qCDebug(lcSession).noquote() << "VV_REST_INIT_CALL_RESPONSE: json:" << text;
        if (!text.isEmpty())
            document = QJsonDocument::fromJson(text.toUtf8());
    }
    if (json)
        CFRelease(json);
    if (document.isNull() || document.isEmpty()) {
        if (libraryStatus != ZEMVO_STATUS_SUCCESS)
            status = libraryStatus;
        else if (flag != 0)
            status = ZEMVO_STATUS_UNKNOWN;
        return QVariantMap();
    }
    const QJsonObject object = document.object();
    const QVariantMap state = object.value(QStringLiteral("state")).toObject().toVariantMap();
    QVariantMap out;
    if (object.contains(QStringLiteral("isFederated")))
        out.insert(QStringLiteral("isFederated"), object.value(QStringLiteral("isFederated")).toBool());
    if (object.contains(QStringLiteral("domain")))
        out.insert(QStringLiteral("domain"), object.value(QStringLiteral("domain")).toString());
    const QString certificate = object.value(QStringLiteral("certificate")).toString();
    if (!certificate.isEmpty())
        out.insert(QStringLiteral("certificates"), QStringList{certificate});
    if (object.contains(QStringLiteral("certificates")))
        out.insert(QStringLiteral("certificates"),
                   nonEmptyTexts(object.value(QStringLiteral("certificates")).toArray()));
    qCDebug(lcSession) << "MAP STATE " << state;
    out.insert(QStringLiteral("roomURI"), state.value(QStringLiteral("roomURI")).toString());
    out.insert(QStringLiteral("roomURIIPv6"), state.value(QStringLiteral("roomURI_ipv6")).toString());
    out.insert(QStringLiteral("eventID"), state.value(QStringLiteral("eventId")).toString());
    qCDebug(lcSession) << "MAP OUT" << out;
    return out;
}

} // namespace ZemvoCore
