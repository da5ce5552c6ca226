// The search panel's list and its recent queries, kept sealed in the
// account's preferences.
#include "zemvoQuickMain.h"

#include "PreferencesFile.h"
#include "SearchModel.h"

#include <QQmlContext>

namespace {

const QString recentSearchesArray = QStringLiteral("recentSearches");
const QString recentSearchKey = QStringLiteral("query");

} // namespace

void zemvoQuickMain::createSearch()
{
    m_searchModel = new SearchModel(this, m_convoModelMgr);
    connect(m_searchModel, &SearchModel::recentSearchQueriesChanged, this, [](const QStringList &queries) {
        PreferencesFile::account().writeSealedArray(recentSearchesArray, recentSearchKey, queries);
    });
    m_rootContext->setContextProperty(QStringLiteral("searchModel"), m_searchModel);
}

// After sign-in: the account's own recent queries; at sign-out none are kept.
void zemvoQuickMain::loadRecentSearches(bool signedIn)
{
    if (!m_searchModel)
        return;
    m_searchModel->setRecentSearchQueries(
        signedIn ? PreferencesFile::account().readSealedArray(recentSearchesArray, recentSearchKey) : QStringList());
    if (!signedIn)
        m_searchModel->panelClosed();
}
