// The conversation list over a real SQLCipher store: titles and preview
// lines of conversation items, the debounced local mark-read and what the
// store keeps of it, the search filter of the sorted view, and the rooms
// and one-to-one sections as they fill, collapse and expand, each under
// QAbstractItemModelTester.
#include "ConvoListTestSupport.h"
#include "ModelTestSupport.h"

#include "ActiveConvoController.h"

#include "ConvoModel.h"
#include "ConvoModelMgr.h"
#include "ConvoSecureRoomStates.h"
#include "DString.h"
#include "MessageItem.h"
#include "MessageModel.h"
#include "SortedFilteredConvoModel.h"

#include "ZemvoOutbox.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoSyncMsgEvent.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace ZemvoCore;
using ConvoListTest::Activator;

namespace {

// Test times are offsets from this one number, so ordering and expected values do not depend on
// the clock. Rows and messages take it in seconds, while the last-read times of conversations are
// compared in microseconds, hence the factor further down: base + 3 seconds is expected back as
// 1700000003000000.
constexpr qint64 base = 1700000000;

// value() yields a default-built DString when the variant holds none, so an item without a preview
// needs no branch here.
QString previewText(const ConvoItem &item)
{
    return DString::toString(item.previewMsg.value<DString>(), 0);
}

// The titles of the model's rows, top to bottom (section rows by type).
QStringList rowTitles(const QAbstractItemModel &model)
{
    // Taking the abstract model lets the same helper read both the source model and the sorted
    // view, which answers the same ConvoModel roles.
    QStringList titles;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex at = model.index(i, 0);
        const QString title = model.data(at, ConvoModel::ConvoNameRole).toString();
        const int type = model.data(at, ConvoModel::HeadingTypeRole).toInt();
        // A row without a vgroup ID counts as a section row and is written as its type, so type 18
        // becomes "#18". The expected lists can then check headings and footers in place, between
        // the conversations they enclose.
        titles << (model.data(at, ConvoModel::VGroupIDRole).toString().isEmpty()
                       ? QStringLiteral("#%1").arg(type)
                       : title);
    }
    return titles;
}

// A room-state event as a committed create message leaves it.
ZemvoGroupControlSyncMgr::Event createEvent(const QString &vGroupID)
{
    auto event = std::make_shared<SyncMsgEvent>();
    event->vGroupID = vGroupID;
    // The padding applies to the literal alone, since the member call binds before the plus:
    // "-create-" grows from 8 to 40 characters and the vgroup ID goes in front. "S-w-room"
    // therefore gives an ID of 48 characters, and two rooms never share one.
    event->msgID = vGroupID + QStringLiteral("-create-").leftJustified(40, QLatin1Char('0'));
    // Key and sender hashes are constant filler of 32 characters. Events for two rooms differ only
    // in their vgroup ID and the message ID made from it.
    event->msgKey = QByteArray(32, 'k');
    event->senderUserIDHash = QString(32, QLatin1Char('a'));
    event->senderAppIDHash = QString(32, QLatin1Char('b'));
    event->msgType = 4001;
    event->ctlMsgType = 1;
    event->timestamp = int(base);
    event->idStateKey = "state";
    return event;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls cleanup() after each
// test, and after each data row of a test. One store stays open for the whole run, and the tests
// keep apart by using vgroup IDs of their own. A new test should pick an unused prefix and, if it
// reopens the store, call refreshUsers() before it touches a user again.
class tst_ConvoModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void titles();
    void previewLines_data();
    void previewLines();
    void callDuration_data();
    void callDuration();
    void bookmarkGoesToFirstUnread();
    void readFlagsOfTheNewestRun();
    void roomsWaitForTheirState();
    void queryFilter_data();
    void queryFilter();
    void searchShowsCollapsedRowsWithoutHeadings();
    void roomsSectionFillsAndExpands();
    void collapsedSectionKeepsTheCurrentConvo();
    void unreadSectionSparesTheConvoOnScreen();
    void managerForwardsAndIgnoresRepeats();
    void openConversationMarksWhatIsSeen_data();
    void openConversationMarksWhatIsSeen();
    void draftsFollowTheirConversation();
    void activationFromQmlAndBeforeItsRow();
    void openingPagesInItsStoredMessages();
    void previewsAfterARestart();
    void markReadAfterQuietPeriod(); // opens the store again: last

private:
    // Reopens the store on the way, so a conversation fetched before the call has to be looked up
    // again after it. Null means that storing or reading back failed; callers check for it before
    // they go on.
    ZemvoConvo *withMessages(const QString &vGroupID, int count, bool read);
    void attach(ConvoModel &model);
    void refreshUsers();

    ConvoListTest::Store m_store;
    // Borrowed from the user lookup and not deleted here. They are valid until the store is
    // reopened, after which refreshUsers() points them at the users read back.
    ZemvoUser *m_bob = nullptr; // a bot
    ZemvoUser *m_carl = nullptr;
    ZemvoUser *m_dana = nullptr;
};

void tst_ConvoModel::initTestCase()
{
    // A failed check here makes Qt Test skip the test functions, so they may take an open store
    // for granted. The users have to exist before refreshUsers(), which writes through the
    // pointers it looks up.
    QVERIFY(m_store.open(QStringLiteral("ann")));
    QVERIFY(ConvoTest::user(QStringLiteral("bob")) && ConvoTest::user(QStringLiteral("carl"))
            && ConvoTest::user(QStringLiteral("dana")));
    refreshUsers();
}

// Every test starts from an empty conversation list.
void tst_ConvoModel::cleanup()
{
    // Items go before the conversations they show. Deletions posted with deleteLater() would
    // otherwise wait for an event loop, so they are dispatched by hand in between; releasing the
    // conversations first could leave an item pointing at one that is gone.
    ConvoModel::deleteAllConvoItems();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZemvoConvo::releaseAllConvos();
}

void tst_ConvoModel::cleanupTestCase()
{
    m_store.close();
}

// The list is the process-wide instance. Conversations made before this call can be found in the
// model right after it, and ones made later arrive through the list's change signals, so tests
// choose the path they exercise by where they put this call.
void tst_ConvoModel::attach(ConvoModel &model)
{
    model.attachConvoList(&ZemvoConvoList::instance());
}

// After the store was opened again: the users as read back, with what the
// tests set in memory.
void tst_ConvoModel::refreshUsers()
{
    m_bob = getUserWithUserID(QStringLiteral("bob"));
    m_carl = getUserWithUserID(QStringLiteral("carl"));
    m_dana = getUserWithUserID(QStringLiteral("dana"));
    // The bot flag decides between the two one-to-one section types checked in titles(). Carl's
    // first name is what the expected previews start with ("Carl: hi there") and what the search
    // for "ca" finds.
    m_bob->isBot = true;
    m_carl->firstName = QStringLiteral("Carl");
    m_carl->lastName = QStringLiteral("Smith");
}

// A one-to-one conversation with carl holding `count` stored inbound text
// messages (seconds base+1 ..), cached into its message list.
ZemvoConvo *tst_ConvoModel::withMessages(const QString &vGroupID, int count, bool read)
{
    // Needed for its id(), which the stored rows refer to. The pointer itself is replaced once the
    // store has been read back.
    ZemvoConvo *convo = ConvoListTest::oneToOne(vGroupID, m_carl);
    QList<ConvoTest::Row> rows;
    for (int i = 0; i < count; ++i) {
        ConvoTest::Row r = ConvoTest::row(vGroupID + QString::number(i), convo->id(), vGroupID, base + 1 + i);
        // Message i gets the vgroup ID plus its index as ID, and the second base + 1 + i. With
        // "marked" and a count of 3 that is marked0 at base + 1 up to marked2 at base + 3; in a
        // message model, which lists the newest first, marked2 is row 0.
        r.isRead = read;
        r.bodyData = ModelTest::textBody(QStringLiteral("hello %1").arg(i));
        r.senderUserID = m_carl->userIDHash;
        rows << r;
    }
    if (!ConvoTest::storeRows(rows))
        return nullptr;
    // Read back as at the next sign-in, so that the stored messages count.
    convo = m_store.reopened(vGroupID);
    // Comes before the null check, so the user pointers are fresh even when the conversation was
    // not found and the calling test gives up.
    refreshUsers();
    if (!convo)
        return nullptr;
    // The last row lies at base + 1 + (count - 1), which is base + count; the conversation keeps
    // that time in microseconds. For three messages this is the value markReadAfterQuietPeriod()
    // expects as the last-read time.
    convo->lastInboxTimestamp = (base + count) * 1000000;
    convo->unreadMessages = read ? 0 : count;
    ConvoListTest::setSortTime(convo, base + count);
    // Callers do not rely on the rows being there when this returns: they poll the message model's
    // row count with QTRY_COMPARE first.
    convo->prepareActivation(false);
    return convo;
}

// Covers the ways a title is found: the other member's display name, a room's own name, and the
// fixed texts for a conversation that has nobody else in it.
void tst_ConvoModel::titles()
{
    Activator activator;
    ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, m_store.settings.get());
    ZemvoConvo *dm = ConvoListTest::oneToOne(QStringLiteral("t-dm"), m_carl);
    ZemvoConvo *bot = ConvoListTest::oneToOne(QStringLiteral("t-bot"), m_bob);
    // The only member named is the signed-in user, so there is no other side to take a title from;
    // dmUser has to stay empty as well.
    ZemvoConvo *nobody = ConvoListTest::oneToOne(QStringLiteral("t-none"), getSelfUser());
    ZemvoConvo *left = ConvoListTest::group(QStringLiteral("t-left"), {});
    ZemvoConvo *named = ConvoListTest::room(QStringLiteral("t-room"), QStringLiteral("Budget"), {m_carl});
    attach(model);

    // QPointer turns null if the model deletes the item, so a lost item shows up as a failed check
    // and not as a read of freed memory.
    const QPointer<ConvoItem> dmItem = model.findByVGroupId(QStringLiteral("t-dm"));
    QVERIFY(dmItem);
    QCOMPARE(dmItem->title, m_carl->getDisplayName(true));
    QCOMPARE(dmItem->dmUser, QStringLiteral("carl"));
    QCOMPARE(dmItem->sectionType, int(ConvoItem::DMItem));
    const QPointer<ConvoItem> botItem = model.findByVGroupId(bot->vGroupID);
    QVERIFY(botItem->isBot);
    QCOMPARE(botItem->sectionType, int(ConvoItem::DMBotItem));
    const QPointer<ConvoItem> nobodyItem = model.findByVGroupId(nobody->vGroupID);
    QCOMPARE(nobodyItem->title, QStringLiteral("1-to-1 (no member)"));
    QVERIFY(nobodyItem->dmUser.isEmpty());
    QCOMPARE(model.findByVGroupId(left->vGroupID)->title, QStringLiteral("All Members have Left"));
    const QPointer<ConvoItem> roomItem = model.findByVGroupId(named->vGroupID);
    QCOMPARE(roomItem->title, QStringLiteral("Budget"));
    QCOMPARE(roomItem->sectionType, int(ConvoItem::RoomItem));
    // Only the prefix is compared, because the rest of the text varies with the creation date.
    QVERIFY(roomItem->creatorText.startsWith(QStringLiteral("Created on ")));
    QCOMPARE(model.get(0), QVariant(QVariantList{QStringLiteral("Rooms"), QString()})); // a heading
    // get() returns a pair of title and vgroup ID, and a heading has an empty ID. The row is
    // looked up by title because the sections above it decide its number.
    const int dmRow = rowTitles(model).indexOf(dmItem->title);
    QCOMPARE(model.get(dmRow).toList().value(1).toString(), dm->vGroupID);
}

// Each row sets up one newest message and, with olderRead, a read one before it; the text is what
// the conversation row must show. Without unlocking, the placeholder names no sender and wins even
// over an older read message. An unread burn-on-read message names the sender but keeps its text
// back, although unlocking is on.
void tst_ConvoModel::previewLines_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("bor");
    QTest::addColumn<bool>("autoUnlock");
    QTest::addColumn<bool>("olderRead");
    QTest::addColumn<QString>("text");
    QTest::newRow("read text") << 1000 << true << 0 << true << false << "Carl: hi there";
    // Unlocking reads it once seen: until then the last message read stays
    // the preview, and with nothing read yet the new message is.
    QTest::newRow("unread text, unlocking") << 1000 << false << 0 << true << false << "Carl: hi there";
    QTest::newRow("unread after a read one, unlocking") << 1000 << false << 0 << true << true << "Carl: seen before";
    QTest::newRow("unread burn-on-read") << 1000 << false << 30 << true << false << "Carl: Sent a message";
    QTest::newRow("unread, no unlocking") << 1000 << false << 0 << false << false << "You have a new message";
    QTest::newRow("unread after a read one, no unlocking")
        << 1000 << false << 0 << false << true << "You have a new message";
}

void tst_ConvoModel::previewLines()
{
    QFETCH(int, type);
    QFETCH(bool, read);
    QFETCH(int, bor);
    QFETCH(bool, autoUnlock);
    QFETCH(bool, olderRead);
    QFETCH(QString, text);
    // Set for each data row before the message arrives, so a row does not depend on what the
    // previous one left behind.
    m_store.settings->setAutoUnlockMessages(autoUnlock);
    Activator activator;
    ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, m_store.settings.get());
    // The data tag is part of the vgroup ID, which gives each row a fresh conversation.
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("preview ") + QTest::currentDataTag(), m_carl);
    // Attached while the conversation is still empty, so the preview has to come from the messages
    // inserted below and not from the first fill of the model.
    attach(model);
    if (olderRead) {
        // One minute older than the message under test, so it can be the preview only when the
        // newer one is held back.
        ZemvoInbox *seen = ModelTest::inbox(convo, m_carl, QStringLiteral("pv0"), int(base) - 60,
                                            ModelTest::textBody(QStringLiteral("seen before")), type);
        seen->isRead = true;
        convo->messages.insertItem(seen->msgID, seen);
    }
    ZemvoInbox *message = ModelTest::inbox(convo, m_carl, QStringLiteral("pv1"), int(base),
                                           ModelTest::textBody(QStringLiteral("hi there")), type);
    message->isRead = read;
    message->bor = bor;
    convo->messages.insertItem(message->msgID, message);
    // Lets updates posted by the inserts reach the item before its preview is read.
    QCoreApplication::processEvents();
    const QPointer<ConvoItem> item = model.findByVGroupId(convo->vGroupID);
    QVERIFY(item);
    QCOMPARE(previewText(*item), text);
    // The expected ID follows from the expected text, since "seen before" is the body of pv0
    // alone. Where a placeholder is shown, the item still has to refer to the new message, pv1.
    QCOMPARE(item->previewMsgId, text.contains(QLatin1String("seen before")) ? QStringLiteral("pv0")
                                                                             : QStringLiteral("pv1"));
    // The settings object is shared with the tests that follow, so unlocking is switched on again.
    m_store.settings->setAutoUnlockMessages(true);
}

// Parts that are zero are left out, but the hour and minute parts keep their trailing space inside
// the bold text: 3600 gives "1h " and 3725, which is 3600 + 2 * 60 + 5, gives "1h 2m 5s". Zero and
// negative lengths give no text at all, not even the label.
void tst_ConvoModel::callDuration_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("negative") << -5 << "";
    QTest::newRow("one hour") << 3600 << "Duration: <b>1h </b>";
    QTest::newRow("two minutes") << 120 << "Duration: <b>2m </b>";
    QTest::newRow("1h 2m 5s") << 3725 << "Duration: <b>1h 2m 5s</b>";
}

void tst_ConvoModel::callDuration()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    // No activator, settings or attached list is needed, as the text depends on the number of
    // seconds alone.
    ConvoModel model(nullptr, 0, nullptr, ConvoModel::UnreadModelType);
    QCOMPARE(model.generateDuration(seconds), text);
}

// After a sign-in a conversation whose messages were all read has only its
// newest one cached, for its preview; opening it pages in the stored ones
// below it.
void tst_ConvoModel::openingPagesInItsStoredMessages()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("p-carl"), m_carl);
    QList<ConvoTest::Row> rows;
    // Forty messages are more than the preview's row and one page together, so a stop after one
    // page can be told apart from loading everything.
    for (int i = 0; i < 40; ++i) {
        ConvoTest::Row r = ConvoTest::row(QStringLiteral("p%1").arg(i), convo->id(), convo->vGroupID, base + 1 + i);
        r.isRead = true;
        r.bodyData = ModelTest::textBody(QStringLiteral("read %1").arg(i));
        r.senderUserID = m_carl->userIDHash;
        rows << r;
    }
    QVERIFY(ConvoTest::storeRows(rows));
    convo = m_store.reopened(QStringLiteral("p-carl"));
    refreshUsers();
    QVERIFY(convo);
    // Checked before anything is opened: the rows counted below must come from the activation, not
    // from the sign-in.
    QCOMPARE(convo->messages.count(), 1);

    ActiveConvoController controller;
    QQmlEngine engine;
    ConvoModelMgr manager(m_store.settings.get());
    // The root context has to be known before setupModels(), which publishes the models there. The
    // controller gets the manager last, when the list is attached and the conversation can be
    // found by its ID.
    manager.setRootContext(engine.rootContext());
    manager.setupModels(&controller);
    manager.attachConvos(&ZemvoConvoList::instance());
    controller.setConvoModelMgr(&manager);
    QVERIFY(controller.activateConvo(QStringLiteral("p-carl")));
    MessageModel *shown = manager.findByVGroupId(QStringLiteral("p-carl"))->getMessageModel();
    // One row was there for the preview and one page joins it. Polled, because the page may arrive
    // after activateConvo() has returned.
    QTRY_COMPARE(shown->rowCount(), ZemvoConvo::pageSize + 1);
    int row = -1;
    QVERIFY(shown->findRowByMsgId(QStringLiteral("p39"), row));
    QCOMPARE(row, 0); // the newest first
    // Newest first, row r holds p(39 - r) as long as nothing is missing or doubled, so p14 belongs
    // in row 25, the last row of the page. A gap or a repeat at the seam between preview and page
    // would shift it.
    QVERIFY(shown->findRowByMsgId(QStringLiteral("p14"), row));
    QCOMPARE(row, ZemvoConvo::pageSize); // the page joins the preview's row without a gap
}

// Each rail row previews its newest message straight after a restart, from
// what the sign-in caches: the newest visible message of a read
// conversation, the unread ones of a conversation with news (and no more),
// nothing for one without messages.
void tst_ConvoModel::previewsAfterARestart()
{
    // One stored conversation and what a restart should make of it. The read messages come first,
    // then the unread ones, then the hidden one if there is any; cached is the number of messages
    // in memory after sign-in, before anything is opened.
    struct Case
    {
        QString vGroupID;
        int read, unread;
        bool hiddenNewest;
        bool twoNewest; // the last two share their time to the microsecond
        int cached;
        QString preview;
        bool longText = false; // the newest is 10,000 characters long
    };
    // In r-news the two unread messages, text 20 and text 21, are all that is cached; with no read
    // message in memory the newest unread one is the preview. In r-long the shown text is cut
    // after 40 times "word ", that is 200 characters, and the dots follow.
    const QList<Case> cases = {
        {QStringLiteral("r-read"), 30, 0, false, false, 1, QStringLiteral("Carl: text 29")},
        {QStringLiteral("r-hidden"), 5, 0, true, false, 1, QStringLiteral("Carl: text 4")},
        // Both, or a page below the one would never reach the other.
        {QStringLiteral("r-tie"), 5, 0, false, true, 2, QString()},
        {QStringLiteral("r-news"), 20, 2, false, false, 2, QStringLiteral("Carl: text 21")},
        {QStringLiteral("r-empty"), 0, 0, false, false, 0, QString()},
        // Only the start of a long text: the preview never lays out all of it.
        {QStringLiteral("r-long"), 2, 0, false, false, 1,
         QStringLiteral("Carl: ") + QStringLiteral("word ").repeated(40) + QStringLiteral("..."), true},
    };
    // Runs on across the conversations, so times never repeat by accident; the tied pair below is
    // the only one that shares a second.
    qint64 seconds = base;
    for (const Case &c : cases) {
        ZemvoConvo *convo = ConvoListTest::oneToOne(c.vGroupID, m_carl);
        QList<ConvoTest::Row> rows;
        for (int i = 0; i < c.read + c.unread + (c.hiddenNewest ? 1 : 0); ++i) {
            // For the last read message of r-tie the counter is not advanced, so it takes the time
            // of the one before. The two conversations ahead of it use up 30 + 6 seconds, which
            // puts text 3 at base + 40 and text 4 at base + 40 too.
            const bool tied = c.twoNewest && i == c.read - 1;
            ConvoTest::Row r = ConvoTest::row(c.vGroupID + QString::number(i), convo->id(), c.vGroupID,
                                              tied ? seconds : ++seconds);
            // Only the extra row at the end is hidden. It is stored as read so that it does not
            // turn the conversation into one with news: r-hidden has text 0 to text 4 visible and
            // text 5 hidden, and has to preview text 4.
            r.isHidden = i >= c.read + c.unread;
            r.isRead = i < c.read || r.isHidden;
            r.bodyData = ModelTest::textBody(c.longText ? QStringLiteral("word ").repeated(2000) + QStringLiteral("THE END")
                                                        : QStringLiteral("text %1").arg(i));
            r.senderUserID = m_carl->userIDHash;
            rows << r;
        }
        QVERIFY(ConvoTest::storeRows(rows));
    }
    // One reopen brings back the whole store; the other conversations are then looked up by ID in
    // the loop below.
    QVERIFY(m_store.reopened(cases.first().vGroupID));
    refreshUsers();

    Activator activator;
    ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, m_store.settings.get());
    attach(model);
    for (const Case &c : cases) {
        ZemvoConvo *convo = getConvoWithVGroupID(c.vGroupID);
        QVERIFY2(convo, qPrintable(c.vGroupID));
        QCOMPARE(convo->messages.count(), c.cached);
        const QPointer<ConvoItem> item = model.findByVGroupId(c.vGroupID);
        QVERIFY(item);
        // Messages with the same time have no defined order between them, so either text is right.
        // What counts is the check above that both are cached.
        if (c.twoNewest) {
            QVERIFY(previewText(*item) == QStringLiteral("Carl: text 3")
                    || previewText(*item) == QStringLiteral("Carl: text 4"));
            continue;
        }
        QCOMPARE(previewText(*item), c.preview);
        QModelIndex at;
        // The same preview is read once more through the model's role, as a view would read it.
        // The row has to be searched for, because section rows and sort order decide where the
        // conversation stands.
        for (int i = 0; i < model.rowCount() && !at.isValid(); ++i) {
            if (model.data(model.index(i, 0), ConvoModel::VGroupIDRole).toString() == c.vGroupID)
                at = model.index(i, 0);
        }
        QVERIFY(at.isValid());
        QCOMPARE(DString::toString(model.data(at, ConvoModel::PreviewMsgRole).value<DString>(), 0), c.preview);
    }
}

// Two visibility reports 300 ms apart mark the conversation read once, 500
// ms after the second, and the store keeps the new last-read time.
// QML opens a conversation by writing "convoActivator.vgroupID": its
// messages become "convoMessages" and the window hears the steps in order.
// One asked for before its row exists shows the landing page, then opens
// when the row is added.
void tst_ConvoModel::activationFromQmlAndBeforeItsRow()
{
    ConvoListTest::oneToOne(QStringLiteral("a-carl"), m_carl);
    ActiveConvoController controller;
    QQmlEngine engine;
    ConvoModelMgr manager(m_store.settings.get());
    manager.setRootContext(engine.rootContext());
    manager.setupModels(&controller);
    manager.attachConvos(&ZemvoConvoList::instance());
    controller.setConvoModelMgr(&manager);
    // The name has to match the one used in the QML snippet below, which opens a conversation by
    // writing to this property.
    engine.rootContext()->setContextProperty(QStringLiteral("convoActivator"), &controller);
    QStringList steps;
    // A generic lambda, since the signals have different types. Each one adds its name to the same
    // list, so the comparison checks the order and the number of signals and not merely that they
    // came.
    const auto record = [&](auto signal, const char *name) {
        connect(&controller, signal, &controller, [&steps, name] { steps << QLatin1String(name); });
    };
    record(&ActiveConvoController::landingChanged, "landing");
    record(&ActiveConvoController::currentConvoChanged, "current");
    record(&ActiveConvoController::draftReplyToMsgIdChanged, "reply");
    record(&ActiveConvoController::draftEditToMsgIdChanged, "edit");
    record(&ActiveConvoController::anyConvoActivated, "activated");
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15; QtObject { function open(id) { convoActivator.vgroupID = id } }", QUrl());
    std::unique_ptr<QObject> page(component.create());
    QVERIFY2(page, qPrintable(component.errorString()));
    const auto shownMessages = [&] {
        return engine.rootContext()->contextProperty(QStringLiteral("convoMessages")).value<QObject *>();
    };

    // Functions declared in QML take their arguments as QVariant, so the ID must be passed as one
    // for the call to be found.
    QVERIFY(QMetaObject::invokeMethod(page.get(), "open", Q_ARG(QVariant, QStringLiteral("a-carl"))));
    QCOMPARE(controller.vgroupID(), QStringLiteral("a-carl"));
    QVERIFY(!controller.displayLanding());
    // The landing page goes first and "activated" comes last, when the draft and the current
    // conversation are in place. A listener of the last signal can therefore read the finished
    // state.
    QCOMPARE(steps, (QStringList{"landing", "current", "reply", "edit", "activated"}));
    QCOMPARE(shownMessages(), manager.findByVGroupId(QStringLiteral("a-carl"))->getMessageModel());
    steps.clear();
    QVERIFY(QMetaObject::invokeMethod(page.get(), "open", Q_ARG(QVariant, QStringLiteral("a-carl"))));
    QCOMPARE(steps, (QStringList{"activated"})); // already open: nothing runs again

    // Without a row the call returns false and the open conversation is left: the ID becomes empty
    // instead of staying at a-carl, and the landing page covers the wait.
    QVERIFY(!controller.activateConvo(QStringLiteral("a-dana")));
    QVERIFY(controller.displayLanding());
    QCOMPARE(controller.vgroupID(), QString());
    // Creating the conversation adds its row through the attached list. The controller opens it by
    // itself, with no second call, hence the polling.
    ConvoListTest::oneToOne(QStringLiteral("a-dana"), m_dana);
    QTRY_COMPARE(controller.vgroupID(), QStringLiteral("a-dana"));
    QVERIFY(!controller.displayLanding());
    QCOMPARE(shownMessages(), manager.findByVGroupId(QStringLiteral("a-dana"))->getMessageModel());

    // Another activation in between drops the wait.
    QVERIFY(!controller.activateConvo(QStringLiteral("a-later")));
    QVERIFY(controller.activateConvo(QStringLiteral("a-carl")));
    ConvoListTest::oneToOne(QStringLiteral("a-later"), m_bob);
    // That nothing happens sends no signal to wait for, so the event loop runs for a moment in
    // which a wrong late activation could show.
    QTest::qWait(50);
    QCOMPARE(controller.vgroupID(), QStringLiteral("a-carl"));
    // The conversation list is process-wide and outlives this local manager, so the connection is
    // taken down here.
    manager.detachConvos();
}

// The reports come at about 0 and 300 ms. The check for "nothing yet" falls about 400 ms after the
// second one: past the delay counted from the first report, but short of it counted from the
// second. It fails if a new report does not restart the timer. The time limit after it is measured
// from the second report as well.
void tst_ConvoModel::markReadAfterQuietPeriod()
{
    ZemvoConvo *convo = withMessages(QStringLiteral("marked"), 3, false);
    QVERIFY(convo);
    Activator activator;
    ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, m_store.settings.get());
    attach(model);
    QPointer<ConvoItem> item = model.findByVGroupId(convo->vGroupID);
    QVERIFY(item);
    MessageModel *messages = item->getMessageModel();
    QTRY_COMPARE(messages->rowCount(), 3);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(item->sectionType, int(ConvoItem::UnreadItem));

    // Kept for comparison, so the test needs no assumption about the value a conversation starts
    // with.
    const qint64 lastReadBefore = convo->lastReadTimestamp;
    // Row 1 of three is the middle message, as the newest is row 0. Had only this report counted,
    // the last-read time would end at base + 2 and not at base + 3.
    messages->setData(messages->index(1), true, MessageModel::IsVisible); // the middle message
    QElapsedTimer clock;
    clock.start();
    messages->updateLastVisibleUnreadIndex(false, false);
    QTest::qWait(300);
    messages->setData(messages->index(0), true, MessageModel::IsVisible); // now the newest too
    messages->updateLastVisibleUnreadIndex(false, true);
    const qint64 second = clock.elapsed();
    QTest::qWait(400);
    QCOMPARE(convo->lastReadTimestamp, lastReadBefore); // still quiet: nothing marked
    QTRY_VERIFY(convo->lastReadTimestamp != lastReadBefore);
    QVERIFY(clock.elapsed() - second >= MessageBookMark::markReadDelayMs);
    const qint64 newest = (base + 3) * 1000000;
    QCOMPARE(convo->lastReadTimestamp, newest);
    QVERIFY(!item->bookmark.timerActive());

    // The model lets go of the list and the items are really deleted before the store is reopened,
    // because reopening replaces the conversations they refer to. The value compared at the end
    // can then only come from the store.
    model.detachConvoList();
    ConvoModel::deleteAllConvoItems();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZemvoConvo *again = m_store.reopened(QStringLiteral("marked"));
    refreshUsers();
    QVERIFY(again);
    QCOMPARE(again->lastReadTimestamp, newest);
}

// The messages are stored as read and the two newest are turned unread in memory, which leaves a
// clean border: booked1 at base + 2 is the last one read and booked2 at base + 3 the first unread.
void tst_ConvoModel::bookmarkGoesToFirstUnread()
{
    ZemvoConvo *convo = withMessages(QStringLiteral("booked"), 4, true);
    QVERIFY(convo);
    Activator activator;
    ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, m_store.settings.get());
    attach(model);
    QPointer<ConvoItem> item = model.findByVGroupId(convo->vGroupID);
    MessageModel *messages = item->getMessageModel();
    QTRY_COMPARE(messages->rowCount(), 4);
    // Rows newest first: booked3 .. booked0. The two newest arrive unread.
    for (int row : {0, 1})
        messages->findItemById(QStringLiteral("booked%1").arg(3 - row))->getMessage()->isRead = false;
    // The flags were changed on the messages themselves, behind the model's back, so it has to be
    // told to take them over.
    messages->messageReadStateRefresh();
    // Passed by reference and moved on by the search: it goes in as base + 2, the time of booked1,
    // and comes out as base + 3, the time of booked2, whose row 1 is returned beside it.
    qint64 lastRead = (base + 2) * 1000000; // booked1 was the last read
    int row = -1;
    QCOMPARE(messages->findNextUnread(lastRead, row)->msgId(), QStringLiteral("booked2"));
    QCOMPARE(row, 1);
    QCOMPARE(lastRead, (base + 3) * 1000000);
    qint64 unknown = 42; // no row has it: the oldest of the newest unread run
    QCOMPARE(messages->findNextUnread(unknown, row)->msgId(), QStringLiteral("booked2"));
    convo->unreadMessages = 2;
    // Takes the last-read time, not the time of the message to mark. The bookmark lands on the
    // first unread message after it and shows on that row alone.
    item->setUnreadBookmark((base + 2) * 1000000);
    QCOMPARE(item->bookmark.bookmarkMsgId, QStringLiteral("booked2"));
    QVERIFY(messages->data(messages->index(1), MessageModel::LastUnreadBookmark).toBool());
    QVERIFY(!messages->data(messages->index(0), MessageModel::LastUnreadBookmark).toBool());
}

// Rows 0 (unread), 1 (outbound), 2 (unread), 3 (read): unread rows not
// yet seen wait to be read, and the visible flags of the newest unread run
// go while the read row keeps its own.
void tst_ConvoModel::readFlagsOfTheNewestRun()
{
    ZemvoConvo *convo = withMessages(QStringLiteral("flags"), 4, true);
    QVERIFY(convo);
    Activator activator;
    ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, m_store.settings.get());
    attach(model);
    MessageModel *messages = model.findByVGroupId(convo->vGroupID)->getMessageModel();
    QTRY_COMPARE(messages->rowCount(), 4);
    // Counts inbound messages only, newest first, so its numbers are not model rows once "out" is
    // inserted: item(2) is flags1, which then stands in model row 3.
    auto item = [messages](int row) { return messages->findItemById(QStringLiteral("flags%1").arg(3 - row)); };
    // Dated base + 3, the same second as flags2 and one before flags3, so it splits the two
    // messages that are about to become unread. The run of unread messages has to reach across it.
    auto *outbound = new ZemvoOutbox(MsgState_Sent, int(base + 3), 5, 1000, QByteArray(), QStringLiteral("out"), 0, 0,
                                     getSelfUser()->userIDHash, QStringLiteral("app-hash"), 0);
    outbound->convo = convo;
    outbound->setBodyData(ModelTest::textBody(QStringLiteral("mine")), false, false);
    convo->messages.insertItem(QStringLiteral("out"), outbound);
    QCoreApplication::processEvents();
    QCOMPARE(messages->rowCount(), 5); // flags3, out, flags2, flags1, flags0
    for (int row : {0, 1})
        item(row)->getMessage()->isRead = false;
    messages->messageReadStateRefresh();
    QVERIFY(!item(0)->isRead() && !item(1)->isRead() && item(2)->isRead());

    int visibleRow = -1;
    QVERIFY(!messages->firstVisibleUnread(visibleRow));
    // Without a visible unread message the result is null and the row is -1, so a caller cannot
    // mistake it for row 0.
    QCOMPARE(visibleRow, -1);
    messages->markPendingReadRun(); // nothing seen yet: both wait
    QVERIFY(item(0)->pendingRead() && item(1)->pendingRead());
    // Two unread messages and one read one are made visible, so the reset below can show that it
    // clears the first two only.
    for (int row : {0, 1, 2})
        item(row)->setIsVisible(true);
    QCOMPARE(messages->firstVisibleUnread(visibleRow).data(), item(0).data());
    QCOMPARE(visibleRow, 0);
    messages->resetUnreadVisible();
    QVERIFY(!item(0)->isVisible() && !item(1)->isVisible());
    QVERIFY(item(2)->isVisible());
}

// Rooms and groups show once their own room state holds an event (or a
// recovery is pending) and tell so; rooms the room manager tombstoned never
// show. A room made here is announced once, when it is first listed.
void tst_ConvoModel::roomsWaitForTheirState()
{
    ZemvoSecureRoomMgr rooms;
    ConvoSecureRoomStates states(&rooms);
    Activator activator;
    ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, m_store.settings.get());
    // Set before the list is attached, since the attach already decides which rooms are shown.
    model.setRoomStates(&states);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy announced(&model, &ConvoModel::newLocalConvoAdded);
    ZemvoConvo *waiting = ConvoListTest::room(QStringLiteral("S-w-room"), QStringLiteral("Waiting"), {m_carl});
    waiting->roomJustCreated = true;
    ZemvoConvo *recovering = ConvoListTest::group(QStringLiteral("G-w-group"), {m_carl, m_dana});
    recovering->setPendingRecovery(1, false);
    ZemvoConvo *left = ConvoListTest::room(QStringLiteral("S-w-left"), QStringLiteral("Left"), {m_carl});
    // This room has its event and would be listed on that ground; only the tombstone set next
    // keeps it out.
    QVERIFY(left->addNonAuthoritativeCtlMessageEvent(createEvent(left->vGroupID)));
    rooms.addConvoToTombstone(left->vGroupID);
    // Qt Test fails the test if this exact message never comes, so the line also checks that the
    // room was held back for the reason given.
    QTest::ignoreMessage(QtInfoMsg, "Convo Validate: not adding convo to UI since it's not fully synced, "
                                    "vgroupId=S-w-room");
    attach(model);
    QVERIFY(!model.findByVGroupId(waiting->vGroupID));
    QPointer<ConvoItem> pending = model.findByVGroupId(recovering->vGroupID);
    QVERIFY(pending && !pending->isStateSynced);
    QVERIFY(!model.findByVGroupId(left->vGroupID));
    QVERIFY(announced.isEmpty());

    // Its first event reaches the list as a change of the conversation.
    QVERIFY(waiting->addNonAuthoritativeCtlMessageEvent(createEvent(waiting->vGroupID)));
    QPointer<ConvoItem> shown = model.findByVGroupId(waiting->vGroupID);
    QVERIFY(shown && shown->isStateSynced);
    QVERIFY(rowTitles(model).contains(QStringLiteral("Waiting")));
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.at(0).at(0).toString(), waiting->vGroupID);
    // A further change of a room already listed must not announce it again, even though it was
    // made here.
    model.slotConvoChanged(waiting);
    QCOMPARE(announced.size(), 1);

    model.slotConvoChanged(left);
    QVERIFY(!model.findByVGroupId(left->vGroupID));
    // Lifting the tombstone is not enough to expect the row: the next change report makes the
    // model judge the room again.
    rooms.removeConvoFromTombstone(left->vGroupID);
    model.slotConvoChanged(left);
    QVERIFY(model.findByVGroupId(left->vGroupID));
}

// A query has to match from the start of the title or from just behind a space. "b smith" fails on
// "Bob Smith" because that b follows an o. In "Jim  Bond" the text behind the first space is "
// Bond", which " bo" matches, while "Jim Bond" offers only "Bond" there. A blank title is not
// shown even for an empty query.
void tst_ConvoModel::queryFilter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("shown");
    QTest::newRow("bo: first word") << "bo" << "Bob Smith" << true;
    QTest::newRow("bo: second word") << "bo" << "Jim Bond" << true;
    QTest::newRow("bo: inside a word") << "bo" << "Abbott" << false;
    QTest::newRow("smith: second word") << "smith" << "Bob Smith" << true;
    QTest::newRow("b smith: not from a word start") << "b smith" << "Bob Smith" << false;
    QTest::newRow("bob s") << "bob s" << "Bob Smith" << true;
    QTest::newRow("upper-case query") << "BO" << "bob" << true;
    QTest::newRow("leading space, one space") << " bo" << "Jim Bond" << false;
    QTest::newRow("leading space, two spaces") << " bo" << "Jim  Bond" << true;
    QTest::newRow("empty title") << "" << "   " << false;
}

void tst_ConvoModel::queryFilter()
{
    QFETCH(QString, query);
    QFETCH(QString, title);
    QFETCH(bool, shown);
    QCOMPARE(SortedFilteredConvoModel::titleMatches(title, query), shown);
}

// While a query is set every entry is a row of the source, so a collapsed
// section is searched too; no section row reaches the view, and
// one-to-one conversations come first.
void tst_ConvoModel::searchShowsCollapsedRowsWithoutHeadings()
{
    Activator activator;
    ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, m_store.settings.get());
    SortedFilteredConvoModel view;
    view.setSourceConvoModel(&model);
    // The view has to filter and order again by itself as the source changes, because the
    // conversations arrive and the query changes after this point.
    view.setDynamicSortFilter(true);
    view.sort(0);
    QAbstractItemModelTester sourceTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester viewTester(&view, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ConvoListTest::room(QStringLiteral("s-room"), QStringLiteral("Carl's plans"), {m_carl});
    ConvoListTest::oneToOne(QStringLiteral("s-dm"), m_carl);
    ConvoListTest::oneToOne(QStringLiteral("s-bot"), m_bob);
    attach(model);
    // Collapses the section first, so that Carl's conversation is no row of the source and only
    // the search can bring it back.
    model.setDmSectionVisibility(ConvoModel::None);
    QVERIFY(!rowTitles(model).contains(m_carl->getDisplayName(true)));

    QSignalSpy queryChanged(&view, &SortedFilteredConvoModel::isQueryChanged);
    QSignalSpy sourceReset(&model, &QAbstractItemModel::modelReset);
    // Taken while the section is collapsed, to prove that the query added rows to the source
    // itself.
    const int visibleRows = model.rowCount();
    view.filterQuerySet(QStringLiteral("ca"));
    QVERIFY(view.isQuery());
    // Every entry is a row now, and the source said so.
    QCOMPARE(sourceReset.count(), 1);
    QCOMPARE(model.rowCount(), model.allItems().size());
    QVERIFY(model.rowCount() > visibleRows);
    // The bot's conversation does not match "ca". The room does, through "Carl's plans", but
    // stands below the one-to-one conversation.
    QCOMPARE(rowTitles(view), (QStringList{m_carl->getDisplayName(true), QStringLiteral("Carl's plans")}));
    // Setting the same query again must not count as a change, or the source would be reset for
    // nothing.
    view.filterQuerySet(QStringLiteral("ca"));
    QCOMPARE(queryChanged.count(), 1);
    QCOMPARE(view.get(0).toList().value(1).toString(), QStringLiteral("s-dm"));

    // Clearing the query costs one more reset and brings back the collapsed state from before the
    // search, not an expanded list.
    view.filterQuerySet(QString());
    QVERIFY(!view.isQuery());
    QCOMPARE(sourceReset.count(), 2);
    QVERIFY(!rowTitles(model).contains(m_carl->getDisplayName(true)));
    QCOMPARE(model.rowCount(), model.count());
}

// With the rooms section at Some: up to five rooms are rows and the
// footer is shown once there are more; Show More shows them all.
void tst_ConvoModel::roomsSectionFillsAndExpands()
{
    Activator activator;
    ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, m_store.settings.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Sort times rise with the number, so the newest room, Room 2, is listed first.
    for (int i = 0; i < 3; ++i)
        ConvoListTest::setSortTime(ConvoListTest::room(QStringLiteral("r%1").arg(i), QStringLiteral("Room %1").arg(i), {m_carl}),
                                   base + i);
    attach(model);
    QCOMPARE(model.roomSectionVisibility(), ConvoModel::Some);
    // Judged by their places in these lists, 18 stands above the rooms, 21 above the one-to-one
    // conversations and 24 at the end. Type 20 is missing with three rooms and appears below them
    // once a sixth one makes the section overflow.
    const QStringList three = {"#18", "Room 2", "Room 1", "Room 0", "#21", "#24"};
    QCOMPARE(rowTitles(model), three);
    for (int i = 3; i < 6; ++i) {
        ZemvoConvo *convo = ConvoListTest::room(QStringLiteral("r%1").arg(i), QStringLiteral("Room %1").arg(i), {m_carl});
        ConvoListTest::setSortTime(convo, base + i);
        // The sort time is written straight into the conversation, so the model is told by hand to
        // place the row again.
        model.slotConvoChanged(convo);
    }
    // Counts the rooms of the section, not the rows: there are six, although Room 0, the oldest,
    // is not shown.
    QCOMPARE(model.roomSectionCount(), 6);
    QCOMPARE(rowTitles(model),
             (QStringList{"#18", "Room 5", "Room 4", "Room 3", "Room 2", "Room 1", "#20", "#21", "#24"}));
    // With no current conversation the first room of the section is next. From r1, the last one
    // shown, the next would be r0, and a room without a row is not offered.
    QCOMPARE(model.getNextConvoVGroupID(ConvoModel::RoomModelType, true), QStringLiteral("r5"));
    activator.setCurrent(model.findByVGroupId(QStringLiteral("r1")));
    QCOMPARE(model.getNextConvoVGroupID(ConvoModel::RoomModelType, true), QString()); // the next is hidden

    model.setRoomSectionVisibility(ConvoModel::All);
    QCOMPARE(rowTitles(model), (QStringList{"#18", "Room 5", "Room 4", "Room 3", "Room 2", "Room 1", "Room 0", "#20",
                                            "#21", "#24"}));
    model.setRoomSectionVisibility(ConvoModel::None);
    QCOMPARE(rowTitles(model), (QStringList{"#18", "Room 1", "#21", "#24"})); // the current room stays
    model.setRoomSectionVisibility(ConvoModel::Some);
    QCOMPARE(rowTitles(model).size(), 9);
    // The pinned section does not take Some: it complains with this message and stays at All.
    QTest::ignoreMessage(QtDebugMsg, "Error, incorrect Pinned section visibility specified");
    model.setPinnedSectionVisibility(ConvoModel::Some);
    QCOMPARE(model.pinnedSectionVisibility(), ConvoModel::All);
}

// Collapsing the one-to-one section leaves the current conversation as its
// only row; a hidden conversation brought into view comes back.
void tst_ConvoModel::collapsedSectionKeepsTheCurrentConvo()
{
    Activator activator;
    ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, m_store.settings.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Carl's conversation is newer, so it stands above Dana's while the list is sorted by time.
    ConvoListTest::setSortTime(ConvoListTest::oneToOne(QStringLiteral("c-carl"), m_carl), base + 2);
    ConvoListTest::setSortTime(ConvoListTest::oneToOne(QStringLiteral("c-dana"), m_dana), base + 1);
    attach(model);
    const QString carl = m_carl->getDisplayName(true);
    const QString dana = m_dana->getDisplayName(true);
    QCOMPARE(rowTitles(model), (QStringList{"#18", "#20", "#21", carl, dana, "#24"}));
    activator.setCurrent(model.findByVGroupId(QStringLiteral("c-dana")));
    model.setDmSectionVisibility(ConvoModel::None);
    QCOMPARE(rowTitles(model), (QStringList{"#18", "#20", "#21", dana, "#24"}));
    // Brings back the whole section and not just the row asked for; its state is then All.
    model.ensureVisibilityOfConvo(QStringLiteral("c-carl"));
    QCOMPARE(model.dmSectionVisibility(), ConvoModel::All);
    QCOMPARE(rowTitles(model), (QStringList{"#18", "#20", "#21", carl, dana, "#24"}));

    // Sorting by title expands every section and orders inside one reset.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setSortType(ConvoModel::SortAlphabetic);
    QCOMPARE(reset.count(), 1);
    QStringList expected{"#18", "#20", "#21", carl, dana, "#24"};
    // Dana's display name is not set here, so the alphabetic order is worked out from the names.
    // Entries 3 and 4 are the two conversations behind the three section rows.
    if (dana.toLower() < carl.toLower())
        std::swap(expected[3], expected[4]);
    QCOMPARE(rowTitles(model), expected);
}

// A new message in the conversation on screen (active window) leaves it
// in its section; in any other it moves under the unread heading.
void tst_ConvoModel::unreadSectionSparesTheConvoOnScreen()
{
    Activator activator;
    ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, m_store.settings.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("u-carl"), m_carl);
    attach(model);
    const QString carl = m_carl->getDisplayName(true);
    // Both conditions are needed for the exception: the conversation is the current one and the
    // window is active. The second half of the test takes away only the window.
    activator.setCurrent(model.findByVGroupId(convo->vGroupID));
    model.setWindowActive(true);
    convo->unreadMessages = 1;
    model.slotConvoChanged(convo);
    QCOMPARE(rowTitles(model), (QStringList{"#18", "#20", "#21", carl, "#24"}));
    // The message still counts as unread; the conversation is merely not moved.
    QCOMPARE(model.unreadCount(), 1u);

    model.setWindowActive(false);
    model.slotConvoChanged(convo);
    // The unread section, 13 and 15 around the row, exists only while something is in it. The
    // one-to-one heading stays even though its section is now empty.
    QCOMPARE(rowTitles(model), (QStringList{"#13", carl, "#15", "#18", "#20", "#21", "#24"}));
    convo->unreadMessages = 0;
    model.slotConvoChanged(convo);
    QCOMPARE(rowTitles(model), (QStringList{"#18", "#20", "#21", carl, "#24"}));
}

void tst_ConvoModel::managerForwardsAndIgnoresRepeats()
{
    Activator activator;
    QQmlEngine engine;
    ConvoModelMgr manager(m_store.settings.get());
    manager.setRootContext(engine.rootContext());
    manager.setupModels(&activator);
    QCOMPARE(engine.rootContext()->contextProperty(QStringLiteral("convoModelMgr")).value<QObject *>(), &manager);
    QVERIFY(engine.rootContext()->contextProperty(QStringLiteral("sortedUnreadModel")).value<QObject *>());
    // Set before the list is attached, so the count has to come from reading the conversation and
    // not from a change signal.
    ConvoListTest::oneToOne(QStringLiteral("m-carl"), m_carl)->unreadMessages = 2;
    manager.attachConvos(&ZemvoConvoList::instance());
    // Created after the attach, so the spy leaves out m-carl and later counts m-dana alone.
    QSignalSpy added(&manager, &ConvoModelMgr::signalItemAdded);
    QCOMPARE(manager.unreadCount(), 2);
    QCOMPARE(int(manager.roomConvoModel()->unreadCount()), 0);
    QVERIFY(!manager.findByVGroupIdQML(QString()));
    ConvoItem *carl = manager.findByVGroupIdQML(QStringLiteral("m-carl"));
    QVERIFY(carl);

    // The current conversation's messages are what the message view shows.
    manager.setCurrentConvo(carl);
    QCOMPARE(engine.rootContext()->contextProperty(QStringLiteral("convoMessages")).value<QObject *>(),
             carl->getMessageModel());
    QCOMPARE(ConvoModel::convoMessagesModel.data(), carl->getMessageModel());

    QSignalSpy roomVisibility(&manager, &ConvoModelMgr::roomSectionVisibilityChanged);
    manager.setRoomSectionVisibility(manager.roomSectionVisibility());
    QCOMPARE(roomVisibility.count(), 0);

    // A second set-up connects nothing twice.
    manager.setupModels(&activator);
    // One new conversation must give one signal. A second set of connections from the repeated
    // set-up would give two.
    ConvoListTest::oneToOne(QStringLiteral("m-dana"), m_dana);
    QCoreApplication::processEvents();
    QCOMPARE(added.count(), 1);

    QSignalSpy attaching(&manager, &ConvoModelMgr::attachingChanged);
    manager.setAttaching(true, false);
    // The second argument puts the end off: the manager still reports attaching after the call and
    // stops once the event loop has run. The two signals are the switch on and the late switch
    // off.
    manager.setAttaching(false, true);
    QVERIFY(manager.isAttaching());
    QTRY_VERIFY(!manager.isAttaching());
    QCOMPARE(attaching.count(), 2);
    manager.detachConvos();
    QVERIFY(!manager.findByVGroupId(QStringLiteral("m-carl")));
}

// Three unread messages, row 0 the newest; pending lists the rows left waiting. Seeing row 1
// leaves row 0 waiting, as the only one newer than what was seen. An inactive window changes
// nothing, not even the pending flags. At the end of the list the conversation counts as read
// without any visible row.
void tst_ConvoModel::openConversationMarksWhatIsSeen_data()
{
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<int>("visibleRow"); // -1: no row seen
    QTest::addColumn<bool>("read");
    QTest::addColumn<QList<int>>("pending");
    QTest::newRow("window inactive") << false << true << 0 << false << QList<int>{};
    QTest::newRow("list at its end") << true << true << -1 << true << QList<int>{};
    QTest::newRow("newest row seen") << true << false << 0 << true << QList<int>{};
    QTest::newRow("older row seen") << true << false << 1 << false << QList<int>{0};
    QTest::newRow("nothing seen") << true << false << -1 << false << QList<int>{0, 1, 2};
}

// The open conversation is marked read once the list shows its newest
// unread message; unread messages not yet seen wait, flagged pending.
void tst_ConvoModel::openConversationMarksWhatIsSeen()
{
    QFETCH(bool, windowActive);
    QFETCH(bool, atEnd);
    QFETCH(int, visibleRow);
    QFETCH(bool, read);
    QFETCH(QList<int>, pending);
    ZemvoConvo *convo = withMessages(QStringLiteral("seen-") + QTest::currentDataTag(), 3, false);
    QVERIFY(convo);
    ActiveConvoController controller;
    QQmlEngine engine;
    ConvoModelMgr manager(m_store.settings.get());
    manager.setRootContext(engine.rootContext());
    manager.setupModels(&controller);
    manager.attachConvos(&ZemvoConvoList::instance());
    controller.setConvoModelMgr(&manager);
    QVERIFY(controller.activateConvo(convo->vGroupID));
    QPointer<ConvoItem> item = manager.findByVGroupId(convo->vGroupID);
    MessageModel *messages = item->getMessageModel();
    QTRY_COMPARE(messages->rowCount(), 3);
    QCOMPARE(item->unreadCount(), 3u);

    // The activity of the window is set before the report, because the report is judged by it.
    controller.setMainWindowActive(windowActive);
    if (visibleRow >= 0)
        messages->setData(messages->index(visibleRow), true, MessageModel::IsVisible);
    controller.markReadInConvo(true, atEnd);
    // Compared right after the call: this path marks the conversation without the quiet period
    // tested in markReadAfterQuietPeriod().
    QCOMPARE(item->unreadCount(), read ? 0u : 3u);
    QList<int> flagged;
    for (int row = 0; row < 3; ++row) {
        if (messages->data(messages->index(row), MessageModel::PendingReadRole).toBool())
            flagged << row;
    }
    QCOMPARE(flagged, pending);
    manager.detachConvos();
}

// The message entry of the window (a real QML TextArea) holds the open
// conversation's draft: a mention survives switching away and back, a
// space typed inside it removes it, and each conversation keeps its own.
void tst_ConvoModel::draftsFollowTheirConversation()
{
    ConvoListTest::oneToOne(QStringLiteral("d-carl"), m_carl);
    ConvoListTest::oneToOne(QStringLiteral("d-dana"), m_dana);
    ActiveConvoController controller;
    QQmlEngine engine;
    ConvoModelMgr manager(m_store.settings.get());
    manager.setRootContext(engine.rootContext());
    manager.setupModels(&controller);
    manager.attachConvos(&ZemvoConvoList::instance());
    controller.setConvoModelMgr(&manager);
    controller.setSettings(m_store.settings.get());
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15; import QtQuick.Controls 2.15; TextArea { textFormat: TextEdit.RichText }",
                      QUrl());
    std::unique_ptr<QObject> entry(component.create());
    QVERIFY2(entry, qPrintable(component.errorString()));
    auto *quickDocument = entry->property("textDocument").value<QQuickTextDocument *>();
    QVERIFY(quickDocument);
    QTextDocument *document = quickDocument->textDocument();
    // Hooked up once, before any conversation is open. Each activation then swaps the draft into
    // this same document.
    controller.setupTextObject(quickDocument);
    // Stands in for a key press: the text goes into the document at a position, then the document
    // is stored as the draft of the open conversation.
    const auto type = [&](int position, const QString &text) {
        QTextCursor cursor(document);
        cursor.setPosition(position);
        cursor.insertText(text);
        controller.storeCurrentDocumentAsDString();
    };

    QVERIFY(controller.activateConvo(QStringLiteral("d-carl")));
    type(0, QStringLiteral("hi "));
    // Inserted at position 3, behind "hi ", and followed by a space that the mention adds itself:
    // 3 + 5 + 1 characters make the length of 9 checked below.
    controller.addMention(3, QStringLiteral("dana"), QStringLiteral("dana"));
    controller.storeCurrentDocumentAsDString();
    QCOMPARE(controller.getMentionString(), QStringLiteral("hi @dana "));
    QCOMPARE(controller.getDraftMessageLength(), 9);

    QVERIFY(controller.activateConvo(QStringLiteral("d-dana")));
    QCOMPARE(document->toPlainText(), QString());
    type(0, QStringLiteral("other"));
    QVERIFY(controller.activateConvo(QStringLiteral("d-carl")));
    QCOMPARE(document->toPlainText(), QStringLiteral("hi @dana "));
    // Read after switching away and back, so the mention must have survived as a mention and not
    // as plain text; part 3 is where its "@" stands.
    const DString draft = controller.getDraftMessage();
    QCOMPARE(draft.at(3).kind(), DStringPartKind::MentionStart);
    QCOMPARE(draft.at(3).mentionId(), QStringLiteral("dana"));

    // Position 6 lies between the a and the n of "@dana". The mention goes as a whole, leaving the
    // space before it, the typed one and the one behind it: "hi" and three spaces.
    type(6, QStringLiteral(" ")); // "@da na": no mention any more, the space stays
    QCOMPARE(document->toPlainText(), QStringLiteral("hi   "));
    QCOMPARE(controller.getMentionString(), QStringLiteral("hi   "));
    QVERIFY(controller.activateConvo(QStringLiteral("d-dana")));
    QCOMPARE(document->toPlainText(), QStringLiteral("other"));

    // A send clears the open conversation's draft only.
    QSignalSpy cleared(&controller, &ActiveConvoController::draftCleared);
    // Dana's conversation is open here, so her draft is cleared; Carl's is checked afterwards to
    // be as it was left.
    controller.clearDraftMessage();
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(controller.getDraftMessageLength(), 0);
    QVERIFY(controller.activateConvo(QStringLiteral("d-carl")));
    QCOMPARE(document->toPlainText(), QStringLiteral("hi   "));
    manager.detachConvos();
}

QTEST_MAIN(tst_ConvoModel)
#include "tst_convomodel.moc"
