// The search list over the real worker and a signed-in store of 10,000
// messages: five rows a section and the more states, show all and show
// less, the recent listing, the recent queries, the no-results view and
// rows of expired messages leaving, each under the item-model tester.
#include "SearchModel.h"
#include "SearchTestSupport.h"

#include "EnvironmentMgr.h"
#include "ZemvoDispatch.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// Runs until the model's batch is over.
bool settle(SearchModel &model)
{
    // A search may begin only after the call that asked for it has returned, so an idle model is
    // first given up to 30 seconds to start; otherwise a test could read the old rows. Call this
    // only when a batch is running or due, as with nothing to wait for it gives false after the
    // full time.
    if (!model.searching()) {
        QSignalSpy started(&model, &SearchModel::searchingChanged);
        if (!started.wait(30000))
            return false;
    }
    // The signal only says that the flag changed, so the flag is read again after each one.
    QSignalSpy changed(&model, &SearchModel::searchingChanged);
    while (model.searching()) {
        if (!changed.wait(30000))
            return false;
    }
    return true;
}

// One entry a row, in list order, so a comparison checks the order of the sections as well as
// their sizes.
QList<int> sections(const SearchModel &model)
{
    QList<int> out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), SearchModel::ResultsSectionRole).toInt();
    return out;
}

int count(const SearchModel &model, int section)
{
    return int(sections(model).count(section));
}

QStringList messageIds(const SearchModel &model, int section)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.data(model.index(row), SearchModel::ResultsSectionRole).toInt() == section)
            out << model.msgID(row);
    }
    return out;
}

} // namespace

// The store is built once and shared by all the tests, while init and cleanup give each test its
// own model. A test that writes to the store must therefore put it back as it was.
class tst_SearchModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstPageShowAllShowLess();
    void filesTabListsEveryFile();
    void recentListing();
    void recentQueries_data();
    void recentQueries();
    void noResults();
    void expiredMessageLeaves();
    void bodyIsEscapedWithMatchesInBold();

private:
    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    SearchFixture::Store m_store;
    SearchModel *m_model = nullptr;
    QAbstractItemModelTester *m_tester = nullptr;
};

void tst_SearchModel::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("zemvo.store.debug=false\nzemvo.store.info=false"));
    QVERIFY(m_dir.isValid());
    // Made before the store is opened, because the hooks installed there take it; cleanupTestCase
    // goes the other way round.
    m_environment = new EnvironmentMgr(ZemvoEditionEnterprise, true);
    QVERIFY(m_store.open(m_dir.path(), m_environment));
}

void tst_SearchModel::cleanupTestCase()
{
    m_store.close();
    delete m_environment;
}

void tst_SearchModel::init()
{
    m_model = new SearchModel(nullptr, nullptr);
    // Checks the model's signals and indexes as rows come and go, and reports a breach as a
    // failure of the running test.
    m_tester = new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void tst_SearchModel::cleanup()
{
    // The tester goes first, so that it does not watch a model being destroyed.
    delete m_tester;
    delete m_model;
    // With no receiver named, this carries out the pending deleteLater calls for all objects of
    // this thread, so they do not run into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_SearchModel::firstPageShowAllShowLess()
{
    const QString text = QStringLiteral("needle");
    const QStringList all = SearchTest::ids(
        SearchTest::reference(SearchKind::TextMessages, text, -1, 0, m_store.selfHash));
    // The fixture puts "needle" in messages 11, 511, 1011 and so on. Of these 20 numbers, 2011 and
    // 6511 are file messages without that text, which leaves 18: enough for a cut first page and a
    // longer full list.
    QVERIFY(all.size() > 6);
    m_model->initialSearchKeywords(text);
    QVERIFY(settle(*m_model));
    QCOMPARE(messageIds(*m_model, SearchModel::Messages), all.mid(0, 5));
    QCOMPARE(m_model->moreMessagesAvailable(), SearchModel::MoreSearchResultsAvailable);
    QCOMPARE(m_model->recentsSearchMode(), false);

    m_model->fetchMoreResults(SearchModel::Messages);
    QVERIFY(settle(*m_model));
    QCOMPARE(messageIds(*m_model, SearchModel::Messages), all);
    QCOMPARE(m_model->moreMessagesAvailable(), SearchModel::LessSearchResultsAvailable);
    // A second "show all" of a full section does nothing.
    m_model->fetchMoreResults(SearchModel::Messages);
    QCOMPARE(m_model->searchMode(), SearchModel::FetchingMore);
    QCOMPARE(messageIds(*m_model, SearchModel::Messages), all);

    // There is no settle after this call: the list must be back to five rows by the time it
    // returns.
    m_model->compactResults(SearchModel::Messages);
    QCOMPARE(messageIds(*m_model, SearchModel::Messages), all.mid(0, 5));
    QCOMPARE(m_model->moreMessagesAvailable(), SearchModel::MoreSearchResultsAvailable);
    // Rows just outside the list, before the first and after the last, give an empty string.
    QCOMPARE(m_model->recID(-1), QString());
    QCOMPARE(m_model->msgID(m_model->rowCount()), QString());
}

void tst_SearchModel::filesTabListsEveryFile()
{
    // The files tab runs the stored (empty) text at once: every file.
    m_model->setResultsTab(SearchModel::FilesTab);
    QVERIFY(settle(*m_model));
    QCOMPARE(messageIds(*m_model, SearchModel::Files),
             SearchTest::ids(SearchTest::reference(SearchKind::FileNames, QString(), -1, 0, m_store.selfHash)));
    m_model->initialSearchKeywords(QStringLiteral(".pdf"));
    QVERIFY(settle(*m_model));
    const QStringList want =
        SearchTest::ids(SearchTest::reference(SearchKind::FileNames, QStringLiteral(".pdf"), -1, 0, m_store.selfHash));
    // More than five matches are needed to show that the files tab is not cut to a first page.
    QVERIFY(want.size() > 5);
    QCOMPARE(messageIds(*m_model, SearchModel::Files), want);
    QCOMPARE(count(*m_model, SearchModel::Messages), 0);
    QCOMPARE(m_model->moreFilesAvailable(), SearchModel::NoMoreSearchResultsAvailable);
    // Closing the panel goes back to the all tab and empties the list.
    m_model->panelClosed();
    QCOMPARE(m_model->resultsTab(), SearchModel::AllTab);
    // Closing may leave a search running, which is waited for here. An idle model skips settle,
    // which would wait for a start and fail.
    QVERIFY(!m_model->searching() || settle(*m_model));
}

void tst_SearchModel::recentListing()
{
    m_model->setRecentSearchQueries({QStringLiteral("budget"), QStringLiteral("lunch")});
    m_model->initialSearchKeywords(QString());
    // An empty text switches to the recent listing at once, before the batch is over.
    QVERIFY(m_model->recentsSearchMode());
    QVERIFY(settle(*m_model));
    // The list should have 17 rows: three sections of five, then the two queries set above.
    QList<int> want;
    for (int i = 0; i < 5; ++i)
        want << SearchModel::RoomsConversations;
    for (int i = 0; i < 5; ++i)
        want << SearchModel::Files;
    for (int i = 0; i < 5; ++i)
        want << SearchModel::Starred;
    want << SearchModel::RecentSearches << SearchModel::RecentSearches;
    QCOMPARE(sections(*m_model), want);
    // The signed-in user's newest read message is number 9999, sent by that user because 9999
    // divides by 3. It lies in conversation 9999 % 50 = 49.
    QCOMPARE(m_model->recID(0), SearchTest::referenceRecentConversations(m_store.selfHash, 1).value(0));
    QCOMPARE(messageIds(*m_model, SearchModel::Files),
             SearchTest::ids(SearchTest::reference(SearchKind::MyFileNames, QString(), 5, 0, m_store.selfHash)));
    QCOMPARE(messageIds(*m_model, SearchModel::Starred),
             SearchTest::ids(SearchTest::reference(SearchKind::AllStarred, QString(), 5, 0, m_store.selfHash)));
    const int last = m_model->rowCount() - 1;
    QCOMPARE(m_model->data(m_model->index(last - 1), SearchModel::SearchTitleRole).toString(), QStringLiteral("budget"));
    QCOMPARE(m_model->data(m_model->index(last), SearchModel::SearchTitleRole).toString(), QStringLiteral("lunch"));
    // Without a conversation list the conversation rows have no title.
    QCOMPARE(m_model->data(m_model->index(0), SearchModel::SearchTitleRole).toString(), QStringLiteral("<No Title>"));
    // The fixture's room IDs start with "S-" and its one-to-one IDs with "D-", so the first letter
    // gives the expected value.
    QCOMPARE(m_model->data(m_model->index(0), SearchModel::IsRoomRole).toBool(),
             m_model->recID(0).startsWith(QLatin1Char('S')));
}

void tst_SearchModel::recentQueries_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("signalled");
    QTest::newRow("new first") << QStringList{"a", "b"} << "budget" << QStringList{"budget", "a", "b"} << true;
    QTest::newRow("copies removed") << QStringList{"budget", "a", "budget"} << "budget"
                                    << QStringList{"budget", "a"} << true;
    // The list keeps five queries, so the new one in front pushes out the last, "e".
    QTest::newRow("sixth dropped") << QStringList{"a", "b", "c", "d", "e"} << "budget"
                                   << QStringList{"budget", "a", "b", "c", "d"} << true;
    QTest::newRow("case kept apart") << QStringList{"Budget"} << "budget" << QStringList{"budget", "Budget"} << true;
    QTest::newRow("no rows, not kept") << QStringList{"a"} << "no such words" << QStringList{"a"} << false;
}

void tst_SearchModel::recentQueries()
{
    QFETCH(QStringList, before);
    QFETCH(QString, query);
    QFETCH(QStringList, after);
    QFETCH(bool, signalled);
    m_model->setRecentSearchQueries(before);
    m_model->initialSearchKeywords(query);
    // Whether a query is kept depends on its search having found rows, so the batch has to be over
    // before saveCurrentQuery is called.
    QVERIFY(settle(*m_model));
    // Connected only now, so that nothing emitted while the list was set or the search ran is
    // counted.
    QSignalSpy saved(m_model, &SearchModel::recentSearchQueriesChanged);
    m_model->saveCurrentQuery();
    QCOMPARE(m_model->recentSearchQueries(), after);
    QCOMPARE(saved.size(), signalled ? 1 : 0);
    if (signalled)
        QCOMPARE(saved.first().first().toStringList(), after);
}

void tst_SearchModel::noResults()
{
    QSignalSpy shown(m_model, &SearchModel::showNoResultsChanged);
    m_model->initialSearchKeywords(QStringLiteral("no such words"));
    // The view must not show while the outcome is still unknown.
    QVERIFY(!m_model->showNoResults());
    QVERIFY(settle(*m_model));
    QVERIFY(m_model->showNoResults());
    m_model->initialSearchKeywords(QStringLiteral("budget"));
    QVERIFY(settle(*m_model));
    QVERIFY(!m_model->showNoResults());
    QVERIFY(m_model->rowCount() > 0);
}

void tst_SearchModel::expiredMessageLeaves()
{
    // A starred text shows both as a message and in the starred listing.
    m_model->setStarSearchMode(true);
    m_model->initialSearchKeywords(QStringLiteral("the"));
    QVERIFY(settle(*m_model));
    const QStringList shown = messageIds(*m_model, SearchModel::Messages);
    QVERIFY(!shown.isEmpty());
    const int before = m_model->rowCount();
    // The message stays in the store: the signal alone must take its row out, and before emit
    // returns, since the count is checked with no event loop in between.
    emit ZemvoCore::ZemvoDispatch::instance()->signalMessageExpired(shown.first());
    QCOMPARE(m_model->rowCount(), before - 1);
    QVERIFY(!messageIds(*m_model, SearchModel::Messages).contains(shown.first()));
}

// The row's text reaches a rich-text label: what it holds is escaped, and
// only the matches are marked.
void tst_SearchModel::bodyIsEscapedWithMatchesInBold()
{
    ZemvoCore::ZemvoConvo *convo = m_store.convos.first();
    QVERIFY(ConvoTest::exec(QStringLiteral("INSERT INTO Zemvo_Message (msgID, vGroupID, class, timestamp, type, convo, "
                                           "isRead, bodyText, senderUserID) VALUES (?, ?, 1, ?, '1000', ?, 1, ?, ?)"),
                            {QStringLiteral("html-1"), convo->vGroupID, 1900000000, convo->id(),
                             QStringLiteral("<img src=x> & Zorblat <b>zorblat</b>"), m_store.selfHash}));
    m_model->initialSearchKeywords(QStringLiteral("zorblat"));
    QVERIFY(settle(*m_model));
    QCOMPARE(m_model->rowCount(), 1);
    // Both matches are found whatever their case and keep their own spelling. The bold tags stored
    // in the message come out as escaped text, so the only real tags left are those put around the
    // matches.
    QCOMPARE(m_model->bodyHtml(0), QStringLiteral("&lt;img src=x&gt; &amp; <b>Zorblat</b> &lt;b&gt;<b>zorblat</b>&lt;/b&gt;"));
    QVERIFY(ConvoTest::exec(QStringLiteral("DELETE FROM Zemvo_Message WHERE msgID = 'html-1'")));
}

// A QCoreApplication without a GUI is enough, as the tests need only an event loop for the spies
// to wait in.
QTEST_GUILESS_MAIN(tst_SearchModel)
#include "tst_SearchModel.moc"
