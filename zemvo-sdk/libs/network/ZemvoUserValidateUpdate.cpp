/*
 * Asks the server for fresh keys and devices of users the client already holds. makeRequest turns
 * the caller's trusted keys into a per-user map, then the base builds the JSON through
 * addValidationTargets and seals it. The base processes the reply and calls postProcessResults,
 * which signals the owner. A network failure is signalled only once no retry follows.
 */
#include "ZemvoUserValidateUpdate.h"

#include "ZemvoApp.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoStatusStrings.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QJsonArray>

using ZemvoCore::ZemvoApp;
using ZemvoCore::ZemvoUser;

ZemvoUserValidateUpdate::ZemvoUserValidateUpdate(const QList<ZemvoUser *> &list, bool self, bool forceKeys, int id)
    : ZemvoUserValidationBase(ZemvoRequestType::UserValidationUpdate, id)
    , showSelf(self)
    , forceSigningKeys(forceKeys)
{
    qRegisterMetaType<ZemvoUserValidateUpdate *>("ZemvoUserValidateUpdate*");
    users = list;
    preConnect = true;
}

ZemvoHttpRequest *ZemvoUserValidateUpdate::makeRequest()
{
    autoDelete = false; // the owner deletes the context
    // Rebuilt on each call, so nothing is left from an earlier one. Entries whose hash finds no
    // user are skipped, and of two entries for one user the later key wins.
    knownKeys.clear();
    for (const ZemvoKnownKeyEntry &entry : knownKeyEntries) {
        if (ZemvoUser *user = ZemvoCore::findUserWithServerIDHash(entry.serverIDHash))
            knownKeys.insert(user, entry.signingKey);
    }
    buildValidationJson();
    if (result != 1) {
        qCDebug(lcNetwork).noquote() << kindName()
                                            + ": Validation Error (activeSessionBeginUserValidationUpdate), Error = "
                                            + ZemvoStatusStrings::stringForStatus(result);
        return nullptr;
    }
    return makeValidationRequest(QStringLiteral(", empty string returned."));
}

void ZemvoUserValidateUpdate::addValidationTargets(QJsonObject &json, const QString &)
{
    if (showSelf)
        json.insert(QStringLiteral("show_s"), 1);
    if (users.isEmpty())
        return;
    QJsonArray targets;
    for (ZemvoUser *user : users) {
        // Null users are skipped, so a list of nulls still sends an empty targets array, while an
        // empty list sends none.
        if (!user)
            continue;
        const QString uname = user->getServerIDHash();
        requestedUnames.insert(uname);
        QJsonObject target{{QStringLiteral("uname"), uname}, {QStringLiteral("type"), 0}};
        const QString userId = user->getUserID();
        if (!userId.isEmpty()) {
            const int at = userId.indexOf(QLatin1Char('@'));
            target.insert(QStringLiteral("domain"), at < 0 ? QString() : userId.mid(at + 1));
        }
        // The key is requested when forced, when none is stored, or when the stored one is marked
        // as changed.
        const bool askKey = forceSigningKeys || user->signingKey().isEmpty() || user->Verified == ZemvoUser::StateKeyChanged;
        target.insert(QStringLiteral("skey"), askKey ? 1 : 0);
        if (!user->apps.isEmpty()) {
            QJsonObject keyMap;
            // 1 means the device has both a pubKey2 and its signature, the two values verification
            // takes from the stored row when the reply omits them; with just one of them it is 0.
            for (ZemvoApp *device : user->apps)
                keyMap.insert(device->appID, !device->pubKey2.isEmpty() && !device->ecSigningKeySig.isEmpty() ? 1 : 0);
            target.insert(QStringLiteral("key_map"), keyMap);
        }
        targets.append(target);
    }
    json.insert(QStringLiteral("targets"), targets);
}

void ZemvoUserValidateUpdate::processResponse()
{
    processValidationReply();
}

bool ZemvoUserValidateUpdate::processError()
{
    // No signal while a retry is pending, or the owner could delete a context still in use.
    if (retryAfterError())
        return false;
    emit signalRequestCompleted(this);
    return true;
}

void ZemvoUserValidateUpdate::postProcessResults()
{
    const bool failed = apiStatus != 0 || result != 1;
    if (failed)
        qCDebug(lcNetwork).noquote() << kindName() + ": Failed. Error = " + statusText();
    // Changed only now, because prune() has already run and depends on the type the request was
    // sent with.
    if (!followUpTypes.isEmpty())
        requestType = followUpTypes.takeFirst();
    dumpResults();
    // A failing apiStatus takes precedence over result: with apiStatus 9 and result 1 the text is
    // that of the status.
    if (failed)
        resultText = apiStatus != 0 ? statusText() : ZemvoStatusStrings::stringForStatus(result);
    emit signalRequestCompleted(this);
}
