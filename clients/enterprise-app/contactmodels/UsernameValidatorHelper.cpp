#include "UsernameValidatorHelper.h"

#include "UserListModel.h"

#include "ZemvoDirSearchService.h"

#include "ZemvoGetUserStatusContext.h"
#include "ZemvoLogger.h"
#include "ZemvoProfileJobContext.h"
#include "ZemvoRecipientNodes.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserValidateSearch.h"

#include <QLoggingCategory>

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
    const QString name = inputusername.toLower();
    if (ZemvoUser *known = ZemvoCore::getUserWithUserID(name)) {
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
    if (!ZemvoRuntime::makeRequest(search, false, 0)) {
        delete search;
        emit userNotFound(name);
    }
}

void UsernameValidatorHelper::onSearchCompleted(ZemvoUserValidateSearch *context, const QString &name)
{
    context->deleteLater();
    if (context->apiStatus != 0 || context->result != 1 || context->userNodes.isEmpty()) {
        emit userNotFound(name);
        return;
    }
    if (context->userNodes.size() > 1)
        qCDebug(lcUsernames) << "checkUser received more than 1 result!";
    QList<ZemvoUser *> added;
    for (ZemvoCore::ZemvoRecipientNodes *entry : context->userNodes) {
        ZemvoUser *user = entry->user();
        if (!user) {
            if (entry->resultCode() == kNotMigrated)
                emit userNotMigrated(name);
            else
                emit userNotFound(name);
            continue;
        }
        user->addToUserList();
        if (user->getNetworkId() != QLatin1String("0"))
            user->setInactive(false, true);
        user->stampTimeFound();
        user->Save();
        added.append(user);
        emit userAdded(user);
    }
    if (added.isEmpty())
        return;
    auto *profiles = new ZemvoProfileJobContext(added, false);
    if (!ZemvoRuntime::makeJob(profiles, true))
        delete profiles;
}

void UsernameValidatorHelper::directorySearch(QString inputsearch)
{
    if (inputsearch.isEmpty()) {
        if (m_directory)
            m_directory->clearSearchResults();
        return;
    }
    if (inputsearch.size() <= 2)
        return;
    if (ZemvoDirSearchService *search = ZemvoCore::ZemvoRuntime::getDirSearchService())
        search->sendCommand(ZemvoDirSearchService::Search, inputsearch.toLower());
}
