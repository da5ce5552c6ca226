#include "ZemvoMigrate117Context.h"

#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoSession.h"
#include "ZemvoStatusStrings.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

ZemvoMigrate117Context::ZemvoMigrate117Context(const QString &password_, int appVersion_)
    : ZemvoRequestContext(ZemvoRequestType::MigrateTo117, 0)
    , password(password_)
    , appVersion(appVersion_)
{
    qRegisterMetaType<ZemvoMigrate117Context *>("ZemvoMigrate117Context*");
}

ZemvoMigrate117Context::~ZemvoMigrate117Context()
{
    password.fill(QChar(0));
    newRefreshKey.fill('\0');
}

bool ZemvoMigrate117Context::fail(const QString &text)
{
    result = -1;
    resultText = text;
    qCWarning(lcNetwork).noquote() << kindName() + ": Failed, Error = " + text;
    return false;
}

bool ZemvoMigrate117Context::checkPreconditions()
{
    newRefreshKey = byteArrayFromCFData(randomGCMKey(), true);
    qCInfo(lcNetwork).noquote() << kindName() + ": refresh key length=" << newRefreshKey.size();
    if (newRefreshKey.isEmpty())
        return fail(tr("Migration failed, refresh key is empty!"));
    auto *account = new ZemvoCore::ZemvoAccount(1);
    if (account->lastSaveFailed() || account->appID.isEmpty()) {
        ZemvoDBObject::deferredDelete(account);
        return fail(tr("Migration failed, cannot create account!"));
    }
    account->refreshKey = newRefreshKey;
    account->setModified(true);
    account->Save();
    const QString device = ZemvoAppContext::getDeviceIdentifier();
    if (ZemvoCore::ZemvoSession::activeSession())
        ZemvoCore::ZemvoSession::closeSession(true);
    // The session owns the account from here on.
    auto opened = ZemvoCore::ZemvoSession::login(account, password, device, appVersion);
    if (!opened || opened->hasError()) {
        ZemvoDBAdapter::closeDatabase();
        const QString text = ZemvoStatusStrings::stringForStatus(opened ? opened->status() : -1);
        if (opened && ZemvoCore::ZemvoSession::activeSession() == opened)
            ZemvoCore::ZemvoSession::closeSession(true);
        return fail(text);
    }
    session = opened;
    seed = session->account()->wsSeed;
    if (seed.isEmpty())
        return fail(QStringLiteral("Migration failed, seed is empty!"));
    return true;
}

ZemvoHttpRequest *ZemvoMigrate117Context::makeRequest()
{
    qCInfo(lcNetwork, "makeRequest: migrate to 117");
    CFDataRef seedData = cfDataFromByteArray(seed), keyData = cfDataFromByteArray(newRefreshKey);
    int32_t status = ZEMVO_STATUS_UNKNOWN;
    CFStringRef text = session ? activeSessionGet117MigrationString(session->handle(), seedData, keyData, &status)
                               : nullptr;
    for (CFTypeRef value : {CFTypeRef(seedData), CFTypeRef(keyData)}) {
        if (value)
            CFRelease(value);
    }
    const QString secure = qStringFromCFString(text, true);
    if (zemvoIsError(status) || secure.isEmpty()) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Failure, Unable to construct a query for 117 migration ";
        return nullptr;
    }
    return makeSealedFormRequest(ZemvoAppContext::migrate117URL(), secure, session->appID());
}

void ZemvoMigrate117Context::processResponse()
{
    qint32 status = ZEMVO_STATUS_UNKNOWN;
    qint32 code = -1;
    const bool read = ZemvoCore::ZemvoSession::parseIntResponseWithValue(data, code, status);
    if (!read || code != 0) {
        fail(tr("Failed to migrate to new server version!"));
        emit signalRequestCompleted(this);
        return;
    }
    qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
    auto *account = new ZemvoCore::ZemvoAccount(1);
    if (account->lastSaveFailed() || account->appID.isEmpty()) {
        ZemvoDBObject::deferredDelete(account);
        fail(tr("Migration failed, cannot update account!"));
        emit signalRequestCompleted(this);
        return;
    }
    account->refreshKey = newRefreshKey;
    account->wsSeed.clear();
    account->setModified(true);
    account->Save();
    ZemvoDBObject::deferredDelete(account);
    // The session's own copy of the row follows the stored one.
    if (session && session->account()) {
        session->account()->refreshKey = newRefreshKey;
        session->account()->wsSeed.clear();
    }
    emit signalRequestCompleted(this);
}

bool ZemvoMigrate117Context::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
