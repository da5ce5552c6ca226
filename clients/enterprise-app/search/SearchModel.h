#pragma once

#include "SearchItem.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>

#include <array>

class ConvoModelMgr;
class ZemvoSearchService;

// The list behind the search panel: rows grouped in five sections (rooms
// and conversations, messages, files, starred, recent searches, in that
// list order), five per section until the user asks for the rest, and the
// last five search queries. An empty search shows the recent listing.
class SearchModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(bool starSearchMode READ starSearchMode WRITE setStarSearchMode NOTIFY starSearchModeChanged)
    Q_PROPERTY(bool recentsSearchMode READ recentsSearchMode WRITE setRecentsSearchMode NOTIFY recentsSearchModeChanged)
    Q_PROPERTY(bool showNoResults READ showNoResults WRITE setShowNoResults NOTIFY showNoResultsChanged)
    Q_PROPERTY(SearchTab resultsTab READ resultsTab WRITE setResultsTab NOTIFY resultsTabChanged)
    Q_PROPERTY(ExpandingSearchResults moreRoomsConversationsAvailable READ moreRoomsConversationsAvailable NOTIFY
                   moreRoomsConversationsAvailableChanged)
    Q_PROPERTY(ExpandingSearchResults moreMessagesAvailable READ moreMessagesAvailable NOTIFY moreMessagesAvailableChanged)
    Q_PROPERTY(ExpandingSearchResults moreFilesAvailable READ moreFilesAvailable NOTIFY moreFilesAvailableChanged)
    Q_PROPERTY(ExpandingSearchResults moreStarredAvailable READ moreStarredAvailable NOTIFY moreStarredAvailableChanged)
    Q_PROPERTY(ExpandingSearchResults moreResentSearchesAvailable READ moreResentSearchesAvailable NOTIFY
                   moreResentSearchesAvailableChanged)

public:
    enum Section { RoomsConversations = 0, Files = 1, Messages = 2, Starred = 3, RecentSearches = 4 };
    Q_ENUM(Section)
    enum SearchMode { InitialSearch = 0, FetchingMore = 1, ShowAllResultsOneShot = 3, ShowAllRecents = 4 };
    Q_ENUM(SearchMode)
    enum SearchTab { AllTab = 0, FilesTab = 1 };
    Q_ENUM(SearchTab)
    enum ExpandingSearchResults {
        NoMoreSearchResultsAvailable = 0,
        MoreSearchResultsAvailable = 1,
        LessSearchResultsAvailable = 2
    };
    Q_ENUM(ExpandingSearchResults)

    enum Roles {
        UrlsRole = Qt::UserRole + 1,
        EmailsRole,
        ImagesRole,
        FilesRole,
        SearchTitleRole,
        SearchSenderRole,
        SearchDateRole,
        SearchTimeRole,
        SearchMsgIdRole,
        IsStarredRole,
        ResultsSectionRole,
        IsRoomRole,
        BodyTextRole,
        FileTypeRole,
        BasicTypeRole,
        BasicExtensionRole,
        ThumbImgRole,
        PreviewImgRole,
        OrigImgHeightRole,
        OrigImgWidthRole,
        PreviewImgHeightRole,
        PreviewImgWidthRole,
        AudioDurationRole,
        FileNameRole,
        CloudFileNameRole,
        HrFileSizeRole,
        HrFileTypeRole,
        HrMimeRole,
        FileDomainRole,
        FileKeyRole,
        FilePreviewKeyRole,
        IsScreenshotRole,
    };

    SearchModel(QObject *parent, ConvoModelMgr *convoModels);
    ~SearchModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool searching() const { return m_searching; }
    bool starSearchMode() const { return m_starSearchMode; }
    void setStarSearchMode(bool on);
    bool recentsSearchMode() const { return m_recentsSearchMode; }
    void setRecentsSearchMode(bool on);
    bool showNoResults() const { return m_showNoResults; }
    void setShowNoResults(bool on);
    SearchTab resultsTab() const { return m_resultsTab; }
    void setResultsTab(SearchTab tab);
    ExpandingSearchResults moreRoomsConversationsAvailable() const { return m_more[RoomsConversations]; }
    ExpandingSearchResults moreMessagesAvailable() const { return m_more[Messages]; }
    ExpandingSearchResults moreFilesAvailable() const { return m_more[Files]; }
    ExpandingSearchResults moreStarredAvailable() const { return m_more[Starred]; }
    ExpandingSearchResults moreResentSearchesAvailable() const { return m_more[RecentSearches]; }

    Q_INVOKABLE void initialSearchKeywords(const QString &keywords);
    Q_INVOKABLE void fetchMoreResults(Section section);
    Q_INVOKABLE void compactResults(Section section);
    Q_INVOKABLE void panelClosed();
    Q_INVOKABLE QString recID(int row) const;
    Q_INVOKABLE QString msgID(int row) const;
    Q_INVOKABLE void saveCurrentQuery();
    // The row's body as escaped rich text with the stored query's matches
    // in bold, for the panel's rows.
    Q_INVOKABLE QString bodyHtml(int row) const;

    // Replaces the recent queries without a signal (read from the settings at sign-in).
    void setRecentSearchQueries(const QStringList &queries);
    QStringList recentSearchQueries() const { return m_recentQueries; }
    QString storedQuery() const { return m_query; }
    SearchMode searchMode() const { return m_mode; }

signals:
    void searchingChanged();
    void starSearchModeChanged();
    void recentsSearchModeChanged();
    void showNoResultsChanged();
    void resultsTabChanged();
    void moreRoomsConversationsAvailableChanged();
    void moreMessagesAvailableChanged();
    void moreFilesAvailableChanged();
    void moreStarredAvailableChanged();
    void moreResentSearchesAvailableChanged();
    void recentSearchQueriesChanged(QStringList queries);

public slots:
    void slotSearchMessageDeleted(QString msg_id);
    void slotSearchStarting();
    void slotSearchResult(SearchItem item, int currentRow, int maxRows);
    void slotSearchComplete();
    void slotSearchInterrupted();
    void slotSearchStopCompleted();

private:
    static constexpr int sectionCount = 5;
    static constexpr int pageRows = 5;
    // A section's place in the list order.
    static int listPosition(int section);
    int sectionStart(int section) const;
    int sectionRows(int section) const { return m_counts[listPosition(section)]; }
    void insertRow(const SearchItem &item);
    void removeRowAt(int row);
    void setMore(int section, ExpandingSearchResults state);
    void setSearching(bool on);
    void resetModel();
    void addConversationRows(bool firstPage);
    void updateShowNoResults();
    QString titleOf(const SearchItem &item) const;
    static QString senderOf(const SearchItem &item);
    QVariant fileRole(const FileDisplayRecord &f, int role) const;

    QString m_query;
    QList<SearchItem> m_rows;
    ZemvoSearchService *m_service = nullptr;
    QPointer<ConvoModelMgr> m_convoModels;
    bool m_searching = false;
    bool m_starSearchMode = false;
    bool m_recentsSearchMode = false;
    SearchTab m_resultsTab = AllTab;
    std::array<int, sectionCount> m_counts{}; // rows per section, in list order
    std::array<ExpandingSearchResults, sectionCount> m_more{}; // by Section value
    SearchMode m_mode = InitialSearch;
    bool m_showNoResults = false;
    QStringList m_recentQueries;
};
