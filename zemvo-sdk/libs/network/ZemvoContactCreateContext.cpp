#include "ZemvoContactCreateContext.h"

#include "ZemvoNetworkLog.h"
#include "ZemvoProfileJobContext.h"
#include "ZemvoSession.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserValidateUpdate.h"

#include <zemvocore/ZemvoCore.h>

#include <QDebug>

using ZemvoCore::ZemvoUser;

ZemvoContactCreateContext::ZemvoContactCreateContext(const QString &userIdOrName, bool fromUserStorage, bool profile,
                                                     int id, ZemvoTaskService *service)
    : ZemvoRequestContext(ZemvoRequestType::ContactCreate, id)
    , fetchProfile(profile)
    , taskService(service)
{
    qRegisterMetaType<ZemvoContactCreateContext *>("ZemvoContactCreateContext*");
    localJob = true;
    if (fromUserStorage) {
        const QByteArray utf8 = userIdOrName.toUtf8();
        CFStringRef name = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(utf8.constData()),
                                                   utf8.size(), kCFStringEncodingUTF8, false);
        int32_t status = 0;
        ZemvoUserStorage *record =
            getZemvoUserStorageWithUserID(name, activeSessionGetActiveContext(getActiveSession(), &status));
        if (name)
            CFRelease(name);
        if (record)
            user = ZemvoCore::createUserFromStorage(record, true, false);
        ZemvoUserStorageFree(&record);
        return;
    }
    user = ZemvoCore::getUserWithUserID(userIdOrName);
    if (!user) {
        int status = 0;
        ZemvoUser *made = ZemvoCore::createUserWithUsername(userIdOrName, status);
        user = status == 1 ? made : nullptr;
    }
}

bool ZemvoContactCreateContext::executeJob()
{
    if (m_completed)
        return true;
    switch (state) {
    case USER_KEY_LOAD:
        return loadKeys();
    case USER_PROFILE_LOAD:
        return loadProfile();
    case USER_LOAD_COMPLETE:
        complete();
        return true;
    default:
        return true;
    }
}

bool ZemvoContactCreateContext::failTransition(const QString &text)
{
    fail(-1, text);
    return false;
}

bool ZemvoContactCreateContext::loadKeys()
{
    if (state != USER_KEY_LOAD)
        return failTransition(QStringLiteral("Invalid state transition, not in USER_KEY_LOAD."));
    // Nothing to validate: the user ID named no user.
    if (!user) {
        fail(-1, QStringLiteral("No user for this user ID."));
        return true;
    }
    auto *validation = new ZemvoUserValidateUpdate({user}, false, false, 0);
    validation->preConnect = true;
    connect(validation, &ZemvoUserValidateUpdate::signalRequestCompleted, this, &ZemvoContactCreateContext::keysLoaded);
    if (!taskService || !taskService->makeRequest(validation, false, 0)) {
        validation->deleteLater();
        fail(-1, QStringLiteral("Task Service Not Available."));
    }
    return true;
}

void ZemvoContactCreateContext::keysLoaded(ZemvoUserValidateUpdate *validation)
{
    const int status = validation->apiStatus;
    const int core = validation->result;
    const QString text = validation->resultText;
    validation->deleteLater();
    if (status != 0 || core != 1) {
        result = core;
        fail(status != 0 ? status : -1, text.isEmpty() ? statusText() : text);
        return;
    }
    state = fetchProfile ? USER_PROFILE_LOAD : USER_LOAD_COMPLETE;
    executeJob();
}

bool ZemvoContactCreateContext::loadProfile()
{
    if (state != USER_PROFILE_LOAD)
        return failTransition(QStringLiteral("Invalid state transition, not in USER_PROFILE_LOAD."));
    auto *job = new ZemvoProfileJobContext(user, true);
    // A user whose profile is not fetched (blocked, inactive, no key) is
    // complete without one.
    if (job->users.isEmpty()) {
        job->deleteLater();
        state = USER_LOAD_COMPLETE;
        return executeJob();
    }
    connect(job, &ZemvoProfileJobContext::signalJobCompleted, this, &ZemvoContactCreateContext::profileLoaded);
    if (!taskService || !taskService->makeJob(job, false)) {
        job->deleteLater();
        fail(-1, QStringLiteral("Task Service Not Available."));
    }
    return true;
}

void ZemvoContactCreateContext::profileLoaded(ZemvoProfileJobContext *job)
{
    const bool failed = job->failed;
    const QString text = job->resultText;
    job->deleteLater();
    if (failed) {
        fail(-2, text);
        return;
    }
    state = USER_LOAD_COMPLETE;
    executeJob();
}

void ZemvoContactCreateContext::fail(int status, const QString &text)
{
    if (m_completed)
        return;
    m_completed = true;
    apiStatus = status;
    resultText = text;
    qCWarning(lcNetwork).noquote() << kindName() + ": " + text;
    emit signalRequestCompleted(this);
}

void ZemvoContactCreateContext::complete()
{
    if (m_completed)
        return;
    m_completed = true;
    qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
    emit signalRequestCompleted(this);
}

bool ZemvoContactCreateContext::processError()
{
    if (!m_completed) {
        m_completed = true;
        emit signalRequestCompleted(this);
    }
    return true;
}
