/*
 * Holds the rows of the message search as one flat list, grouped into sections in a fixed order. A
 * search goes to ZemvoSearchService, whose signals bring the rows one at a time; matching
 * conversations are added here from the ConvoModelMgr when the search completes. m_mode decides
 * how an arriving row is treated: capped on a first page, or added without a cap. m_counts must
 * stay in step with m_rows, because each section's position is computed from it.
 */
#include "SearchModel.h"

#include "ConvoItem.h"
#include "ConvoModelMgr.h"
#include "ZemvoDispatch.h"
#include "ZemvoSearchService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <algorithm>


SearchModel::SearchModel(QObject *parent, ConvoModelMgr *convoModels)
    : QAbstractListModel(parent)
    , m_convoModels(convoModels)
{
    // Both types are registered before the service is connected, since a queued signal can only
    // carry registered types.
    registerSearchItemMetaType();
    qRegisterMetaType<QHash<int, QByteArray>>("QHash<int,QByteArray>");
    connect(ZemvoCore::ZemvoDispatch::instance(), &ZemvoCore::ZemvoDispatch::signalMessageExpired, this,
            &SearchModel::slotSearchMessageDeleted);
    m_service = new ZemvoSearchService;
    connect(m_service, &ZemvoSearchService::signalSearchStarting, this, &SearchModel::slotSearchStarting);
    connect(m_service, &ZemvoSearchService::signalSearchResult, this, &SearchModel::slotSearchResult);
    connect(m_service, &ZemvoSearchService::signalSearchComplete, this, &SearchModel::slotSearchComplete);
    connect(m_service, &ZemvoSearchService::signalSearchStopCompleted, this, &SearchModel::slotSearchStopCompleted);
    connect(m_service, &ZemvoSearchService::signalSearchInterrupted, this, &SearchModel::slotSearchInterrupted);
    // The model listens to its own signal, so the "no results" flag is worked out again whenever
    // the searching state changes.
    connect(this, &SearchModel::searchingChanged, this, &SearchModel::updateShowNoResults);
}

SearchModel::~SearchModel()
{
    // The service joins its worker; it has no parent, so it goes by itself.
    m_service->deleteLater();
}

// Gives the place of a section in the list, which differs from its number: Files is section 1 but
// comes third, after Messages. m_counts is indexed by this place, m_more by the section number;
// mixing them up would swap files and messages.
int SearchModel::listPosition(int section)
{
    switch (section) {
    case RoomsConversations: return 0;
    case Messages: return 1;
    case Files: return 2;
    case Starred: return 3;
    default: return 4;
    }
}

// Adds up the rows of the sections listed before this one. With 2 conversations, 3 messages and 5
// files, Files starts at row 5 and Starred at row 10.
int SearchModel::sectionStart(int section) const
{
    int start = 0;
    for (int i = 0; i < listPosition(section); ++i)
        start += m_counts[i];
    return start;
}

// A list: its rows have no children (a count for every parent would make
// views walk an endless tree).
int SearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QHash<int, QByteArray> SearchModel::roleNames() const
{
    static const QHash<int, QByteArray> names = {
        {UrlsRole, "urls"},
        {EmailsRole, "emails"},
        {ImagesRole, "images"},
        {FilesRole, "files"},
        {SearchTitleRole, "searchtitle"},
        {SearchSenderRole, "searchsender"},
        {SearchDateRole, "searchdate"},
        {SearchTimeRole, "searchtime"},
        {SearchMsgIdRole, "searchmsgid"},
        {IsStarredRole, "isstarred"},
        {ResultsSectionRole, "resultsSection"},
        {IsRoomRole, "isRoom"},
        {BodyTextRole, "bodyText"},
        {FileTypeRole, "fileType"},
        {BasicTypeRole, "basicType"},
        {BasicExtensionRole, "basicExtension"},
        {ThumbImgRole, "thumbImg"},
        {PreviewImgRole, "previewImg"},
        {OrigImgHeightRole, "origImgHeight"},
        {OrigImgWidthRole, "origImgWidth"},
        {PreviewImgHeightRole, "previewImgHeight"},
        {PreviewImgWidthRole, "previewImgWidth"},
        {AudioDurationRole, "audioDuration"},
        {FileNameRole, "fileName"},
        {CloudFileNameRole, "cloudFileName"},
        {HrFileSizeRole, "hrFileSize"},
        {HrFileTypeRole, "hrFileType"},
        {HrMimeRole, "hrMime"},
        {FileDomainRole, "fileDomain"},
        {FileKeyRole, "filekey"},
        {FilePreviewKeyRole, "filePreviewKey"},
        {IsScreenshotRole, "isScreenshot"},
    };
    return names;
}

QVariant SearchModel::data(const QModelIndex &index, int role) const
{
    // This check comes before the index check: an empty model answers an empty string even for an
    // invalid index, while a model with rows answers an invalid QVariant for one.
    if (m_rows.isEmpty())
        return QString();
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const SearchItem &item = m_rows.at(index.row());
    switch (role) {
    case SearchTitleRole: return titleOf(item);
    case SearchSenderRole: return senderOf(item);
    case SearchDateRole: return item.dateText;
    case SearchTimeRole: return item.timeText;
    case IsStarredRole: return item.starred;
    case ResultsSectionRole: return item.section;
    // The first letter of the id alone marks a room; the section plays no part.
    case IsRoomRole: return item.vGroupID.startsWith(QLatin1Char('S'));
    case BodyTextRole: return QVariant::fromValue(item.body);
    case FileTypeRole: return item.fileType;
    // Roles not handled above go to the file record, which is empty and zero for rows that are not
    // files.
    default: return fileRole(item.fileInfo, role);
    }
}

QVariant SearchModel::fileRole(const FileDisplayRecord &f, int role) const
{
    switch (role) {
    case BasicTypeRole: return f.basicType;
    case BasicExtensionRole: return f.basicExtension;
    case ThumbImgRole: return f.thumbImg;
    case PreviewImgRole: return f.previewImg;
    case HrFileSizeRole: return f.hrFileSize;
    case FilePreviewKeyRole: return f.filePreviewKey;
    case HrFileTypeRole: return f.hrFileType;
    case OrigImgHeightRole: return f.origImgHeight;
    case PreviewImgHeightRole: return f.previewImgHeight;
    case OrigImgWidthRole: return f.origImgWidth;
    case PreviewImgWidthRole: return f.previewImgWidth;
    // Clamped before the cast, as a negative duration would turn into a huge unsigned number.
    case AudioDurationRole: return QVariant::fromValue<quint64>(quint64(std::max<qint64>(f.audioDuration, 0)));
    case FileNameRole: return f.fileName;
    case CloudFileNameRole: return f.cloudFileName;
    case HrMimeRole: return f.hrMime;
    case FileDomainRole: return f.fileDomain;
    case FileKeyRole: return f.fileKey;
    case IsScreenshotRole: return f.isScreenshot;
    default: return QVariant();
    }
}

// Rows that came without a title look it up in their conversation each time they are read. The
// placeholder also covers a missing manager, an unknown conversation and an empty title.
QString SearchModel::titleOf(const SearchItem &item) const
{
    if (!item.title.isEmpty())
        return item.title;
    ConvoItem *convo = m_convoModels ? m_convoModels->findByVGroupIdQML(item.vGroupID) : nullptr;
    if (!convo || convo->getTitle().isEmpty())
        return QStringLiteral("<No Title>");
    return convo->getTitle();
}

QString SearchModel::senderOf(const SearchItem &item)
{
    ZemvoCore::ZemvoUser *user = item.senderUserID.isEmpty() ? nullptr : ZemvoCore::findUser(item.senderUserID);
    if (!user)
        user = ZemvoCore::getSelfUser();
    if (!user)
        return QStringLiteral("<Unknown>");
    // Without a first name the user id is shown, even if there is a last name.
    const QString first = user->firstName.trimmed();
    if (!first.isEmpty())
        return first + QLatin1Char(' ') + user->lastName.trimmed();
    return user->getUserID();
}

void SearchModel::setStarSearchMode(bool on)
{
    if (on != m_starSearchMode) {
        m_starSearchMode = on;
        emit starSearchModeChanged();
    }
    // Runs even when the mode did not change, so each call empties the list and the query. No
    // search is started here.
    resetModel();
}

void SearchModel::setRecentsSearchMode(bool on)
{
    if (on == m_recentsSearchMode)
        return;
    m_recentsSearchMode = on;
    emit recentsSearchModeChanged();
}

void SearchModel::setShowNoResults(bool on)
{
    if (on == m_showNoResults)
        return;
    m_showNoResults = on;
    emit showNoResultsChanged();
}

void SearchModel::setResultsTab(SearchTab tab)
{
    if (tab == m_resultsTab)
        return;
    m_resultsTab = tab;
    initialSearchKeywords(m_query);
    emit resultsTabChanged();
}

void SearchModel::setSearching(bool on)
{
    if (on == m_searching)
        return;
    m_searching = on;
    emit searchingChanged();
}

// Stores the state and emits the signal of that one section. Repeats are ignored, so
// slotSearchResult may call this for each row of a page.
void SearchModel::setMore(int section, ExpandingSearchResults state)
{
    if (m_more[section] == state)
        return;
    m_more[section] = state;
    switch (section) {
    case RoomsConversations: emit moreRoomsConversationsAvailableChanged(); break;
    case Messages: emit moreMessagesAvailableChanged(); break;
    case Files: emit moreFilesAvailableChanged(); break;
    case Starred: emit moreStarredAvailableChanged(); break;
    default: emit moreResentSearchesAvailableChanged(); break;
    }
}

// Clears rows, query, counts and mode, but keeps the tab, the star mode, the searching flag and
// the recent queries. The rows and m_counts change between begin and end, so views never see the
// two out of step; the "more" signals follow once the list is empty.
void SearchModel::resetModel()
{
    beginResetModel();
    m_rows.clear();
    m_query.clear();
    m_counts.fill(0);
    m_mode = InitialSearch;
    endResetModel();
    for (int section = 0; section < sectionCount; ++section)
        setMore(section, NoMoreSearchResultsAvailable);
}

void SearchModel::initialSearchKeywords(const QString &keywords)
{
    resetModel();
    m_query = keywords;
    // A query of spaces counts as blank. Only the All tab without star mode shows the recent
    // items; elsewhere a blank query still goes to startSearch.
    if (keywords.trimmed().isEmpty() && m_resultsTab == AllTab && !m_starSearchMode) {
        setRecentsSearchMode(true);
        // resetModel has just set the mode to InitialSearch, so another mode has to be set after
        // it and before any results arrive.
        m_mode = ShowAllRecents;
        m_service->queueActions({SearchAction{true, QString(), SearchKind::RecentConversations, pageRows, 0},
                                 SearchAction{true, QString(), SearchKind::MyFileNames, pageRows, 0},
                                 SearchAction{true, QString(), SearchKind::AllStarred, pageRows, 0}});
        return;
    }
    setRecentsSearchMode(false);
    // The one-shot mode lifts the first-page cap, so the Files tab lists all results at once.
    if (m_resultsTab == FilesTab)
        m_mode = ShowAllResultsOneShot;
    m_service->startSearch(keywords, m_starSearchMode, m_resultsTab);
}

// Appends the row to the end of its section. With 2 conversations and 3 messages, a new message
// becomes row 5 and the files after it move down by one. The position must be computed before the
// count goes up.
void SearchModel::insertRow(const SearchItem &item)
{
    const int row = sectionStart(item.section) + sectionRows(item.section);
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, item);
    ++m_counts[listPosition(item.section)];
    endInsertRows();
}

void SearchModel::removeRowAt(int row)
{
    // Read before the removal, since afterwards this row number belongs to another item or to
    // none.
    const int section = m_rows.at(row).section;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    --m_counts[listPosition(section)];
    endRemoveRows();
}

// Rows arrive one by one; the last row of an action carries maxRows equal
// to currentRow (0 while more may follow).
void SearchModel::slotSearchResult(SearchItem item, int currentRow, int maxRows)
{
    // currentRow counts from one. With maxRows 0 the end is not known yet, so the row is not the
    // last.
    const bool lastRow = maxRows > 0 && currentRow == maxRows;
    const bool firstPage = m_mode == InitialSearch;
    const int section = item.section;
    switch (section) {
    case RoomsConversations:
        // On the first page a row beyond pageRows is not stored; its arrival only tells that more
        // exist. With a page of five, the sixth conversation sets the flag and is dropped.
        if (firstPage && sectionRows(section) >= pageRows) {
            setMore(section, MoreSearchResultsAvailable);
            return;
        }
        if (!firstPage)
            setMore(section, LessSearchResultsAvailable);
        insertRow(item);
        return;
    case Messages:
        if (firstPage && sectionRows(section) >= pageRows) {
            setMore(section, MoreSearchResultsAvailable);
            return;
        }
        insertRow(item);
        // Messages offer "less" only once the last row is in, whereas conversations and files
        // switch at the first extra row.
        if (!firstPage && lastRow)
            setMore(section, LessSearchResultsAvailable);
        return;
    case Files:
        if (firstPage && sectionRows(section) >= pageRows) {
            setMore(section, MoreSearchResultsAvailable);
            return;
        }
        if (m_mode == FetchingMore)
            setMore(section, LessSearchResultsAvailable);
        insertRow(item);
        if ((m_mode == ShowAllResultsOneShot || m_mode == ShowAllRecents) && lastRow)
            setMore(section, NoMoreSearchResultsAvailable);
        return;
    case Starred:
    case RecentSearches:
        insertRow(item);
        return;
    // Rows of an unknown section are dropped, as listPosition would count them among the recent
    // searches.
    default:
        return;
    }
}

void SearchModel::slotSearchStarting()
{
    setSearching(true);
}

void SearchModel::slotSearchComplete()
{
    // The mode check keeps the conversations from being added again when a later fetch completes.
    if (m_mode == InitialSearch && !m_starSearchMode && m_resultsTab == AllTab)
        addConversationRows(true);
    if (m_mode == ShowAllRecents) {
        // A past query becomes a row with the query as its title and no conversation or message
        // id.
        for (const QString &query : qAsConst(m_recentQueries))
            insertRow(SearchItem(QString(), query, QString(), 0, QString(), false, RecentSearches));
    }
    // Comes last because it triggers updateShowNoResults, which must see the rows added above.
    setSearching(false);
}

void SearchModel::slotSearchInterrupted()
{
    setSearching(false);
}

void SearchModel::slotSearchStopCompleted()
{
    initialSearchKeywords(m_query);
}

void SearchModel::updateShowNoResults()
{
    // The flag stays as it was while a search runs and is decided at the end: a query was given
    // and no row is left in any section.
    if (!m_searching)
        setShowNoResults(!m_query.isEmpty() && m_rows.isEmpty());
}

// The conversations whose names match the stored query: on the first page
// the first six (the sixth only says there are more), else those after five.
void SearchModel::addConversationRows(bool firstPage)
{
    if (!m_convoModels)
        return;
    QList<ConvoItem *> found;
    for (ConvoItem *item : m_convoModels->searchConvos(m_query)) {
        if (item && !item->vgroupID().isEmpty() && !item->getTitle().isEmpty())
            found << item;
    }
    // The manager hands out a set; a stable order keeps the rows still between searches.
    std::sort(found.begin(), found.end(), [](ConvoItem *a, ConvoItem *b) {
        const int c = a->getTitle().compare(b->getTitle(), Qt::CaseInsensitive);
        // Equal titles are ordered by id, so two conversations of the same name do not trade
        // places between searches.
        return c != 0 ? c < 0 : a->vgroupID() < b->vgroupID();
    });
    // With 8 matches and a page of five, the first page passes on 6: five are stored and the sixth
    // sets the flag. The later call passes on the remaining 3.
    const QList<ConvoItem *> rows = firstPage ? found.mid(0, pageRows + 1) : found.mid(pageRows);
    for (int i = 0; i < rows.size(); ++i) {
        // Going through slotSearchResult applies the same cap as for the service's rows, so
        // firstPage has to agree with m_mode.
        slotSearchResult(SearchItem(rows.at(i)->vgroupID(), rows.at(i)->getTitle(), QString(), 0, QString(), false,
                                    RoomsConversations),
                         i + 1, rows.size());
    }
}

void SearchModel::fetchMoreResults(Section section)
{
    if (section == RoomsConversations) {
        // Set before the rows are added: under InitialSearch the section would already be full and
        // each further row would be dropped.
        m_mode = FetchingMore;
        addConversationRows(false);
    } else if (section == Messages || section == Files) {
        // More rows than one page means the section is already expanded, and fetching again would
        // repeat rows. The mode is left alone in that case.
        if (sectionRows(section) > pageRows)
            return;
        m_mode = FetchingMore;
        m_service->fetchMore(m_query, section, m_starSearchMode);
    }
}

void SearchModel::compactResults(Section section)
{
    if (section != RoomsConversations && section != Messages && section != Files)
        return;
    const int start = sectionStart(section);
    const int rows = sectionRows(section);
    if (rows > pageRows) {
        // The range is inclusive. A section that starts at row 2 with 8 rows and a page of five
        // loses rows 7 to 9.
        beginRemoveRows(QModelIndex(), start + pageRows, start + rows - 1);
        // Goes backwards so that each removal leaves the remaining row numbers valid.
        for (int row = start + rows - 1; row >= start + pageRows; --row)
            m_rows.removeAt(row);
        m_counts[listPosition(section)] = pageRows;
        endRemoveRows();
    }
    setMore(section, MoreSearchResultsAvailable);
}

void SearchModel::panelClosed()
{
    if (m_resultsTab != AllTab) {
        m_resultsTab = AllTab;
        initialSearchKeywords(m_query);
        emit resultsTabChanged();
    }
    if (m_starSearchMode) {
        m_starSearchMode = false;
        emit starSearchModeChanged();
    }
    // Runs on each close, whatever the tab or mode was. The recent queries survive, since
    // resetModel does not touch them.
    resetModel();
}

QString SearchModel::recID(int row) const
{
    // Rows can vanish while a view still holds their number, so a number out of range gives an
    // empty string.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).vGroupID : QString();
}

QString SearchModel::msgID(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).msgID : QString();
}

void SearchModel::saveCurrentQuery()
{
    // A query that found nothing is not remembered.
    if (m_query.isEmpty() || m_rows.isEmpty())
        return;
    // Removing before adding moves a repeated query to the front instead of listing it twice:
    // saving b in [a, b, c] gives [b, a, c]. The oldest entries beyond pageRows then drop off.
    m_recentQueries.removeAll(m_query);
    m_recentQueries.prepend(m_query);
    while (m_recentQueries.size() > pageRows)
        m_recentQueries.removeLast();
    emit recentSearchQueriesChanged(m_recentQueries);
}

// Rebuilds the body as plain text, with mentions as names, and puts the query's matches in bold.
// For the query "tea", "Tea & tea" becomes "<b>Tea</b> &amp; <b>tea</b>".
QString SearchModel::bodyHtml(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    QString plain;
    for (const DStringPart &part : m_rows.at(row).body) {
        if (part.kind() == DStringPartKind::MentionStart)
            plain += part.mentionName();
        else if (part.kind() == DStringPartKind::Plain || part.kind() == DStringPartKind::Emoji)
            plain += part.characterForm();
    }
    const QString query = m_query.trimmed();
    QString html;
    int from = 0;
    // An empty query would match at every position without moving on, so it skips the loop and the
    // text is returned without bold.
    while (!query.isEmpty()) {
        const int at = plain.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        // Each piece is escaped after the search, not before. In text already escaped, the query
        // "amp" would match inside "&amp;" and break the entity.
        html += plain.mid(from, at - from).toHtmlEscaped() + QStringLiteral("<b>")
                + plain.mid(at, query.size()).toHtmlEscaped() + QStringLiteral("</b>");
        from = at + query.size();
    }
    return html + plain.mid(from).toHtmlEscaped();
}

void SearchModel::setRecentSearchQueries(const QStringList &queries)
{
    // Keeps the first pageRows entries, the newest ones in the order saveCurrentQuery uses. No
    // signal is sent.
    m_recentQueries = queries.mid(0, pageRows);
}

void SearchModel::slotSearchMessageDeleted(QString msg_id)
{
    // Conversation and recent-search rows have an empty message id, so an empty argument would
    // remove all of them.
    if (msg_id.isEmpty())
        return;
    // The loop does not stop at the first hit, as a message can have rows in several sections.
    // Going backwards keeps the unvisited row numbers valid.
    for (int row = m_rows.size() - 1; row >= 0; --row) {
        if (m_rows.at(row).msgID == msg_id)
            removeRowAt(row);
    }
}
