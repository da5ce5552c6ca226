#include "ZemvoUserValidationBase.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoApp.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoLogger.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoProcessValues.h"
#include "ZemvoStatusStrings.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QThread>
#include <QTime>
#include <QtConcurrent/QtConcurrentMap>

#include <utility>

namespace {

// One user's result on a pool thread. Pool threads have no event loop, so
// a store connection one opens could never be asked to close when the
// store closes: it is closed here, after the work that opened it.
ZemvoUserValidationResponseAndResult processOnPoolThread(const ZemvoUserValidationResponseAndResult *input)
{
    const bool hadConnection = ZemvoDBAdapter::findThreadDatabase().isValid();
    ZemvoUserValidationResponseAndResult result = processUserValidationResult(input);
    if (!hadConnection)
        ZemvoDBAdapter::closeThreadDatabase();
    return result;
}

} // namespace

using ZemvoCore::ZemvoApp;
using ZemvoCore::ZemvoRecipientNodes;
using ZemvoCore::ZemvoUser;

namespace {

// The server's result code of a user it could not find.
constexpr int kUserNotFound = 27;

}

ZemvoUserValidationBase::ZemvoUserValidationBase(ZemvoRequestType type, int id)
    : ZemvoRequestContext(type, id)
    , resultWatcher(new QFutureWatcher<ZemvoUserValidationResponseAndResult>(this))
{
    connect(resultWatcher, &QFutureWatcherBase::finished, this,
            &ZemvoUserValidationBase::postProcessUserValidationResultsSlot);
}

ZemvoUserValidationBase::~ZemvoUserValidationBase()
{
    // The owner deletes the context after its signal; a run still going
    // (the owner gave up) is waited for, its records name this context's
    // lists.
    resultFuture.waitForFinished();
    for (ZemvoRecipientNodes *entry : userNodes)
        entry->clearNodes();
    qDeleteAll(results);
}

bool ZemvoUserValidationBase::checkPreconditions()
{
    if (result == 1 && apiStatus == 0)
        return true;
    resultText = result == 1 ? statusText() : ZemvoStatusStrings::stringForStatus(result);
    return false;
}

void ZemvoUserValidationBase::addValidationTargets(QJsonObject &, const QString &) {}

QList<ZemvoApp *> &ZemvoUserValidationBase::resultsForUser(const QString &serverIDHash)
{
    auto &list = validatedApps[serverIDHash];
    if (!list)
        list = std::make_shared<QList<ZemvoApp *>>();
    return *list;
}

void ZemvoUserValidationBase::deleteNodesForUser(ZemvoUser *user)
{
    if (!user)
        qCWarning(lcNetwork) << "ZemvoUserValidationBase::deleteNodesForUser: null user";
    for (const auto &entry : userNodes) {
        if (entry->user() == user)
            entry->clearNodes();
    }
}

QJsonObject ZemvoUserValidationBase::buildValidationJson()
{
    // The identity object gives "uname" (the signed-in user's server ID
    // hash), "appid", "devid" and "ctr".
    QJsonObject json = activeSessionIdentityJson(false);
    ZemvoUser *self = ZemvoCore::getSelfUser();
    if (self && users.contains(self))
        json.insert(QStringLiteral("is_s"), 1);
    if (requestType == ZemvoRequestType::UserValidationSearch)
        json.insert(QStringLiteral("lookup"), 1);
    if (!json.contains(QStringLiteral("devid")))
        json.insert(QStringLiteral("devid"), QString());
    if (getActiveSession() == nullptr)
        result = -6;
    addValidationTargets(json, activeSessionAppId());
    validationJson = json;
    return json;
}

ZemvoHttpRequest *ZemvoUserValidationBase::makeValidationRequest(const QString &errorSuffix)
{
    const QString text = QString::fromUtf8(QJsonDocument(validationJson).toJson(QJsonDocument::Compact));
    const QString sealed = encryptServerSessionString(text);
    if (sealed.isEmpty()) {
        qCDebug(lcNetwork).noquote() << kindName() + ": Validation Error (getUserValidationString)" + errorSuffix;
        return nullptr;
    }
    requestJson = text;
    return makeSessionTextRequest(ZemvoAppContext::getUserInfoURL(), sealed);
}

bool ZemvoUserValidationBase::parseUserValidationResults(const QString &text,
                                                         QList<ZemvoUserValidationResponseAndResult *> &out)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && !document.isArray())
        qCDebug(lcNetwork) << "ZemvoUserValidationBase::parseUserValidationResults: received invalid JSON response";
    const QJsonArray elements = document.isArray() ? document.array() : QJsonArray();
    const QTime now = QTime::currentTime();
    const qint32 stamp = now.isValid() ? now.msecsSinceStartOfDay() : 0;
    bool ok = true;
    QSet<QString> seen;
    for (const QJsonValue &element : elements) {
        const QVariantMap map = element.toObject().toVariantMap();
        const QString uname = map.value(QStringLiteral("uname")).toString();
        if (uname.isEmpty())
            continue;
        if (!requestedUnames.contains(uname)) {
            qCCritical(lcNetwork).noquote() << "User Validation received for a user not requested" << uname;
            ok = false;
            continue;
        }
        // One user is processed once: a second entry would race the first
        // over the same device rows and lists.
        if (seen.contains(uname)) {
            qCWarning(lcNetwork).noquote() << kindName() + ": duplicate user in the reply ignored, uname = " + uname;
            continue;
        }
        seen.insert(uname);
        auto *record = new ZemvoUserValidationResponseAndResult;
        record->stamp = stamp;
        record->response = map;
        record->searchedId = searchedId;
        record->knownKeys = knownKeys;
        record->acceptKeyChange = acceptKeyChange;
        resultsForUser(uname);
        record->validatedDevices = validatedApps.value(uname);
        record->uname = uname;
        out.append(record);
    }
    return ok;
}

void ZemvoUserValidationBase::processValidationReply()
{
    watchThreadEnd();
    if (data.size() <= 2) {
        apiStatus = statusFromBareReply(data);
        qCDebug(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + statusText();
        resultText = statusText();
        startPostProcessing();
        return;
    }
    const QString text = decryptServerSessionString(data);
    bool parsed = !text.isEmpty() && parseUserValidationResults(text, results);
    if (!parsed) {
        qCDebug(lcNetwork) << "Error parsing user validation results";
        // A reply that does not open is no answer: never an empty success.
        if (text.isEmpty())
            apiStatus = 9;
        qDeleteAll(results);
        results.clear();
        startPostProcessing();
        return;
    }
    resultFuture = QtConcurrent::mapped(results, processOnPoolThread);
    m_mapped = true;
    const QFuture<ZemvoUserValidationResponseAndResult> future = resultFuture;
    // The watcher lives on the context's thread; it reports finished there
    // even for a run that ended before it watched.
    QMetaObject::invokeMethod(this, [this, future] { resultWatcher->setFuture(future); }, Qt::QueuedConnection);
}

void ZemvoUserValidationBase::startPostProcessing()
{
    m_mapped = false;
    QMetaObject::invokeMethod(this, &ZemvoUserValidationBase::postProcessUserValidationResultsSlot,
                              Qt::QueuedConnection);
}

// The results are collected by queued calls on the context's thread; should
// that thread end first, they never come.
void ZemvoUserValidationBase::watchThreadEnd()
{
    if (m_threadEnd || !thread())
        return;
    m_threadEnd = connect(thread(), &QThread::finished, this, [this]() { endAtThreadEnd(); }, Qt::DirectConnection);
}

// Runs on the ending thread, after its event loop: the per-user processing
// is cancelled and waited for, and the owner told once, with the reason.
void ZemvoUserValidationBase::endAtThreadEnd()
{
    disconnect(std::exchange(m_threadEnd, {}));
    if (m_mapped) {
        resultFuture.cancel();
        resultFuture.waitForFinished();
        m_mapped = false;
    }
    completeCutShort(QStringLiteral("Cancelled At Shutdown."));
}

void ZemvoUserValidationBase::postProcessUserValidationResultsSlot()
{
    disconnect(std::exchange(m_threadEnd, {}));
    for (ZemvoRecipientNodes *entry : userNodes)
        entry->clearNodes();
    userNodes.clear();
    m_ownedNodes.clear();
    m_entryUnames.clear();
    if (m_mapped)
        collectResults();
    if (result == 1 && apiStatus == 0)
        prune();
    postProcessResults();
}

void ZemvoUserValidationBase::collectResults()
{
    for (int i = 0; i < resultFuture.resultCount(); ++i) {
        ZemvoUserValidationResponseAndResult record = resultFuture.resultAt(i);
        userNodes.append(record.nodeResult.get());
        m_ownedNodes.append(record.nodeResult);
        m_entryUnames.append(record.uname);
        ZemvoUser *user = record.user;
        if (!user)
            continue;
        QMutexLocker hold(&userDevicesLock(user));
        for (ZemvoApp *device : record.newApps) {
            device->Save();
            user->addApp(device, false);
        }
        if (!record.newApps.isEmpty()) {
            user->setModified(true);
            user->Save();
        }
        if (record.acceptKeyChange == 0) {
            initializeAppStates(record);
            suspendMissingApps(record);
            logAppTracking(record);
        }
        if (!record.searchedId.isEmpty()) {
            user->setModified(true);
            user->Save();
        }
        if (!user->isSelf() && record.validatedDevices->isEmpty()) {
            qCWarning(lcNetwork).noquote() << "Error: No validator apps were created for this user ("
                                                  + ZemvoLogger::redacted(user->getUserID()) + ")";
            qCWarning(lcNetwork).noquote()
                << QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(record.response)).toJson(QJsonDocument::Compact));
        }
    }
}

// Users the server did not find are dropped. An entry whose user could not
// be resolved takes the requested user of the same server ID hash: replies
// need not keep the request's order, and a reply that left a user out
// must not shift the others onto the wrong people.
void ZemvoUserValidationBase::prune()
{
    for (int i = userNodes.size() - 1; i >= 0; --i) {
        if (userNodes.at(i)->resultCode() == kUserNotFound) {
            userNodes.removeAt(i);
            m_ownedNodes.removeAt(i);
            m_entryUnames.removeAt(i);
        }
    }
    if (requestType == ZemvoRequestType::UserValidationSearch) {
        for (const auto &entry : userNodes) {
            if (entry->user())
                users.append(entry->user());
        }
        return;
    }
    for (int i = 0; i < userNodes.size(); ++i) {
        if (userNodes.at(i)->user())
            continue;
        for (ZemvoUser *user : users) {
            if (user && user->getServerIDHash() == m_entryUnames.at(i)) {
                userNodes.at(i)->setUser(user);
                break;
            }
        }
    }
}

void ZemvoUserValidationBase::dumpResults()
{
    if (!ZemvoProcessValues::instance().validationDump)
        return;
    for (const auto &entry : userNodes) {
        const int code = entry->resultCode();
        qCDebug(lcNetwork).noquote() << "USER VALIDATION RESULTS: API Code = " + ZemvoAPICodeStrings::stringForCode(code, QString())
                                               + "(" + QString::number(code) + ")";
        if (entry->user())
            entry->user()->dumpUserInfo();
    }
}
