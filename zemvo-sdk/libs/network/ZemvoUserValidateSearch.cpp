/*
 * Builds the lookup for one name or a list of names and leaves the reply to the base class.
 * makeRequest has the base build the JSON, which calls back into addValidationTargets, and then
 * seals it. The hashes collected on that way in requestedUnames decide which reply entries are
 * accepted. Success and failure both end in signalRequestCompleted.
 */
#include "ZemvoUserValidateSearch.h"

#include "ZemvoByteArrayCrypto.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoStatusStrings.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QJsonArray>

using ZemvoCore::ZemvoUser;

ZemvoUserValidateSearch::ZemvoUserValidateSearch(int type, const QString &userId, int id)
    : ZemvoUserValidationBase(ZemvoRequestType::UserValidationSearch, id)
    , searchType(type)
    , searchName(userId)
{
    qRegisterMetaType<ZemvoUserValidateSearch *>("ZemvoUserValidateSearch*");
    // Copied into each reply record; a non-empty value lets an unknown user be created when the
    // entry's ret_code is 0.
    searchedId = userId;
}

ZemvoHttpRequest *ZemvoUserValidateSearch::makeRequest()
{
    autoDelete = false; // the owner deletes the context
    if ((searchType == 0 || searchType == 1) && ZemvoCore::complianceBotUser) {
        const QString bot = ZemvoCore::complianceBotUser->getUserID();
        bool abort = false;
        if (!searchName.isEmpty() || searchNames.isEmpty()) {
            abort = bot == searchName;
        } else {
            // A list loses the bot and goes on with the rest: bot and one other name search for
            // the other, the bot alone aborts.
            searchNames.removeOne(bot);
            abort = searchNames.isEmpty();
        }
        if (abort) {
            qCDebug(lcNetwork).noquote() << kindName() + ": Aborting search on bot contact.";
            result = -1;
            searchName.clear();
            return nullptr;
        }
    }
    buildValidationJson();
    // The base sets -6 here when there is no active session.
    if (result != 1) {
        qCDebug(lcNetwork).noquote() << kindName()
                                            + ": Validation Error (activeSessionBeginUserValidationSearch), Error = "
                                            + ZemvoStatusStrings::stringForStatus(result);
        return nullptr;
    }
    // The suffix only reaches the log when sealing fails; result stays 1.
    return makeValidationRequest(QStringLiteral(", Error = ") + ZemvoStatusStrings::stringForStatus(-2));
}

// User IDs are e-mail addresses: the server knows a user by the hash of the
// lower-cased ID.
QJsonObject ZemvoUserValidateSearch::targetFor(const QString &name)
{
    const QString hash = searchType == 0 ? userIdHash(name.toLower()) : saltedHashHex(name);
    // A reply naming a hash that is not in this set is rejected as a whole.
    requestedUnames.insert(hash);
    QString domain;
    if (searchType == 0) {
        const int at = name.indexOf(QLatin1Char('@'));
        domain = at < 0 ? QString() : name.mid(at + 1);
    }
    return QJsonObject{{QStringLiteral("uname"), hash},
                       {QStringLiteral("type"), searchType},
                       {QStringLiteral("skey"), 1},
                       {QStringLiteral("domain"), domain}};
}

void ZemvoUserValidateSearch::addValidationTargets(QJsonObject &json, const QString &)
{
    QJsonArray targets;
    // A single name takes precedence, and the list is then ignored.
    if (!searchName.isEmpty()) {
        targets.append(targetFor(searchName));
    } else {
        for (const QString &name : searchNames)
            targets.append(targetFor(name));
    }
    if (!targets.isEmpty())
        json.insert(QStringLiteral("targets"), targets);
}

void ZemvoUserValidateSearch::processResponse()
{
    // Taken before the reply is processed, so the base's prune() already sees the new type when it
    // decides whether found users are appended to users.
    if (!followUpTypes.isEmpty())
        requestType = followUpTypes.takeFirst();
    processValidationReply();
}

bool ZemvoUserValidateSearch::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

void ZemvoUserValidateSearch::postProcessResults()
{
    const bool failed = apiStatus != 0 || result != 1;
    if (failed)
        qCDebug(lcNetwork).noquote() << kindName() + ": Failed. Error = " + statusText();
    dumpResults();
    if (failed)
        resultText = apiStatus != 0 ? statusText() : ZemvoStatusStrings::stringForStatus(result);
    // Comes last because the owner may delete the context once it is signalled.
    emit signalRequestCompleted(this);
}
