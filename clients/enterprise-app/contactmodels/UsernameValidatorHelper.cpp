/*
 * Finds out whether a typed name or phone number belongs to a user and brings the users found into
 * the contacts. checkUser() picks the route, a completion handler judges the server's answer, and
 * addFoundUser() stores each user before a profile job is started for all of them. Separate from
 * that are two local checks of a name's form, a query whether a name exists, and the start of a
 * directory search. Requests follow one ownership rule: if makeRequest() refuses, the caller
 * deletes the context at once, otherwise the completion handler releases it.
 */
#include "UsernameValidatorHelper.h"

#include "UserListModel.h"

#include "ZemvoDirSearchService.h"

#include "ZemvoAppContext.h"
#include "ZemvoConstants.h"
#include "ZemvoContactMan.h"
#include "ZemvoContactValidateContext.h"
#include "ZemvoUserExistsContext.h"

#include "ZemvoGetUserStatusContext.h"
#include "ZemvoLogger.h"
#include "ZemvoProfileJobContext.h"
#include "ZemvoRecipientNodes.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserValidateSearch.h"

#include <QLoggingCategory>
#include <QRegularExpression>

using ZemvoCore::ZemvoRuntime;
using ZemvoCore::ZemvoUser;

namespace {

Q_LOGGING_CATEGORY(lcUsernames, "zemvo.contacts.usernames")

// The server's result for a user whose app is too old to be reached.
constexpr int kNotMigrated = 51;
// A search by user ID.
constexpr int kSearchByUserId = 0;

} // namespace

UsernameValidatorHelper::UsernameValidatorHelper(QObject *parent)
    : QObject(parent)
{
}

void UsernameValidatorHelper::checkUser(const QString &inputusername)
{
    // The lower-cased text travels along to the handlers, so the signals name "bob" when "Bob" was
    // typed.
    const QString name = inputusername.toLower();
    const QString phone = ZemvoAppContext::normalizePhoneNumber(inputusername);
    // Tested before any name look-up, so a text that passes as a phone number is never searched as
    // a user ID.
    if (ZemvoAppContext::isValidPhoneNumber(phone)) {
        checkPhoneNumber(phone, name);
        return;
    }
    if (ZemvoUser *known = ZemvoCore::getUserWithUserID(name)) {
        // An active user is already known, so there is nothing to do and no signal is sent.
        if (!known->isInactive())
            return;
        // A user removed from the network may be back: its status says.
        qCDebug(lcUsernames).noquote() << "searching for deleted user" << ZemvoLogger::redacted(name);
        auto *status = new ZemvoGetUserStatusContext({known}, true, 0, false);
        connect(status, &ZemvoGetUserStatusContext::signalRequestCompleted, status, &QObject::deleteLater);
        if (!ZemvoRuntime::makeRequest(status, false, 0))
            delete status;
        return;
    }
    auto *search = new ZemvoUserValidateSearch(kSearchByUserId, name, 0);
    connect(search, &ZemvoUserValidateSearch::signalRequestCompleted, this,
            [this, name](ZemvoUserValidateSearch *done) { onSearchCompleted(done, name); });
    // A request that never starts has no completion, so the caller is told here, or it would wait
    // for an answer in vain.
    if (!ZemvoRuntime::makeRequest(search, false, 0)) {
        delete search;
        emit userNotFound(name);
    }
}

void UsernameValidatorHelper::onSearchCompleted(ZemvoUserValidateSearch *context, const QString &name)
{
    context->deleteLater();
    // Needs a request that went through, a result of 1 and at least one node; anything else counts
    // as not found.
    if (context->apiStatus != 0 || context->result != 1 || context->userNodes.isEmpty()) {
        emit userNotFound(name);
        return;
    }
    if (context->userNodes.size() > 1)
        qCDebug(lcUsernames) << "checkUser received more than 1 result!";
    QList<ZemvoUser *> added;
    for (ZemvoCore::ZemvoRecipientNodes *entry : context->userNodes) {
        ZemvoUser *user = entry->user();
        // A node without a user is reported by itself and the loop goes on. Two nodes, one with a
        // user and one with result 51, give both userAdded and userNotMigrated.
        if (!user) {
            if (entry->resultCode() == kNotMigrated)
                emit userNotMigrated(name);
            else
                emit userNotFound(name);
            continue;
        }
        // A user whose network ID is "0" is added too, but the inactive flag is left as it is.
        addFoundUser(user, user->getNetworkId() != QLatin1String("0"));
        added.append(user);
    }
    if (added.isEmpty())
        return;
    auto *profiles = new ZemvoProfileJobContext(added, false);
    if (!ZemvoRuntime::makeJob(profiles, true))
        delete profiles;
}

void UsernameValidatorHelper::addFoundUser(ZemvoUser *user, bool activate)
{
    user->addToUserList();
    if (activate)
        user->setInactive(false, true);
    user->stampTimeFound();
    // Follows the changes above so that they are in place when the user is saved; the signal comes
    // last, so listeners see the finished user.
    user->Save();
    emit userAdded(user);
}

void UsernameValidatorHelper::checkPhoneNumber(const QString &phone, const QString &name)
{
    auto *lookup = new ZemvoContactValidateContext(phone, false, 0);
    // The handler gets the typed text and not the normalized number, so userNotFound names what
    // the caller asked for.
    connect(lookup, &ZemvoContactValidateContext::signalRequestCompleted, this,
            [this, name](ZemvoContactValidateContext *done) { onPhoneCompleted(done, name); });
    if (!ZemvoRuntime::makeRequest(lookup, false, 0)) {
        delete lookup;
        emit userNotFound(name);
    }
}

// Every user the number names joins the contacts; one without a name here
// has its profile fetched first.
void UsernameValidatorHelper::onPhoneCompleted(ZemvoContactValidateContext *context, const QString &name)
{
    context->deleteLater();
    // The empty test must come before first(), which needs a filled list. A null first entry ends
    // the look-up as not found; later null entries are just skipped.
    if (context->apiStatus != 0 || context->result != 1 || context->users.isEmpty() || !context->users.first()) {
        emit userNotFound(name);
        return;
    }
    QList<ZemvoUser *> added;
    for (ZemvoUser *user : qAsConst(context->users)) {
        if (!user)
            continue;
        if (user->getDisplayName(false).isEmpty()) {
            auto *profile = new ZemvoProfileJobContext(user, true);
            if (!ZemvoRuntime::makeJob(profile, true))
                delete profile;
            if (ZemvoCore::ZemvoContactMan *contacts = ZemvoCore::ZemvoContactMan::current())
                contacts->setNeedsBackup();
        }
        addFoundUser(user, true);
        added.append(user);
    }
    if (added.isEmpty())
        return;
    auto *profiles = new ZemvoProfileJobContext(added, false);
    if (!ZemvoRuntime::makeJob(profiles, true))
        delete profiles;
}

// "$" alone also matches before a final line break: the whole text must
// match, so a name with a line break at its end is refused.
bool UsernameValidatorHelper::validMessengerUser(QString username)
{
    // anchoredPattern() also groups the rule, so alternatives inside it are each held to the whole
    // text.
    return QRegularExpression(QRegularExpression::anchoredPattern(ZemvoConstants::userNameRule()))
        .match(username)
        .hasMatch();
}

UsernameValidatorHelper::Error UsernameValidatorHelper::checkMessengerUser(QString username)
{
    // Two patterns tell the two errors apart: "1abc" and an empty name fail the first, "ab_c"
    // passes it and fails the second. Letters and digits of any script are accepted.
    static const QRegularExpression firstCharacter(QStringLiteral(R"(^[\p{L}])"));
    static const QRegularExpression wholeName(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(^[\p{L}][\p{L}\p{N}]*$)")));
    if (!firstCharacter.match(username).hasMatch())
        return USERNAME_INVALID_START_CHAR;
    if (!wholeName.match(username).hasMatch())
        return USERNAME_INVALID_CONTENT;
    return USERNAME_NO_ERROR;
}

void UsernameValidatorHelper::userExists(QString username, bool applyHash)
{
    // Without a parent object the query is dropped silently, just as for an empty name.
    if (username.isEmpty() || !parent())
        return;
    auto *check = new ZemvoUserExistsContext(username, applyHash, 0);
    connect(check, &ZemvoUserExistsContext::signalRequestCompleted, this,
            [this, username](ZemvoUserExistsContext *done) { onExistsCompleted(done, username); });
    if (!ZemvoRuntime::makeRequest(check, false, 0))
        delete check;
}

void UsernameValidatorHelper::onExistsCompleted(ZemvoUserExistsContext *context, const QString &username)
{
    context->deleteLater();
    // A failed check sends neither signal, so silence means unknown and must not be read as a free
    // name.
    if (context->apiStatus != 0 || context->result != 1)
        return;
    if (context->userState != ZemvoUserExistsContext::USER_NOT_FOUND) {
        qCInfo(lcUsernames) << "MESSENGER USER EXISTS : user found";
        emit userExistsSignal(username);
    } else {
        qCInfo(lcUsernames) << "MESSENGER USER EXISTS : user not found";
        emit userNoExistsSignal(username);
    }
}

void UsernameValidatorHelper::directorySearch(QString inputsearch)
{
    if (inputsearch.isEmpty()) {
        if (m_directory)
            m_directory->clearSearchResults();
        return;
    }
    // One or two characters start no search and leave the earlier results standing. "an" does
    // nothing, "Ann" is sent as "ann".
    if (inputsearch.size() <= 2)
        return;
    // Without a directory service the search is dropped and nothing is reported.
    if (ZemvoDirSearchService *search = ZemvoCore::ZemvoRuntime::getDirSearchService())
        search->sendCommand(ZemvoDirSearchService::Search, inputsearch.toLower());
}
