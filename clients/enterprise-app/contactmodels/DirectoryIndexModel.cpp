/*
 * Loads the directory one page at a time and shows it as a flat list. A view asks for pages
 * through getNextPage or by becoming visible. requestPage queues a context for m_nextPage,
 * pageArrived checks the answer, and appendPage turns its entries into rows. m_requestInFlight
 * holds back a second request while one is open, and the counters kept by appendPage tell
 * directoryComplete when to stop. Hiding the view starts a timer that ends in clear, after which
 * loading begins again at page 0.
 */
#include "DirectoryIndexModel.h"

#include "DirSearchEntry.h"
#include "ZemvoDirectoryIndexContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

DirectoryIndexModel::DirectoryIndexModel(QObject *parent, int clearAfterMs)
    : QAbstractListModel(parent)
{
    m_clearTimer.setObjectName(QStringLiteral("clearTimer"));
    m_clearTimer.setSingleShot(true);
    m_clearTimer.setInterval(clearAfterMs);
    connect(&m_clearTimer, &QTimer::timeout, this, &DirectoryIndexModel::clear);
}

DirectoryIndexModel::~DirectoryIndexModel() = default;

int DirectoryIndexModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant DirectoryIndexModel::data(const QModelIndex &index, int role) const
{
    // Both ends of the row range are checked because a view may still hold an index from before a
    // reset.
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_entries.size()))
        return QVariant();
    const Entry &entry = m_entries[size_t(index.row())];
    switch (role) {
    case FullNameRole: return entry.fullname;
    case BadgeInitialsRole: return entry.badgeinitials;
    case UserNameRole: return entry.username;
    case ServerIDHashRole: return entry.serverIDhash;
    default: return QVariant();
    }
}

QHash<int, QByteArray> DirectoryIndexModel::roleNames() const
{
    return {{FullNameRole, "fullname"},
            {BadgeInitialsRole, "badgeinitials"},
            {UserNameRole, "username"},
            {ServerIDHashRole, "serverIDhash"}};
}

void DirectoryIndexModel::getNextPage()
{
    if (m_requestInFlight || !m_visualScope)
        return;
    requestPage();
}

void DirectoryIndexModel::setVisualScope(bool scope)
{
    if (scope == m_visualScope)
        return;
    m_visualScope = scope;
    if (!scope) {
        // Starting the timer again restarts its full interval; becoming visible before it fires
        // keeps the loaded rows.
        m_clearTimer.start();
        return;
    }
    if (m_entries.empty() && !m_requestInFlight)
        requestPage();
    m_clearTimer.stop();
}

bool DirectoryIndexModel::directoryComplete() const
{
    // A total of -1 means no page has arrived yet. With a total of 2500 and match counts of 1000,
    // 1000 and 500, the directory is complete after the third page. An empty page also ends it,
    // whatever the totals say.
    return (m_totalCount >= 0 && m_totalCount == m_receivedCount) || m_lastPageEmpty;
}

// A complete directory keeps the in-flight mark until it is cleared, so
// nothing more is asked for.
void DirectoryIndexModel::requestPage()
{
    // The mark is set before the queue is called, so a completion delivered during that call can
    // still take it back.
    m_requestInFlight = true;
    if (directoryComplete())
        return;
    auto *context = new ZemvoDirectoryIndexContext(m_nextPage, kPageSize, 0);
    connect(context, &ZemvoDirectoryIndexContext::signalRequestCompleted, this, &DirectoryIndexModel::pageArrived);
    const bool queued = m_queue ? m_queue(context) : ZemvoCore::ZemvoRuntime::makeRequest(context, false, 0);
    if (!queued) {
        context->deleteLater();
        m_requestInFlight = false;
    }
}

void DirectoryIndexModel::pageArrived(ZemvoDirectoryIndexContext *context)
{
    // A late answer (after a clear) names a page other than the next one.
    if (context->apiStatus == 0 && context->result == 1 && context->page == m_nextPage)
        appendPage(context);
    // Rejected answers are released too. They leave m_nextPage as it was, so the next request asks
    // for the same page again.
    context->deleteLater();
    m_requestInFlight = false;
}

void DirectoryIndexModel::appendPage(ZemvoDirectoryIndexContext *context)
{
    ++m_nextPage;
    m_totalCount = context->query.totalResults;
    // This counts what the server matched, not the rows added: people skipped below must still
    // count, or the sum would never reach the total.
    m_receivedCount += context->query.matchCount;
    const QList<ZemvoCore::DirSearchEntry *> &page = context->query.entries();
    m_lastPageEmpty = page.isEmpty();
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    const QString selfHash = self ? self->getServerIDHash() : QString();
    std::vector<Entry> added;
    for (const ZemvoCore::DirSearchEntry *found : page) {
        if ((!selfHash.isEmpty() && found->uname == selfHash) || m_knownHashes.contains(found->uname))
            continue;
        // The hash is recorded at once, so a repeat within the same page is caught as well as one
        // from an earlier page.
        m_knownHashes.insert(found->uname);
        added.push_back({found->fullName, badgeInitials(found->fullName, found->username), found->username,
                         found->uname});
    }
    // A page of nothing but skipped people would give beginInsertRows a last row before its first,
    // which Qt does not allow.
    if (added.empty())
        return;
    const int first = int(m_entries.size());
    beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
    m_entries.insert(m_entries.end(), added.begin(), added.end());
    endInsertRows();
}

void DirectoryIndexModel::clear()
{
    beginResetModel();
    m_entries.clear();
    m_knownHashes.clear();
    m_nextPage = 0;
    // Back to unknown rather than 0: zero received of zero expected would count as complete and
    // stop every later request.
    m_totalCount = -1;
    m_receivedCount = 0;
    m_lastPageEmpty = false;
    m_requestInFlight = false;
    endResetModel();
}

QString DirectoryIndexModel::badgeInitials(const QString &fullName, const QString &userName)
{
    if (!fullName.isEmpty()) {
        const QStringList parts = fullName.split(QLatin1Char(' '));
        if (parts.size() == 1)
            return parts.at(0).left(1).toUpper();
        return parts.at(0).left(1) + parts.at(1).left(1).toUpper();
    }
    return userName.left(1);
}
