/*
 * Carries one migration through two requests made by the same context object. checkPreconditions()
 * creates the refresh key, saves it sealed in the account row and opens the session; the first
 * request then sends the migration string built from seed and key. If the reply asks for the login
 * step, the context sets m_step and queues itself again, and m_step makes each method run its
 * second half. Only an accepted second reply clears the seed, in the stored row and in the
 * session's copy.
 */
#include "ZemvoMigrate117Context.h"

#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoDBNames.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStatusStrings.h"
#include "ZemvoTaskService.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

// Registering the pointer type lets signalRequestCompleted carry it through a queued connection
// between threads.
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

// Returns false so that checkPreconditions() can record the error and leave in one statement. It
// emits nothing, so processResponse() has to send the completion signal itself after calling it.
bool ZemvoMigrate117Context::fail(const QString &text)
{
    result = -1;
    resultText = text;
    qCWarning(lcNetwork).noquote() << kindName() + ": Failed, Error = " + text;
    return false;
}

bool ZemvoMigrate117Context::checkPreconditions()
{
    // On the second pass the key and session already exist. Running the rest again would replace
    // the key that the first request was built from and the session the step depends on.
    if (m_step)
        return session != nullptr;
    newRefreshKey = byteArrayFromCFData(randomGCMKey(), true);
    qCInfo(lcNetwork).noquote() << kindName() + ": refresh key length=" << newRefreshKey.size();
    if (newRefreshKey.isEmpty())
        return fail(tr("Migration failed, refresh key is empty!"));
    auto *account = new ZemvoCore::ZemvoAccount(1);
    // No session owns the account yet, so this exit must release it. The failure paths after
    // login() must not, because ownership has passed on.
    if (account->lastSaveFailed() || account->appID.isEmpty()) {
        ZemvoDBObject::deferredDelete(account);
        return fail(tr("Migration failed, cannot create account!"));
    }
    const QString device = ZemvoAppContext::getDeviceIdentifier();
    if (ZemvoCore::ZemvoSession::activeSession())
        ZemvoCore::ZemvoSession::closeSession(true);
    // The session owns the account from here on.
    auto opened = ZemvoCore::ZemvoSession::login(account, password, device, appVersion);
    if (!opened || opened->hasError()) {
        ZemvoDBAdapter::closeDatabase();
        // The status text is fetched before the session is closed; a null session is reported as
        // status -1.
        const QString text = ZemvoStatusStrings::stringForStatus(opened ? opened->status() : -1);
        if (opened && ZemvoCore::ZemvoSession::activeSession() == opened)
            ZemvoCore::ZemvoSession::closeSession(true);
        return fail(text);
    }
    session = opened;
    // Stored sealed, which needs the open session's storage key.
    account->refreshKey = sealedRefreshKey();
    if (account->refreshKey.isEmpty())
        return fail(tr("Migration failed, refresh key is empty!"));
    // The row now holds the new key and still holds the seed. If the request fails later, the seed
    // is there for another attempt, which generates its own key and overwrites this one.
    account->setModified(true);
    account->Save();
    seed = session->account()->wsSeed;
    if (seed.isEmpty())
        return fail(QStringLiteral("Migration failed, seed is empty!"));
    return true;
}

ZemvoHttpRequest *ZemvoMigrate117Context::makeRequest()
{
    qCInfo(lcNetwork, "makeRequest: migrate to 117");
    if (m_step) {
        // The seed and the refresh hash travel only under the session keys.
        const QString step = session->loginStepString();
        if (step.isEmpty()) {
            qCWarning(lcNetwork).noquote() << kindName() + ": Failure, Unable to construct a query for 117 migration ";
            return nullptr;
        }
        return makeSealedFormRequest(ZemvoAppContext::migrate117URL(), step, session->appID());
    }
    CFDataRef seedData = cfDataFromByteArray(seed), keyData = cfDataFromByteArray(newRefreshKey);
    int32_t status = ZEMVO_STATUS_UNKNOWN;
    CFStringRef text = session ? activeSessionGet117MigrationString(session->handle(), seedData, keyData, &status)
                               : nullptr;
    // CFRelease must not be given null, so each reference is checked first.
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
    if (!m_step) {
        // The handshake's reply opens the session the step goes under.
        std::unique_ptr<ZemvoCore::ZemvoLoginResult> opened(session ? session->parseLoginResult(data) : nullptr);
        if (opened && opened->apiCode == ZEMVO_LOGIN_STEP_PENDING) {
            // Set before queueing, because the next run reads it to choose the step. Returning
            // without the signal keeps a listener waiting for the final outcome; with no task
            // service, control falls through to the failure below.
            m_step = true;
            if (ZemvoTaskService *service = ZemvoTaskService::instance()) {
                service->makeRequest(this, autoDelete, 0);
                return;
            }
        }
        fail(tr("Failed to migrate to new server version!"));
        emit signalRequestCompleted(this);
        return;
    }
    // Both values start as failures. Success needs a readable reply and code 0, so a reply read
    // correctly with code 5 still fails.
    qint32 status = ZEMVO_STATUS_UNKNOWN;
    qint32 code = -1;
    const bool read = ZemvoCore::ZemvoSession::parseIntResponseWithValue(data, code, status);
    if (!read || code != 0) {
        fail(tr("Failed to migrate to new server version!"));
        emit signalRequestCompleted(this);
        return;
    }
    qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
    // This row is loaded separately and never handed to a session, so it is released here on both
    // paths.
    auto *account = new ZemvoCore::ZemvoAccount(1);
    if (account->lastSaveFailed() || account->appID.isEmpty()) {
        ZemvoDBObject::deferredDelete(account);
        fail(tr("Migration failed, cannot update account!"));
        emit signalRequestCompleted(this);
        return;
    }
    account->refreshKey = sealedRefreshKey();
    account->wsSeed.clear();
    account->setModified(true);
    account->Save();
    // The session's own copy of the row follows the stored one.
    if (session && session->account()) {
        session->account()->refreshKey = account->refreshKey;
        session->account()->wsSeed.clear();
    }
    ZemvoDBObject::deferredDelete(account);
    emit signalRequestCompleted(this);
}

QByteArray ZemvoMigrate117Context::sealedRefreshKey() const
{
    return ZemvoSessionSeal::sealBytes(ZemvoSealSite::account(ZemvoDBNames::Account::refreshKey), newRefreshKey);
}

// A failed request ends in the same signal as a successful one, so the listener must tell them
// apart from the context's state.
bool ZemvoMigrate117Context::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
