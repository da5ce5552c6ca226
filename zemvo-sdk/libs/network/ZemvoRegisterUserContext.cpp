#include "ZemvoRegisterUserContext.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoKeyPair.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoRegistrationContext.h"
#include "ZemvoTaskService.h"

#include <QFile>
#include <QSaveFile>

namespace {

constexpr int kDatabaseFailure = 1062;

const char *kDatabaseFailureText = QT_TRANSLATE_NOOP(
    "ZemvoRegisterUserContext", "There was a problem initializing the database. You must click 'Reset App' below "
                                "to fix the issue. Please be advised you may experience a loss in data.");

} // namespace

ZemvoRegisterUserContext::ZemvoRegisterUserContext(const QString &userName, const QString &password,
                                                   const QString &newPassword_, const QString &deviceIdentifier,
                                                   const QString &deviceLabel, bool newUser_, bool sync_,
                                                   bool isRekey_, bool isSSO_,
                                                   const ZemvoCore::RegistrationIdentity &identity, bool checkOnly,
                                                   int requestId, bool allowExistingDatabase, const QString &atoCode_)
    : ZemvoRegisterCheckContext(userName, password, deviceIdentifier, deviceLabel, newUser_, sync_, isRekey_, isSSO_,
                                identity, checkOnly, requestId, allowExistingDatabase)
    , newUser(newUser_)
    , isRekey(isRekey_)
    , sync(sync_)
    , isSSO(isSSO_)
    , newPassword(newPassword_)
    , atoCode(atoCode_)
{
    qRegisterMetaType<ZemvoRegisterUserContext *>("ZemvoRegisterUserContext*");
    followUpTypes.append(ZemvoRequestType::RegisterUser);
    registration->setAtoCode(atoCode);
    if (!newPassword.isEmpty())
        registration->setPasswordChange(true);
    // A password check or a new user needs no salt step of its own: the
    // channel is opened all the same, so only the log differs.
}

ZemvoRegisterUserContext::~ZemvoRegisterUserContext() = default;

bool ZemvoRegisterUserContext::prepareTakeoverResend(const QString &code)
{
    atoCode = code;
    registration->setAtoCode(code);
    registration->update();
    receipt = registration->takeReceipt();
    result = 1;
    apiStatus = 0;
    resultText.clear();
    verificationRequired = false;
    requestType = ZemvoRequestType::RegisterUser;
    return receipt != nullptr;
}

bool ZemvoRegisterUserContext::checkPreconditions()
{
    switch (requestType) {
    case ZemvoRequestType::RegisterUser:
        return checkStepPreconditions(false);
    case ZemvoRequestType::RegisterCheck:
        return checkStepPreconditions();
    case ZemvoRequestType::RegisterCheckGetSalt:
        return saltPreconditions();
    default:
        return true;
    }
}

ZemvoHttpRequest *ZemvoRegisterUserContext::makeRequest()
{
    switch (requestType) {
    case ZemvoRequestType::RegisterCheck:
        return checkRequest();
    case ZemvoRequestType::RegisterCheckGetSalt:
        return saltRequest();
    case ZemvoRequestType::RegisterUser:
        break;
    default:
        return httpRequest;
    }
    qCInfo(lcNetwork, "makeRequest: registerUser");
    if (!receipt) {
        qCWarning(lcNetwork).noquote()
            << kindName() + ": Can't generate register user request, invalid registration receipy.";
        return nullptr;
    }
    return makeSealedFormRequest(userUrl(), receipt->strings.value(QStringLiteral("json_secure")),
                                 receipt->strings.value(QStringLiteral("json_id")));
}

void ZemvoRegisterUserContext::processResponse()
{
    switch (requestType) {
    case ZemvoRequestType::RegisterUser:
        userAnswer();
        return;
    case ZemvoRequestType::RegisterCheck:
        checkAnswer();
        return;
    case ZemvoRequestType::RegisterCheckGetSalt:
        saltAnswer();
        return;
    default:
        qCWarning(lcNetwork).noquote() << kindName() + ": Failed, Error = Unknown Request Type.";
        result = -1;
        resultText = QStringLiteral("Unknown Request Type");
        emit signalRequestCompleted(this);
    }
}

bool ZemvoRegisterUserContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

// The steps before the registration hand the context on when they
// succeeded, and end it otherwise (or after the check of a check-only
// context): one completion for the creator.
void ZemvoRegisterUserContext::emitStepCompleted()
{
    const bool lastStep = requestType == ZemvoRequestType::RegisterUser && (checkOnly || failed());
    const bool stepFailed = result != 1 || (apiStatus != 0);
    if (stepFailed || lastStep || requestType == ZemvoRequestType::None) {
        emit signalRequestCompleted(this);
        return;
    }
    ZemvoTaskService *service = ZemvoTaskService::instance();
    if (!service || !service->makeRequest(this, autoDelete, 0)) {
        result = -1;
        resultText = tr("There was an internal problem generating a session");
        emit signalRequestCompleted(this);
    }
}

bool ZemvoRegisterUserContext::failUser(int code, const QString &text)
{
    if (code)
        result = code;
    resultText = text;
    qCWarning(lcNetwork).noquote() << kindName() + ": Failed, Error = " + text;
    removeHalfCreatedStore();
    emit signalRequestCompleted(this);
    return false;
}

// A registration that created the store and then failed leaves nothing:
// the next attempt starts from an empty data directory again.
void ZemvoRegisterUserContext::removeHalfCreatedStore()
{
    if (!m_wroteStore)
        return;
    ZemvoDBAdapter::closeDatabase();
    QFile::remove(ZemvoDBAdapter::databaseFilePath());
    ZemvoDBAdapter::removeDBKeyFile();
    if (newUser)
        QFile::remove(getDataFilePath(QStringLiteral("ds.zmv")));
    m_wroteStore = false;
}

bool ZemvoRegisterUserContext::openStore(const QByteArray &keyFile)
{
    const QString password = registration->password();
    zemvo::SecretString key;
    if (registration->isRekey() || newUser || sync) {
        const QByteArray salt = registration->deviceSalt();
        m_wroteStore = true;
        if (!salt.isEmpty() && !ZemvoRegistrationContext::writeDeviceSaltFile(salt))
            return failUser(-1, tr("There was a problem writing device encryption information"));
        key = keyFile.isEmpty() ? zemvo::SecretString() : ZemvoDBAdapter::writeDBKeyFile(keyFile, password);
        if (key.empty() || !ZemvoDBAdapter::initializeDB(key, this))
            return failUser(kDatabaseFailure, tr(kDatabaseFailureText));
    } else {
        const QString device = ZemvoAppContext::getDeviceIdentifier();
        key = ZemvoDBAdapter::loadDBKey(password, device, 0);
        bool opened = !key.empty() && ZemvoDBAdapter::initializeDB(key, this);
        if (!opened) {
            key = ZemvoDBAdapter::loadDBKey(password, device, 1);
            opened = !key.empty() && ZemvoDBAdapter::initializeDB(key, this);
        }
        if (!opened)
            return failUser(kDatabaseFailure, tr(kDatabaseFailureText));
    }
    zemvo::wipeSecret(key);
    return true;
}

bool ZemvoRegisterUserContext::userAnswer()
{
    apiStatus = registration->processResult(data);
    if (apiStatus != 0)
        return failUser(0, ZemvoAPICodeStrings::stringForCode(apiStatus, QString()));
    // The key file: the storage keys protected by the password.
    QByteArray keyFile = registration->storageKeysWithPassword(registration->password());
    const bool opened = openStore(keyFile);
    keyFile.fill('\0');
    if (!opened)
        return false;
    receipt = registration->receipt();
    if (!receipt || !receipt->account)
        return failUser(-1, tr("Registration Failure(1)"));
    receipt->account->Save();
    if (receipt->account->lastSaveFailed())
        return failUser(kDatabaseFailure, tr(kDatabaseFailureText));
    if (receipt->keyPair)
        receipt->keyPair->Save();
    else
        qCWarning(lcNetwork, "*** MISSING STARTING KEY");
    m_wroteStore = false;
    emit signalRequestCompleted(this);
    qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
    return true;
}
