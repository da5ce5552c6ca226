// The message search worker over a real SQLCipher store of 10,000
// messages in 50 conversations: every kind of search finds what plain SQL
// of another form finds, LIKE wildcards and quotes in the text match only
// themselves, rows stream as they are read, a stop ends a batch after its
// current row, and the rows carry the labels and excerpts the panel shows.
#include "SearchTestSupport.h"
#include "SearchTimeTexts.h"
#include "ZemvoSearchThread.h"

#include "EmojiFormatter.h"
#include "EnvironmentMgr.h"
#include "MarkupScanner.h"

#include <QtTest>

#include <ctime>

using SearchTest::Streamed;

// QTest::addColumn and QFETCH carry their values through QMetaType, so a SearchKind column in a
// data table does not compile without this declaration.
Q_DECLARE_METATYPE(SearchKind)

class tst_ZemvoSearch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared, with this one before the
    // first test. A slot whose name ends in _data is not a test itself: it fills the table whose
    // rows the slot of the same name then runs through, once per row.
    void initTestCase();
    void cleanupTestCase();

    void searchesMatchPlainSql_data();
    void searchesMatchPlainSql();
    void recentConversationsNewestWrittenFirst();
    void wildcardsAndQuotesFindOnlyThemselves_data();
    void wildcardsAndQuotesFindOnlyThemselves();
    void rowsStreamBeforeTheQueryEnds();
    void stopEndsTheBatchAfterItsCurrentRow();
    void fileRowLabels();
    void longBodiesAreCutAroundTheMatch();
    void shortPlainBodiesEqualTheFullParse_data();
    void shortPlainBodiesEqualTheFullParse();
    void zoneTimesEqualLocalTimes_data();
    void zoneTimesEqualLocalTimes();

private:
    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    // One store and one service serve all the tests. A test that adds rows has to delete them
    // again, since others compare whole result lists or count the table.
    SearchFixture::Store m_store;
    ZemvoSearchService *m_service = nullptr;
};

// The environment exists before the store because open takes it, and the service comes last
// because its searches read the store. Only debug and info output of the store's log category is
// turned off, so its warnings still show up in the test log.
void tst_ZemvoSearch::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("zemvo.store.debug=false\nzemvo.store.info=false"));
    QVERIFY(m_dir.isValid());
    m_environment = new EnvironmentMgr(ZemvoEditionEnterprise, true);
    QVERIFY(m_store.open(m_dir.path(), m_environment));
    m_service = new ZemvoSearchService;
}

// Takes things down in the reverse order of initTestCase: the service that reads the store goes
// first, then the store, then the environment it was opened with.
void tst_ZemvoSearch::cleanupTestCase()
{
    delete m_service;
    m_store.close();
    delete m_environment;
}

// A limit of -1 means no limit. The first pages read 6 rows from offset 0, that is rows 0 to 5,
// and the rest starts at offset 5, so row 5 belongs to both results and a shift by one between two
// pages would show.
void tst_ZemvoSearch::searchesMatchPlainSql_data()
{
    QTest::addColumn<SearchKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("offset");
    QTest::newRow("text, first page") << SearchKind::TextMessages << "budget" << 6 << 0;
    QTest::newRow("text, the rest") << SearchKind::TextMessages << "budget" << -1 << 5;
    QTest::newRow("text, lower case finds upper") << SearchKind::TextMessages << "report" << -1 << 0;
    // The two case rows go in opposite directions, so a search that folds only the typed text or
    // only the stored text fails one of them.
    QTest::newRow("text, upper case finds lower") << SearchKind::TextMessages << "LUNCH WITH" << -1 << 0;
    QTest::newRow("text, empty lists every text") << SearchKind::TextMessages << "" << -1 << 0;
    QTest::newRow("text, nothing") << SearchKind::TextMessages << "no such words" << -1 << 0;
    QTest::newRow("file names") << SearchKind::FileNames << ".png" << -1 << 0;
    QTest::newRow("file names, first page") << SearchKind::FileNames << "invoice" << 6 << 0;
    QTest::newRow("file names, the rest") << SearchKind::FileNames << "invoice" << -1 << 5;
    QTest::newRow("all starred") << SearchKind::AllStarred << "" << 5 << 0;
    QTest::newRow("all starred, no limit") << SearchKind::AllStarred << "" << -1 << 0;
    QTest::newRow("starred text") << SearchKind::StarredTextMessages << "the" << -1 << 0;
    QTest::newRow("starred text, the rest") << SearchKind::StarredTextMessages << "the" << -1 << 5;
    QTest::newRow("starred file names") << SearchKind::StarredFileNames << "" << -1 << 0;
    QTest::newRow("my file names") << SearchKind::MyFileNames << "" << 5 << 0;
    QTest::newRow("my file names, all wav") << SearchKind::MyFileNames << ".WAV" << -1 << 0;
}

// Runs one search through the service and the same question through SearchTest::reference, then
// compares order as well as content, since the ID lists must be equal element by element.
void tst_ZemvoSearch::searchesMatchPlainSql()
{
    QFETCH(SearchKind, kind);
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(int, offset);
    const Streamed got = SearchTest::run(*m_service, SearchAction{true, text, kind, limit, offset});
    QVERIFY(got.completed);
    const QList<SearchTest::Reference> want = SearchTest::reference(kind, text, limit, offset, m_store.selfHash);
    // QCOMPARE returns from the test when the lists differ, so the loop below can pair got.items
    // and want by index without checking the length again.
    QCOMPARE(SearchTest::msgIDs(got), SearchTest::ids(want));
    for (int i = 0; i < want.size(); ++i) {
        const SearchItem &item = got.items.at(i);
        QCOMPARE(item.vGroupID, want.at(i).vGroupID);
        QCOMPARE(item.starred, want.at(i).starred);
        // Only AllStarred puts its rows in the Starred section. The narrower starred kinds keep
        // the section of what they found: a row of StarredFileNames is expected under Files, with
        // its starred flag checked separately above.
        const int section = kind == SearchKind::AllStarred ? SearchItem::Starred
                            : want.at(i).isFile            ? SearchItem::Files
                                                           : SearchItem::Messages;
        QCOMPARE(item.section, section);
    }
}

void tst_ZemvoSearch::recentConversationsNewestWrittenFirst()
{
    // The limited and the unlimited query are both run, because a limit applied before the sorting
    // would still return five conversations, but not the five newest.
    for (int limit : {5, -1}) {
        const Streamed got =
            SearchTest::run(*m_service, SearchAction{true, QString(), SearchKind::RecentConversations, limit, 0});
        QVERIFY(got.completed);
        QCOMPARE(SearchTest::vGroupIDs(got), SearchTest::referenceRecentConversations(m_store.selfHash, limit));
        for (const SearchItem &item : got.items)
            QCOMPARE(item.section, int(SearchItem::RoomsConversations));
    }
}

// Each text holds something LIKE or SQL treats specially. Taken as a raw pattern, "%" would match
// every message and "snake_case" would also match "snakeXcase"; pasted into the statement, a
// single quote would end the literal early.
void tst_ZemvoSearch::wildcardsAndQuotesFindOnlyThemselves_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("percent") << "%";
    QTest::newRow("underscore") << "_";
    QTest::newRow("percent in a word") << "100%";
    QTest::newRow("underscore in a word") << "snake_case";
    QTest::newRow("quote") << "'";
    QTest::newRow("quoted name") << "O'Brien's";
    QTest::newRow("all three") << "50%_off'";
    // The backslash is searched for too, because a character used for escaping has to be escaped
    // itself before it can match.
    QTest::newRow("escape character") << "\\";
    QTest::newRow("statement") << "'; DROP TABLE Zemvo_Message; --";
}

void tst_ZemvoSearch::wildcardsAndQuotesFindOnlyThemselves()
{
    QFETCH(QString, text);
    const Streamed got = SearchTest::run(*m_service, SearchAction{true, text, SearchKind::TextMessages, -1, 0});
    QVERIFY(got.completed);
    QCOMPARE(SearchTest::msgIDs(got), SearchTest::ids(SearchTest::reference(SearchKind::TextMessages, text, -1, 0,
                                                                              m_store.selfHash)));
    // This check does not lean on the reference query: whatever was found must really contain the
    // typed text in the body the panel shows. Case is ignored, as LIKE ignores it for ASCII
    // letters.
    for (const SearchItem &item : got.items)
        QVERIFY2(DString::toString(item.body, 1).contains(text, Qt::CaseInsensitive), qPrintable(item.msgID));
    // The file names hold "_" in every name: only the escaped pattern tells.
    const Streamed files = SearchTest::run(*m_service, SearchAction{true, text, SearchKind::FileNames, -1, 0});
    QCOMPARE(SearchTest::msgIDs(files),
             SearchTest::ids(SearchTest::reference(SearchKind::FileNames, text, -1, 0, m_store.selfHash)));
    // The table must still exist and hold exactly the fixture's messages, which shows that no
    // searched text, the DROP TABLE one included, ran as a statement.
    QCOMPARE(ConvoTest::scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Message")), qint64(SearchFixture::messageCount));
}

// An empty text lists every text message, which gives a result long enough to tell streaming from
// collecting.
void tst_ZemvoSearch::rowsStreamBeforeTheQueryEnds()
{
    const Streamed got = SearchTest::run(*m_service, SearchAction{true, QString(), SearchKind::TextMessages, -1, 0});
    QVERIFY(got.completed);
    QVERIFY(got.items.size() > 1000);
    // No row knows the total: the query is read row by row, never stepped
    // to its end first; the last row says that it is the last.
    for (int i = 0; i < got.items.size(); ++i) {
        // Rows are numbered from 1. With three rows the pairs of current and maximum row would be
        // 1 and 0, 2 and 0, then 3 and 3: the maximum stays 0 until the last row, where it equals
        // the row's own number.
        QCOMPARE(got.currentRows.at(i), i + 1);
        QCOMPARE(got.maxRows.at(i), i + 1 == got.items.size() ? i + 1 : 0);
    }
}

// Forces the moment of the stop instead of hoping for it. The worker announces its start, then
// blocks on the database mutex held here; the second startSearch asks for the stop while it is
// blocked; releasing the mutex lets it read one row and notice the request.
void tst_ZemvoSearch::stopEndsTheBatchAfterItsCurrentRow()
{
    // The spies are attached before the search starts, since a spy records only what is emitted
    // after its construction.
    QSignalSpy starting(m_service, &ZemvoSearchService::signalSearchStarting);
    QSignalSpy results(m_service, &ZemvoSearchService::signalSearchResult);
    QSignalSpy complete(m_service, &ZemvoSearchService::signalSearchComplete);
    QSignalSpy stopped(m_service, &ZemvoSearchService::signalSearchStopCompleted);
    {
        // Holding the store keeps the worker at the start of its first query.
        QMutexLocker hold(&ZemvoDBAdapter::databaseMutex());
        m_service->startSearch(QStringLiteral("the"), false, 1);
        // The queued action lists every text message without a limit, so the batch has many rows
        // left to give when the stop takes effect.
        m_service->queueActions({SearchAction{true, QString(), SearchKind::TextMessages, -1, 0}});
        // Waiting runs the event loop while the mutex stays locked. That works because the start
        // is announced before the worker needs the store.
        QVERIFY(starting.wait(30000));
        // A new search while the batch runs only asks it to stop.
        m_service->startSearch(QStringLiteral("budget"), false, 0);
    }
    // This wait has to stand outside the block: with the mutex still held the worker could not
    // reach the row after which it stops.
    QVERIFY(stopped.wait(30000));
    // One row came out although thousands matched. A stopped batch reports its stop and no
    // completion, and the single start signal shows that the second startSearch began no batch of
    // its own.
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().at(2).toInt(), 1);
    QCOMPARE(complete.size(), 0);
    QCOMPARE(starting.size(), 1);
    // Nothing of the new text was queued: the next search runs by itself.
    const Streamed next = SearchTest::run(*m_service, SearchAction{true, QStringLiteral("budget"),
                                                                   SearchKind::TextMessages, 6, 0});
    QVERIFY(next.completed);
    QCOMPARE(next.items.size(), 6);
    // Still one: the search that followed ran to its end and was not hit by a leftover stop
    // request.
    QCOMPARE(stopped.size(), 1);
}

// Writes five file messages straight into the table, finds them by their common name prefix and
// checks the type, label and preview values each row gets from its stored body.
void tst_ZemvoSearch::fileRowLabels()
{
    ZemvoCore::ZemvoConvo *convo = m_store.convos.first();
    const QString self = m_store.selfHash;
    // The length of the ID sets the time, so each row is one second newer than the one before:
    // "label-a" has 7 characters and gets 1600000007, "label-eeeee" has 11 and gets 1600000011.
    // The result is expected newest first, so the last row added comes back at index 0.
    const auto add = [&](const QString &id, const QString &name, const QByteArray &body) {
        return ConvoTest::exec(QStringLiteral("INSERT INTO Zemvo_Message (msgID, vGroupID, class, timestamp, type, "
                                              "convo, isRead, bodyData, senderUserID, msgFileName) "
                                              "VALUES (?, ?, 1, ?, '6000', ?, 1, ?, ?, ?)"),
                               {id, convo->vGroupID, 1600000000 + id.size(), convo->id(), body, self, name});
    };
    // Builds the serialized body of a sound file whose length is given in milliseconds: 65000 is
    // 65 seconds and must read as 1:05, and 600000 must read as 10:00.
    const auto audio = [](const QString &name, quint32 ms) {
        ZemvoCore::FileInfo entry;
        entry.name = name;
        entry.metadata.mimeType = QStringLiteral("audio/wav");
        MessageBody body;
        writeFileMessageMetadata(entry, body.mutable_file());
        body.mutable_file()->mutable_audiometadata()->set_duration(ms);
        return QByteArray::fromStdString(body.SerializeAsString());
    };
    QVERIFY(add(QStringLiteral("label-a"), QStringLiteral("zlabel-a.wav"), audio(QStringLiteral("zlabel-a.wav"), 65000)));
    QVERIFY(add(QStringLiteral("label-bb"), QStringLiteral("zlabel-b.wav"), audio(QStringLiteral("zlabel-b.wav"), 600000)));
    ZemvoCore::FileInfo picture;
    picture.name = QStringLiteral("zlabel-c.png");
    picture.metadata.mimeType = QStringLiteral("image/png");
    MessageBody pictureBody;
    writeFileMessageMetadata(picture, pictureBody.mutable_file());
    // Calling the mutable accessor alone makes the image part present in the message while its
    // width and height stay unset, which is the case of a picture of unknown size.
    pictureBody.mutable_file()->mutable_imagemetadata();
    QVERIFY(add(QStringLiteral("label-ccc"), picture.name, QByteArray::fromStdString(pictureBody.SerializeAsString())));
    // These bytes are no serialized message. The row is still found, because the search looks at
    // the msgFileName column.
    QVERIFY(add(QStringLiteral("label-dddd"), QStringLiteral("zlabel-d.bin"), QByteArray("not a message body")));
    // A stored photo with its size shows as the message list shows it.
    ZemvoCore::FileInfo photo;
    photo.name = QStringLiteral("zlabel-e.jpg");
    photo.metadata.mimeType = QStringLiteral("image/jpeg");
    photo.metadata.hasImageData = true;
    photo.metadata.imageWidth = 400;
    photo.metadata.imageHeight = 200;
    photo.metadata.cloudLocations = {{QStringLiteral("0A1B2C3D-PHOTO"), QStringLiteral("files.example.org"),
                                      QByteArray::fromHex("a0b1"), 1}};
    MessageBody photoBody;
    writeFileMessageMetadata(photo, photoBody.mutable_file());
    QVERIFY(add(QStringLiteral("label-eeeee"), photo.name, QByteArray::fromStdString(photoBody.SerializeAsString())));

    const Streamed got =
        SearchTest::run(*m_service, SearchAction{true, QStringLiteral("zlabel-"), SearchKind::FileNames, -1, 0});
    QCOMPARE(SearchTest::msgIDs(got), (QStringList{"label-eeeee", "label-dddd", "label-ccc", "label-bb", "label-a"}));
    const auto text = [&](int i) { return DString::toString(got.items.at(i).body, 1); };
    const FileDisplayRecord &shown = got.items.at(0).fileInfo;
    QCOMPARE(got.items.at(0).fileType, int(SearchItem::Image));
    QCOMPARE(text(0), QStringLiteral("JPG - zlabel-e.jpg"));
    QCOMPARE(shown.previewImg, QStringLiteral("0A1B2C3D-PHOTO"));
    QCOMPARE(shown.filePreviewKey, QStringLiteral("a0b1"));
    // The picture keeps its proportions: 400 by 200 divided by 8 gives 50 by 25, so the width of
    // 50 is the side that limits it.
    QCOMPARE(QSize(shown.previewImgWidth, shown.previewImgHeight), QSize(50, 25));
    QCOMPARE(got.items.at(1).fileType, int(SearchItem::NoFile));
    // Extension and name are both empty around the dash although the column holds zlabel-d.bin, so
    // the label comes from the body and not from the column.
    QCOMPARE(text(1), QStringLiteral(" - "));
    // An image without its size is shown as a file, in the box's size.
    QCOMPARE(got.items.at(2).fileType, int(SearchItem::File));
    QCOMPARE(text(2), QStringLiteral("PNG - zlabel-c.png"));
    QCOMPARE(got.items.at(2).fileInfo.origImgHeight, 80);
    QCOMPARE(got.items.at(2).fileInfo.origImgWidth, 50);
    QCOMPARE(got.items.at(3).fileType, int(SearchItem::VoiceMemo));
    QCOMPARE(text(3), QStringLiteral("Voice Memo - 10:00"));
    QCOMPARE(text(4), QStringLiteral("Voice Memo - 1:05"));
    // Removes the five rows again so that the tests after this one see only the fixture's
    // messages.
    QVERIFY(ConvoTest::exec(QStringLiteral("DELETE FROM Zemvo_Message WHERE msgID LIKE 'label-%'")));
}

void tst_ZemvoSearch::longBodiesAreCutAroundTheMatch()
{
    const Streamed got =
        SearchTest::run(*m_service, SearchAction{true, QStringLiteral("needle"), SearchKind::TextMessages, -1, 0});
    // Without this check the loop would pass on an empty result and prove nothing.
    QVERIFY(!got.items.isEmpty());
    for (const SearchItem &item : got.items) {
        // 150 characters between two ellipses (runs of plain text are one part each).
        const QString shown = DString::toString(item.body, 1);
        QCOMPARE(shown.size(), 150 + 2 * 3);
        QVERIFY2(shown.startsWith(QLatin1String("...")) && shown.endsWith(QLatin1String("...")), qPrintable(shown));
        // The blanks on both sides show that the word stands inside the excerpt with its
        // surroundings and was not cut at an edge.
        QVERIFY(shown.contains(QLatin1String(" needle ")));
    }
}

// The second column says whether plainBody may take its shortcut for the text. The length limit is
// inclusive: 150 characters still pass and 151 do not.
void tst_ZemvoSearch::shortPlainBodiesEqualTheFullParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shortcut");
    QTest::newRow("words") << QStringLiteral("budget meeting on Friday, 10:30!") << true;
    // Signs that mean something in HTML are ordinary text here: the tags and the entity must come
    // out as they were typed.
    QTest::newRow("digits and signs") << QStringLiteral("#1 of 3 = 100% (ok) <b>&amp;</b>") << true;
    QTest::newRow("150 characters") << QString(150, QLatin1Char('a')) << true;
    QTest::newRow("151 characters") << QString(151, QLatin1Char('a')) << false;
    QTest::newRow("bold") << QStringLiteral("a *bold* word") << false;
    QTest::newRow("italic") << QStringLiteral("a _slanted_ word") << false;
    QTest::newRow("strike") << QStringLiteral("a ~gone~ word") << false;
    QTest::newRow("code") << QStringLiteral("a `code` word") << false;
    QTest::newRow("carriage return") << QStringLiteral("two\r\nlines") << false;
    // The hexadecimal escape ends after 06 only because "h" is not a hexadecimal digit; a word
    // starting with a letter from a to f would become part of it.
    QTest::newRow("leading U+0006") << QStringLiteral("\x06hidden start") << false;
    QTest::newRow("emoji") << QStringLiteral("thanks \U0001F600") << false;
    // The visible base is a plain digit, so a test of the first characters alone would miss that
    // the two code points after it turn it into an emoji.
    QTest::newRow("keycap") << QStringLiteral("press 1\uFE0F\u20E3") << false;
    QTest::newRow("line separator") << QStringLiteral("one\u2028two") << false;
    // No emoji and no markup, yet the shortcut is refused: a single character outside ASCII is
    // enough to send a text through the full parse.
    QTest::newRow("accent") << QStringLiteral("caf\u00E9") << false;
    QTest::newRow("empty") << QString() << false;
}

// The shortcut of the worker gives exactly what the full parse, markup scan
// and merge give, and is taken only where it may be.
void tst_ZemvoSearch::shortPlainBodiesEqualTheFullParse()
{
    QFETCH(QString, text);
    QFETCH(bool, shortcut);
    const EmojiFormatter formatter;
    // These three steps are the yardstick. The merge comes last because parsing and markup
    // scanning can leave neighbouring pieces of plain text, which would differ from a body built
    // in one piece.
    DString full = formatter.createDString(text);
    scanMarkup(full);
    DString::mergeTextParts(full);
    DString quick;
    // The return value tells whether the shortcut was taken. When it is false, quick must have
    // stayed empty, so a refused text leaves nothing half built behind.
    QCOMPARE(ZemvoSearchThread::plainBody(text, &quick), shortcut);
    if (shortcut)
        QCOMPARE(quick, full);
    else
        QVERIFY(quick.isEmpty());
}

void tst_ZemvoSearch::zoneTimesEqualLocalTimes_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
    QTest::newRow("New York") << QByteArray("America/New_York");
    // Moves by half an hour, at half past a UTC hour.
    QTest::newRow("Lord Howe") << QByteArray("Australia/Lord_Howe");
    // Keeps one offset of five and a half hours all year, which covers an offset that is not a
    // whole number of hours without any change of clocks.
    QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata");
}

// Rows built with the zone looked up once and each day and minute
// formatted once show the times a local conversion of each row shows, on
// both sides of the zones' changes.
void tst_ZemvoSearch::zoneTimesEqualLocalTimes()
{
    QFETCH(QByteArray, tz);
    // qgetenv gives a null array for a variable that is not set, which the end of the test uses to
    // tell unset from empty.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", tz);
    // The C library keeps its own idea of the zone and rereads TZ here.
    tzset();
    // If the zone had not switched, both ways of building a row would use the old one and agree
    // without testing the zone named in the table.
    QCOMPARE(QTimeZone::systemTimeZone().id(), tz);
    // One object serves the whole loop, so texts kept from earlier rows are reused for later ones,
    // and a stale one would show up as a difference.
    SearchTimeTexts times;
    // Every 20 minutes through 2024, which holds each zone's changes.
    const qint64 start = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    int compared = 0;
    // 2024 is a leap year, so 366 days of 72 steps each make 26352 comparisons. Steps fall at 0,
    // 20 and 40 minutes past, so a change at half past an hour lies between two of them.
    for (qint64 t = start; t < start + 366 * 86400; t += 1200, ++compared) {
        const SearchItem local(QString(), QString(), QString(), t, QString(), false, SearchItem::Messages);
        const SearchItem zoned(QString(), QString(), QString(), t, QString(), false, SearchItem::Messages, &times);
        // Compared by hand so that a failure names the timestamp and both pairs of texts.
        if (local.dateText != zoned.dateText || local.timeText != zoned.timeText)
            QFAIL(qPrintable(QStringLiteral("%1: %2 %3 against %4 %5").arg(t).arg(local.dateText, local.timeText,
                                                                             zoned.dateText, zoned.timeText)));
    }
    QVERIFY(compared > 20000);
    // The zone belongs to the whole process, so the old value is put back, or the variable removed
    // if there was none, before the next row or test runs.
    before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before);
    tzset();
}

// Creates a QCoreApplication only: the signal waits need an event loop, but no display is
// required.
QTEST_GUILESS_MAIN(tst_ZemvoSearch)
#include "tst_ZemvoSearch.moc"
