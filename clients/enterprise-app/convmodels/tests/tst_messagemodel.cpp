// The message list model over a real SQLCipher store: the conversation's
// message list filled by the database worker on its own thread, rows in
// time order under QAbstractItemModelTester, paging and jumps, the
// remaining time-to-live on an injected application clock, bot content and
// link previews decoded from body bytes, and what the logs and the support
// report leave out.
#include "ModelTestSupport.h"

#include "ConvModelsRegistration.h"
#include "DisplayTextCap.h"
#include "LinkImageStore.h"
#include "MessageItem.h"
#include "MessageModel.h"
#include "BotListModel.h"
#include "TableWidgetModel.h"
#include "ZemvoDatabaseCacheMessages.h"

#include "ZemvoAppClock.h"
#include "ZemvoConvoList.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDatabaseThread.h"
#include "ZemvoMessageList.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace ZemvoCore;
using ConvoTest::Row;
using ModelTest::inbox;
using ModelTest::textBody;

namespace {

constexpr qint64 base = 1700000000;

QStringList rowIds(const MessageModel &model)
{
    QStringList ids;
    for (int i = 0; i < model.rowCount(); ++i)
        ids << model.data(model.index(i), MessageModel::MsgIdRole).toString();
    return ids;
}

bool newestFirst(const MessageModel &model)
{
    for (int i = 1; i < model.rowCount(); ++i) {
        const QDateTime newer = model.data(model.index(i - 1), MessageModel::SortedTimeStampRole).toDateTime();
        if (newer < model.data(model.index(i), MessageModel::SortedTimeStampRole).toDateTime())
            return false;
    }
    return true;
}

QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Images : public LinkImageStore
{
public:
    bool hasImage(const QString &id) const override { return stored.contains(id); }
    void addImage(const QString &id, const QImage &image) override { stored.insert(id, image); }
    QHash<QString, QImage> stored;
};

} // namespace

class tst_MessageModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void workerFillsRowsNewestFirst();
    void olderRowsPageInAndJumpsLoadDown();
    void ordering_data();
    void ordering();
    void laterInItsSecondMovesForward();
    void previewAskedOnlyWhenItCanChange_data();
    void previewAskedOnlyWhenItCanChange();
    void remainingTtl_data();
    void remainingTtl();
    void botContentOnlyFromBots_data();
    void botContentOnlyFromBots();
    void linkPreviewsFromBodyBytes();
    void errorReportLeavesKeysOut();
    void cacheResetKeepsTheRoomNameOutOfTheLog();
    void detachedModelAnswersNothing();
    void textShowsItsMarkupEscaped();
    void plainPieceOnlyWithNothingToRender_data();
    void plainPieceOnlyWithNothingToRender();
    void longTextShowsInPieces_data();
    void longTextShowsInPieces();
    void shortTextHasNoMore();

private:
    void drainWorker();
    ZemvoConvo *reloaded(const QString &vGroupID);
    ZemvoConvo *freshConvo(const QString &vGroupID);
    QList<Row> history(ZemvoConvo *convo, const QString &prefix, int count);

    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoDatabaseService *m_service = nullptr;
    ZemvoAppClock *m_clock = nullptr;
    ZemvoUser *m_bob = nullptr;  // a bot
    ZemvoUser *m_carl = nullptr; // a person
};

void tst_MessageModel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
    m_environment = new EnvironmentMgr(ZemvoEditionEnterprise, true);
    m_environment->setAllowLinkPreview(true);
    ConvoTest::installHooks(m_environment);
    QVERIFY(RowTest::createStore(RowTest::generateAccount(QStringLiteral("ann"))));
    QVERIFY(RowTest::signIn());
    QVERIFY(getSelfUser());
    m_service = new ZemvoDatabaseService;
    registerConvModelsQmlTypes();
    // The application clock as the session runs it, held still: the test
    // sets its time.
    m_clock = new ZemvoAppClock(long(base), 1, 1000, m_service, [] { return quint32(0); });
    TestMessageEnvironment::shared().clock = [this] { return qint64(m_clock->currentTime()); };
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_carl = ConvoTest::user(QStringLiteral("carl"));
    QVERIFY(m_bob && m_carl);
}

void tst_MessageModel::cleanup()
{
    // Rows removed by a test go with a deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_MessageModel::cleanupTestCase()
{
    delete m_clock;
    delete m_service;
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

void tst_MessageModel::drainWorker()
{
    QMetaObject::invokeMethod(m_service->worker(), [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::processEvents(); // the queued notify-list signals
}

ZemvoConvo *tst_MessageModel::freshConvo(const QString &vGroupID)
{
    return new ZemvoConvo(vGroupID, QString(), {m_bob}, 3600, ZemvoConvo::OneToOne, true, 0, false);
}

// As after the next sign-in: users and conversations loaded again, only
// the newest message cached (every stored one is read): the rail's preview.
ZemvoConvo *tst_MessageModel::reloaded(const QString &vGroupID)
{
    RowTest::signOut();
    if (!RowTest::signIn())
        return nullptr;
    loadAllUsers(false);
    m_bob = getUserWithUserID(QStringLiteral("bob"));
    m_carl = getUserWithUserID(QStringLiteral("carl"));
    ZemvoConvo::loadAllConvos(true, false);
    return getConvoWithVGroupID(vGroupID);
}

QList<Row> tst_MessageModel::history(ZemvoConvo *convo, const QString &prefix, int count)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i) {
        Row r = ConvoTest::row(prefix + QString::number(i), convo->id(), convo->vGroupID, base + i);
        r.isRead = true;
        r.bodyData = textBody(QStringLiteral("text %1").arg(i));
        r.senderUserID = m_bob->userIDHash;
        rows << r;
    }
    return rows;
}

void tst_MessageModel::workerFillsRowsNewestFirst()
{
    ZemvoConvo *convo = freshConvo(QStringLiteral("filled"));
    // Stored out of order: the model sorts, not the store.
    QList<Row> rows = history(convo, QStringLiteral("w"), 3);
    rows[0].seconds = base + 10;
    rows[1].seconds = base + 30;
    rows[2].seconds = base + 20;
    QVERIFY(ConvoTest::storeRows(rows));
    convo = reloaded(QStringLiteral("filled"));
    QVERIFY(convo);
    QCOMPARE(convo->messages.count(), 1); // w1, the newest

    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.attachMessageList(&convo->messages);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    convo->prepareActivation(true); // the first page, loaded on the database worker
    drainWorker();
    QTRY_COMPARE(model.rowCount(), 3);
    QCOMPARE(rowIds(model), (QStringList{"w1", "w2", "w0"}));
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(model.data(model.index(0), MessageModel::PlainMsgRole).toString(), QStringLiteral("text 1"));
    QVERIFY(model.data(model.index(2), MessageModel::CanShowDayRole).toBool()); // the oldest row
    QCOMPARE(owner.mentionsTracked, 3);
}

void tst_MessageModel::olderRowsPageInAndJumpsLoadDown()
{
    ZemvoConvo *convo = freshConvo(QStringLiteral("paged"));
    QVERIFY(ConvoTest::storeRows(history(convo, QStringLiteral("p"), 80)));
    convo = reloaded(QStringLiteral("paged"));
    QVERIFY(convo);
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.attachMessageList(&convo->messages);
    convo->prepareActivation(true);
    drainWorker();
    QTRY_COMPARE(model.rowCount(), ZemvoConvo::pageSize + 1); // below the preview's row

    model.cacheMessages(5); // far from the end: nothing asked
    drainWorker();
    QCOMPARE(model.rowCount(), 26);
    model.cacheMessages(20); // within 15 rows of the end: the next page
    drainWorker();
    QTRY_COMPARE(model.rowCount(), 51);
    QVERIFY(newestFirst(model));
    QCOMPARE(rowIds(model).constFirst(), QStringLiteral("p79"));
    QCOMPARE(rowIds(model).constLast(), QStringLiteral("p29"));

    // A jump to a message far back loads everything down to it (mode 0).
    auto *jump = new ZemvoDatabaseCacheMessages(QStringLiteral("p10"), convo->vGroupID,
                                                ZemvoDatabaseCacheMessages::DownToMessage, 7);
    QSignalSpy done(jump, &ZemvoDatabaseCacheMessages::signalRequestCompleted);
    QVERIFY(m_service->makeRequest(jump));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(jump->loadedCount, 19); // p10 .. p28
    QTRY_COMPARE(model.rowCount(), 70);
    QVERIFY(newestFirst(model));
    int row = -1;
    QVERIFY(model.findRowByMsgId(QStringLiteral("p10"), row));
    QCOMPARE(row, 69);
    QVERIFY(!model.findItem(QString(), 3));
    QVERIFY(!model.findItem(QStringLiteral("p9"), 69)); // not loaded
    jump->deleteLater();

    // An unknown conversation loads nothing and still completes.
    auto *nowhere = new ZemvoDatabaseCacheMessages(QStringLiteral("p1"), QStringLiteral("no such"), 0, 8);
    QSignalSpy none(nowhere, &ZemvoDatabaseCacheMessages::signalRequestCompleted);
    QVERIFY(m_service->makeRequest(nowhere));
    QTRY_COMPARE(none.count(), 1);
    QCOMPARE(nowhere->loadedCount, 0);
    nowhere->deleteLater();
}

void tst_MessageModel::ordering_data()
{
    QTest::addColumn<QString>("operation"); // add, change or none
    QTest::addColumn<QString>("msgId");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("moves");

    const QStringList attached = {"m30", "m20", "m10"};
    QTest::newRow("attached newest first") << "none" << "" << 0 << attached << 0;
    QTest::newRow("new at a tie goes above") << "add" << "n20" << 20 << QStringList{"m30", "n20", "m20", "m10"} << 0;
    QTest::newRow("new newest") << "add" << "n40" << 40 << QStringList{"n40", "m30", "m20", "m10"} << 0;
    QTest::newRow("new oldest") << "add" << "n5" << 5 << QStringList{"m30", "m20", "m10", "n5"} << 0;
    QTest::newRow("time moves forward") << "change" << "m10" << 40 << QStringList{"m10", "m30", "m20"} << 1;
    QTest::newRow("time moves back stays") << "change" << "m30" << 5 << attached << 0;
    QTest::newRow("time kept") << "change" << "m20" << 20 << attached << 0;
    QTest::newRow("time moves back, then a new row") << "back, add" << "m30" << 5
                                                     << QStringList{"n15", "m30", "m20", "m10"} << 0;
    QTest::newRow("moved forward, then gone") << "change, remove" << "m10" << 40 << QStringList{"m30", "m20"} << 1;
    QTest::newRow("gone after a newer row joined") << "add, remove" << "m20" << 40
                                                   << QStringList{"n40", "m30", "m10"} << 0;
    QTest::newRow("empty text shown once it has text") << "late" << "e25" << 25
                                                       << QStringList{"m30", "e25", "m20", "m10"} << 0;
}

void tst_MessageModel::ordering()
{
    QFETCH(QString, operation);
    QFETCH(QString, msgId);
    QFETCH(int, seconds);
    QFETCH(QStringList, expected);
    QFETCH(int, moves);

    ZemvoConvo *convo = freshConvo(QStringLiteral("order-") + QTest::currentDataTag());
    for (int s : {10, 30, 20}) {
        const QString id = QStringLiteral("m%1").arg(s);
        convo->messages.insertItem(id, inbox(convo, m_bob, id, int(base) + s, textBody(id)));
    }
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.attachMessageList(&convo->messages);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy activity(&model, &MessageModel::messageActivity);

    if (operation == QLatin1String("add")) {
        convo->messages.insertItem(msgId, inbox(convo, m_bob, msgId, int(base) + seconds, textBody(msgId)));
        QCOMPARE(activity.count(), 1);
    } else if (operation == QLatin1String("change")) {
        auto *message = dynamic_cast<ZemvoMessage *>(convo->messages.getItem(msgId));
        message->timestamp = int(base) + seconds;
        convo->messages.notifyChangedItem(message);
    } else if (operation == QLatin1String("back, add")) {
        auto *message = dynamic_cast<ZemvoMessage *>(convo->messages.getItem(msgId));
        message->timestamp = int(base) + seconds;
        convo->messages.notifyChangedItem(message);
        convo->messages.insertItem(QStringLiteral("n15"),
                                   inbox(convo, m_bob, QStringLiteral("n15"), int(base) + 15, textBody("n15")));
    } else if (operation == QLatin1String("change, remove")) {
        auto *message = dynamic_cast<ZemvoMessage *>(convo->messages.getItem(msgId));
        message->timestamp = int(base) + seconds;
        convo->messages.notifyChangedItem(message);
        QCOMPARE(rowIds(model).constFirst(), msgId);
        delete convo->messages.removeItem(msgId);
    } else if (operation == QLatin1String("add, remove")) {
        convo->messages.insertItem(QStringLiteral("n40"),
                                   inbox(convo, m_bob, QStringLiteral("n40"), int(base) + seconds, textBody("n40")));
        delete convo->messages.removeItem(msgId);
    } else if (operation == QLatin1String("late")) {
        ZemvoInbox *message = inbox(convo, m_bob, msgId, int(base) + seconds, QByteArray());
        convo->messages.insertItem(msgId, message);
        QCOMPARE(model.rowCount(), 3); // no text yet: no row
        message->setBodyData(textBody(QStringLiteral("now with text")), false, false);
        convo->messages.notifyChangedItem(message);
    }
    QCOMPARE(rowIds(model), expected);
    QCOMPARE(moved.count(), moves);
}

// A sent message starts with its second alone, so one sent in the second
// of the newest row goes below it; the server's time later in that second
// makes it the newest row.
void tst_MessageModel::laterInItsSecondMovesForward()
{
    ZemvoConvo *convo = freshConvo(QStringLiteral("order-same-second"));
    for (int s : {10, 30}) {
        const QString id = QStringLiteral("m%1").arg(s);
        ZemvoInbox *message = inbox(convo, m_bob, id, int(base) + s, textBody(id));
        message->usec = 500000;
        convo->messages.insertItem(id, message);
    }
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.attachMessageList(&convo->messages);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    ZemvoInbox *sent = inbox(convo, m_bob, QStringLiteral("s30"), int(base) + 30, textBody(QStringLiteral("s30")));
    convo->messages.insertItem(QStringLiteral("s30"), sent);
    QCOMPARE(rowIds(model), (QStringList{"m30", "s30", "m10"}));
    sent->usec = 800000;
    convo->messages.notifyChangedItem(sent);
    QCOMPARE(rowIds(model), (QStringList{"s30", "m30", "m10"}));
    QCOMPARE(moved.count(), 1);
    QVERIFY(newestFirst(model));
}

// The preview shows the newest row that is read (or burns on reading); a
// row joining below such a row, as every page of older messages does,
// cannot change it.
void tst_MessageModel::previewAskedOnlyWhenItCanChange_data()
{
    QTest::addColumn<QString>("unread"); // the rows not read, of m10, m20, m30
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<int>("seconds");    // of the row that joins
    QTest::addColumn<int>("refreshes");

    QTest::newRow("older below read rows") << "" << "" << 5 << 0;
    QTest::newRow("between read rows") << "" << "" << 15 << 0;
    QTest::newRow("newest") << "" << "" << 40 << 1;
    QTest::newRow("below an unread newest row") << "m30" << "" << 25 << 1;
    QTest::newRow("below unread rows, above a read one") << "m30 m20" << "" << 15 << 1;
    QTest::newRow("below a read row under unread ones") << "m30" << "" << 15 << 0;
    QTest::newRow("below a hidden newest row") << "" << "m30" << 25 << 1;
}

void tst_MessageModel::previewAskedOnlyWhenItCanChange()
{
    QFETCH(QString, unread);
    QFETCH(QString, hidden);
    QFETCH(int, seconds);
    QFETCH(int, refreshes);

    ZemvoConvo *convo = freshConvo(QStringLiteral("preview-") + QTest::currentDataTag());
    for (int s : {10, 20, 30}) {
        const QString id = QStringLiteral("m%1").arg(s);
        ZemvoInbox *message = inbox(convo, m_bob, id, int(base) + s, textBody(id));
        message->isRead = !unread.contains(id);
        message->isHidden = hidden.contains(id);
        convo->messages.insertItem(id, message);
    }
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    model.attachMessageList(&convo->messages);
    ZemvoInbox *joined = inbox(convo, m_bob, QStringLiteral("j"), int(base) + seconds, textBody(QStringLiteral("j")));
    joined->isRead = true;
    convo->messages.insertItem(QStringLiteral("j"), joined);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(owner.previewRefreshes, refreshes);
}

void tst_MessageModel::remainingTtl_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<qint64>("ahead"); // seconds to the destruct time
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cls");

    const QDateTime june2027(QDate(2027, 6, 15), QTime(12, 0));
    const qint64 day = 86400;
    QTest::newRow("seconds") << june2027 << qint64(45) << "<font color='red'>45s</font>" << 7;
    QTest::newRow("one minute") << june2027 << qint64(90) << "<font color='red'>1m</font>" << 6;
    QTest::newRow("few minutes") << june2027 << qint64(300) << "<font color='orange'>5m</font>" << 5;
    QTest::newRow("minutes") << june2027 << qint64(1800) << "30m" << 4;
    QTest::newRow("hours") << june2027 << qint64(7200) << "2h" << 3;
    QTest::newRow("days") << june2027 << 40 * day << "40D" << 2;
    QTest::newRow("366 days, no leap day") << QDateTime(QDate(2025, 6, 1), QTime(12, 0)) << 366 * day << "1Y+" << 1;
    QTest::newRow("366 days from a leap February") << QDateTime(QDate(2028, 1, 15), QTime(12, 0)) << 366 * day
                                                   << "365D" << 2;
    QTest::newRow("366 days into a leap spring") << june2027 << 366 * day << "365D" << 2;
    QTest::newRow("367 days") << june2027 << 367 * day << "1Y+" << 1;
    QTest::newRow("past") << june2027 << qint64(-5) << "" << 0;
}

void tst_MessageModel::remainingTtl()
{
    QFETCH(QDateTime, now);
    QFETCH(qint64, ahead);
    QFETCH(QString, text);
    QFETCH(int, cls);

    const qint64 clockNow = now.toSecsSinceEpoch();
    QMetaObject::invokeMethod(m_clock->worker(), "setcurrenttime", Qt::BlockingQueuedConnection,
                              Q_ARG(long, long(clockNow)));
    QCOMPARE(qint64(m_clock->currentTime()), clockNow);

    ZemvoConvo *convo = freshConvo(QStringLiteral("ttl-") + QTest::currentDataTag());
    ZemvoInbox *message = inbox(convo, m_bob, QStringLiteral("t"), int(clockNow), textBody(QStringLiteral("hi")));
    message->destructTime = int(clockNow + ahead);
    convo->messages.insertItem(QStringLiteral("t"), message);
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    model.attachMessageList(&convo->messages);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0), MessageModel::RemainingTtlRole).toString(), text);
    QPointer<MessageItem> item = model.findItemById(QStringLiteral("t"));
    QCOMPARE(item->remainingTtlClass(), cls);

    // The status timer refreshes a row only when its text changes.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.updateRemainingTTLs();
    QCOMPARE(changed.count(), 0);
    if (ahead > 0) {
        QMetaObject::invokeMethod(m_clock->worker(), "setcurrenttime", Qt::BlockingQueuedConnection,
                                  Q_ARG(long, long(clockNow + ahead)));
        model.updateRemainingTTLs();
        QCOMPARE(changed.count(), 1); // expired: the text goes
        QVERIFY(item->remainingttl().isEmpty());
        model.updateRemainingTTLs();
        QCOMPARE(changed.count(), 1);
    }
}

void tst_MessageModel::botContentOnlyFromBots_data()
{
    QTest::addColumn<bool>("fromBot");
    QTest::newRow("bot") << true;
    QTest::newRow("person") << false;
}

void tst_MessageModel::botContentOnlyFromBots()
{
    QFETCH(bool, fromBot);
    m_bob->isBot = true;
    m_carl->isBot = false;
    ZemvoUser *sender = fromBot ? m_bob : m_carl;

    MessageBody body;
    MessageBody_Text *text = body.mutable_text();
    text->set_text("Choose one");
    auto *buttons = text->mutable_buttons();
    auto *yes = buttons->add_button()->mutable_msgbutton();
    yes->set_text("Yes please");
    yes->set_message("/yes");
    auto *no = buttons->add_button();
    no->mutable_msgbutton()->set_text("No thanks");
    no->mutable_msgbutton()->set_message("/no");
    no->set_preferred(true);
    buttons->add_button()->mutable_locationbutton()->set_type(MessageBody_Text_ButtonMsg::CURRENT_LOCATION);
    auto *dm = buttons->add_button()->mutable_dmbutton();
    dm->set_idhash("hash-of-dana");
    dm->set_useralias("dana");
    auto *toSelf = buttons->add_button()->mutable_dmbutton();
    toSelf->set_idhash("hash-of-ann");
    toSelf->set_useralias(getSelfUser()->getUserID().toStdString());
    auto *table = text->mutable_tablemeta();
    table->set_name("Flights");
    table->set_firstcolumnname("From");
    table->set_secondcolumnname("To");
    table->set_actioncolumnname("Pick");
    for (const char *city : {"Oslo", "Rome"}) {
        auto *row = table->add_items();
        row->set_firstcolumnvalue(city);
        row->set_secondcolumnvalue("Paris");
        row->set_response(std::string("/fly ") + city);
    }

    ZemvoConvo *convo = freshConvo(QStringLiteral("bot-") + QTest::currentDataTag());
    convo->messages.insertItem(QStringLiteral("b"),
                               inbox(convo, sender, QStringLiteral("b"), int(base), ModelTest::serialized(body)));
    StoreTest::LogCapture &log = StoreTest::LogCapture::instance();
    log.install();
    log.clear();
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    model.attachMessageList(&convo->messages);
    qInstallMessageHandler(nullptr);
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex at = model.index(0);
    QCOMPARE(model.data(at, MessageModel::HasBotButtonsRole).toBool(), fromBot);
    QCOMPARE(model.data(at, MessageModel::HasBotTableRole).toBool(), fromBot);
    QCOMPARE(log.count(QStringLiteral("dana")), 0); // the button line is redacted
    if (!fromBot) {
        QVERIFY(model.data(at, MessageModel::BotButtonsModelRole).toList().isEmpty());
        return;
    }
    const QVariantList shown = model.data(at, MessageModel::BotButtonsModelRole).toList();
    QCOMPARE(shown.size(), 4); // the button to oneself is left out
    QCOMPARE(shown[0].toMap().value("btext").toString(), QStringLiteral("No thanks")); // preferred first
    QCOMPARE(shown[1].toMap().value("bcommand").toString(), QStringLiteral("/yes"));
    QCOMPARE(shown[2].toMap().value("btype").toString(), QStringLiteral("location"));
    const QVariantMap dmMap = shown[3].toMap();
    QCOMPARE(dmMap.value("btext").toString(), QStringLiteral("Reply"));
    QCOMPARE(dmMap.value("messageToSend").toString(), QStringLiteral("/ack"));
    QCOMPARE(dmMap.value("userHash").toString(), QStringLiteral("hash-of-dana"));
    QCOMPARE(log.count(QStringLiteral("populateBotButtons() btype=dm")), 1);

    auto *tableModel = model.data(at, MessageModel::BotTableModelRole).value<TableWidgetModel *>();
    QVERIFY(tableModel);
    QCOMPARE(tableModel->tableName(), QStringLiteral("Flights"));
    QCOMPARE(tableModel->rowCount(), 3); // header and two choices
    QCOMPARE(tableModel->index(2, 0).data(BotListModel::TableDataRole).toString(), QStringLiteral("Rome"));
    QCOMPARE(tableModel->index(1, 2).data(BotListModel::TableDataRole).toString(), QStringLiteral("Select"));
    QCOMPARE(tableModel->index(0, 2).data(BotListModel::TableDataRole).toString(), QStringLiteral("Pick"));
    QCOMPARE(tableModel->noPages(), 1);

    // The same buttons again leave the list as it is.
    QPointer<MessageItem> item = model.findItemById(QStringLiteral("b"));
    item->populate(item->getMessage());
    QCOMPARE(item->botButtonsModel(), shown);
}

void tst_MessageModel::linkPreviewsFromBodyBytes()
{
    MessageBody body;
    MessageBody_Text *text = body.mutable_text();
    text->set_text("See https://a.example/x and https://b.example/y and https://c.example/z");
    const auto addLink = [text](const char *url, const char *title) {
        Link *link = text->add_links();
        link->set_url(url);
        if (*title) {
            link->set_pagetitle(title);
            link->set_sitename("Site");
        }
    };
    addLink("https://a.example/x", "A page");
    addLink("https://b.example/y", ""); // only a url: not shown
    addLink("https://gone.example/", "Gone"); // not in the text
    addLink("https://c.example/z", "C page");
    text->mutable_linkimagemeta()->set_guid("image-file-1");
    text->mutable_linkimagemeta()->set_key("0123456789abcdef");

    ZemvoConvo *convo = freshConvo(QStringLiteral("links"));
    ZemvoInbox *message = inbox(convo, m_carl, QStringLiteral("L"), int(base), ModelTest::serialized(body));
    QCOMPARE(message->metadata.links.size(), 4);
    QCOMPARE(message->metadata.linkImageGuid, QStringLiteral("image-file-1"));
    // The pictures, as the download of the preview image file delivers them.
    const QByteArray png = pngBytes();
    message->metadata.links[0].imageBytes = "not an image";
    message->metadata.links[0].faviconBytes = png;
    message->metadata.links[2].imageBytes = png;
    message->metadata.links[3].imageBytes = png;
    convo->messages.insertItem(QStringLiteral("L"), message);
    Images images;
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    model.setLinkImageStore(&images);
    model.attachMessageList(&convo->messages);
    const QVariantList previews = model.data(model.index(0), MessageModel::LinkRole).toList();
    QCOMPARE(previews.size(), 2);
    const QVariantMap first = previews[0].toMap();
    QCOMPARE(first.value("url").toString(), QStringLiteral("https://a.example/x"));
    QCOMPARE(first.value("imgReference").toString(), QStringLiteral("L_image_01"));
    QCOMPARE(first.value("faviconReference").toString(), QStringLiteral("L_favicon_01"));
    // The link no longer in the text takes no index.
    QCOMPARE(previews[1].toMap().value("imgReference").toString(), QStringLiteral("L_image_11"));

    QVERIFY(model.loadLinkPreviewImages(QStringLiteral("L")));
    QVERIFY(!images.hasImage(QStringLiteral("L_image_01"))); // undecodable
    QVERIFY(images.hasImage(QStringLiteral("L_favicon_01")));
    QVERIFY(images.hasImage(QStringLiteral("L_image_11")));
    QCOMPARE(images.stored.size(), 2);
    QVERIFY(!model.loadLinkPreviewImages(QStringLiteral("nope")));
}

void tst_MessageModel::errorReportLeavesKeysOut()
{
    const QByteArray fileKey("FILEKEY-0123456789");
    MessageBody body;
    MessageBody_File *file = body.mutable_file();
    auto *meta = file->mutable_filemetadata();
    meta->set_name("report.pdf");
    meta->set_guid("guid-1");
    meta->set_key(fileKey.constData(), size_t(fileKey.size()));
    body.set_senderusername("carl");

    ZemvoConvo *convo = freshConvo(QStringLiteral("report"));
    ZemvoInbox *message =
        inbox(convo, m_carl, QStringLiteral("F"), int(base), ModelTest::serialized(body), 6000);
    MessageItem item(message, nullptr);
    const QString report = item.errorBody();
    QVERIFY(report.startsWith(QStringLiteral("\n\n\n\nDo not edit below this line.\n") + QString(80, '=')));
    QVERIFY(report.contains(QStringLiteral("SENDER-ID : ") + m_carl->getServerIDHash() + "\n"));
    QVERIFY(report.contains(QStringLiteral("guid-1")));
    QVERIFY(!report.contains(QStringLiteral("FILEKEY")));
    QVERIFY(message->getBody().file().filemetadata().key() == fileKey.toStdString()); // the body is untouched
    convo->messages.insertItem(QStringLiteral("F"), message); // released with the conversation
}

void tst_MessageModel::cacheResetKeepsTheRoomNameOutOfTheLog()
{
    ZemvoConvo *convo = freshConvo(QStringLiteral("reset"));
    convo->vGroupTag = QStringLiteral("Secret Plans");
    for (int s : {1, 2})
        convo->messages.insertItem(QString::number(s), inbox(convo, m_bob, QString::number(s), int(base) + s,
                                                             textBody(QStringLiteral("x"))));
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    model.attachMessageList(&convo->messages);
    StoreTest::LogCapture &log = StoreTest::LogCapture::instance();
    log.install();
    log.clear();
    emit convo->messages.resetList();
    qInstallMessageHandler(nullptr);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(log.count(QStringLiteral("CACHE MAINTENANCE (cache reset): 2 messages pruned (<redacted>, reset)")), 1);
    QCOMPARE(log.count(QStringLiteral("Secret Plans")), 0);
}

void tst_MessageModel::detachedModelAnswersNothing()
{
    ZemvoConvo *convo = freshConvo(QStringLiteral("detach"));
    convo->messages.insertItem(QStringLiteral("d"), inbox(convo, m_bob, QStringLiteral("d"), int(base),
                                                          textBody(QStringLiteral("x"))));
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    model.attachMessageList(&convo->messages);
    QCOMPARE(model.rowCount(), 1);
    model.setModelState(MessageModel::Detached);
    convo->messages.insertItem(QStringLiteral("e"), inbox(convo, m_bob, QStringLiteral("e"), int(base) + 1,
                                                          textBody(QStringLiteral("y"))));
    QCOMPARE(model.rowCount(), 1);
    model.detachMessageList();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.updateRemainingTTLs();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(changed.count(), 0);
}

// The row's text is the scanned markup with the message's own tags as
// text; the role without decoration keeps the characters, not the stars.
// Every row that is not on its way names the edition's sent mark.
void tst_MessageModel::textShowsItsMarkupEscaped()
{
    ZemvoConvo *convo = freshConvo(QStringLiteral("markup"));
    convo->messages.insertItem(QStringLiteral("m"), inbox(convo, m_bob, QStringLiteral("m"), int(base),
                                                          textBody(QStringLiteral("*bold* <b>not</b> & `x<y`"))));
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    MessageModel::setSentMarkImage(QStringLiteral("sent-mark"));
    model.attachMessageList(&convo->messages);
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex row = model.index(0);
    QCOMPARE(model.data(row, MessageModel::MsgRole).toString(),
             QStringLiteral("<b>bold</b> &lt;b&gt;not&lt;/b&gt; &amp; "
                            "<code style=\"background-color:rgba(128,128,128,20%)\">x&lt;y</code>"));
    QCOMPARE(model.data(row, MessageModel::NoMarkdownMsgRole).toString(), QStringLiteral("bold <b>not</b> & x<y"));
    QCOMPARE(model.data(row, MessageModel::PlainMsgRole).toString(), QStringLiteral("*bold* <b>not</b> & `x<y`"));
    QCOMPARE(model.data(row, MessageModel::StatusImageRole).toString(), QStringLiteral("sent-mark"));
    MessageModel::setSentMarkImage(QString());
}

void tst_MessageModel::plainPieceOnlyWithNothingToRender_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");

    QTest::newRow("words and tags") << "see <b>this</b> & that" << "see <b>this</b> & that";
    QTest::newRow("markup") << "*bold* word" << "";
    QTest::newRow("mention") << "ask @ana" << "";
    const QString words = QStringLiteral("word ").repeated(DisplayTextCap::pieceCharacters);
    QTest::newRow("long: the first piece") << words << words.left(DisplayTextCap::piece(words, 0).end);
}

// A text row whose first piece holds nothing to render gives its
// characters for a plain text item; any other row gives none.
void tst_MessageModel::plainPieceOnlyWithNothingToRender()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    ZemvoConvo *convo = freshConvo(QStringLiteral("plain-") + QTest::currentDataTag());
    convo->messages.insertItem(QStringLiteral("m"), inbox(convo, m_bob, QStringLiteral("m"), int(base), textBody(text)));
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    model.attachMessageList(&convo->messages);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0), MessageModel::PlainPieceRole).toString(), plain);
    QCOMPARE(model.roleNames().value(MessageModel::PlainPieceRole), QByteArray("plainLeadText"));
}

void tst_MessageModel::longTextShowsInPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pieces");

    const int c = DisplayTextCap::pieceCharacters;
    const QString words = QStringLiteral("word ").repeated(3 * c / 5);
    QTest::newRow("words") << words << 3;
    QTest::newRow("line breaks") << QString(3 * DisplayTextCap::pieceLines, QLatin1Char('\n')) << 3;
    // A bold span and escaped characters across the first cut.
    QTest::newRow("markup and escapes across the cut")
        << QString(QString(c - 10, QLatin1Char('x')) + QStringLiteral(" *bold <&> text* ") + QString(c, QLatin1Char('<')))
        << 3;
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("emoji at the cut") << QString(QString(c - 1, QLatin1Char('x')) + smile.repeated(10)) << 2;
}

// A long text shows its first piece; "show more" adds one piece a step
// until the whole text shows, and "show less" goes back to the first. The
// stored text stays whole throughout.
void tst_MessageModel::longTextShowsInPieces()
{
    QFETCH(QString, text);
    QFETCH(int, pieces);
    ZemvoConvo *convo = freshConvo(QStringLiteral("long-") + QTest::currentDataTag());
    convo->messages.insertItem(QStringLiteral("m"), inbox(convo, m_bob, QStringLiteral("m"), int(base), textBody(text)));
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.attachMessageList(&convo->messages);
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex row = model.index(0);
    const auto value = [&](int role) { return model.data(row, role); };
    // Whole escapes and tags that pair up: the cut fell between tokens.
    static const QRegularExpression brokenEntity(QStringLiteral("&(?!lt;|gt;|amp;|quot;)"));
    const auto wellFormed = [](const QString &html) {
        return !html.contains(brokenEntity) && html.count(QStringLiteral("<b>")) == html.count(QStringLiteral("</b>")) &&
               !html.contains(QChar(0xFFFD));
    };
    const QString first = value(MessageModel::MsgRole).toString();
    QVERIFY(wellFormed(first));
    QVERIFY(first.count(QStringLiteral("<br/>")) < DisplayTextCap::pieceLines);
    QVERIFY(first.size() < text.size() || first.count(QStringLiteral("<br/>")) < text.count(QLatin1Char('\n')));
    QCOMPARE(value(MessageModel::PlainMsgRole).toString(), text);
    QCOMPARE(value(MessageModel::IsTruncatedRole).toBool(), true);
    QCOMPARE(value(MessageModel::ShowMoreLabelRole).toString(), QStringLiteral("Show More"));
    QCOMPARE(value(MessageModel::ShowLessLabelRole).toString(), QString());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    for (int step = 1; step < pieces; ++step) {
        model.showMoreText(0);
        QCOMPARE(changed.count(), step);
        QCOMPARE(value(MessageModel::ExpandStepRole).toInt(), step);
        const QStringList more = value(MessageModel::MoreMsgTextsRole).toStringList();
        QCOMPARE(more.size(), step);
        QVERIFY(wellFormed(more.last()));
        QVERIFY(more.last().count(QStringLiteral("<br/>")) < DisplayTextCap::pieceLines);
        QCOMPARE(value(MessageModel::ShowLessLabelRole).toString(), QStringLiteral("Show Less"));
    }
    QCOMPARE(value(MessageModel::IsTruncatedRole).toBool(), false);
    QCOMPARE(value(MessageModel::ShowMoreLabelRole).toString(), QString());
    // Everything shows: another step changes nothing.
    model.showMoreText(0);
    QCOMPARE(changed.count(), pieces - 1);

    model.showLessText(0);
    QCOMPARE(value(MessageModel::ExpandStepRole).toInt(), 0);
    QVERIFY(value(MessageModel::MoreMsgTextsRole).toStringList().isEmpty());
    QCOMPARE(value(MessageModel::IsTruncatedRole).toBool(), true);
    QCOMPARE(value(MessageModel::MsgRole).toString(), first);
    QCOMPARE(value(MessageModel::PlainMsgRole).toString(), text);
    // And again from the first piece.
    model.showMoreText(0);
    QCOMPARE(value(MessageModel::ExpandStepRole).toInt(), 1);
}

void tst_MessageModel::shortTextHasNoMore()
{
    ZemvoConvo *convo = freshConvo(QStringLiteral("short"));
    const QString text = QString(DisplayTextCap::pieceCharacters, QLatin1Char('x'));
    convo->messages.insertItem(QStringLiteral("m"), inbox(convo, m_bob, QStringLiteral("m"), int(base), textBody(text)));
    ModelTest::Owner owner(convo);
    MessageModel model(&owner);
    model.attachMessageList(&convo->messages);
    const QModelIndex row = model.index(0);
    QCOMPARE(model.data(row, MessageModel::MsgRole).toString(), text);
    QCOMPARE(model.data(row, MessageModel::IsTruncatedRole).toBool(), false);
    QCOMPARE(model.data(row, MessageModel::ShowMoreLabelRole).toString(), QString());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.showMoreText(0);
    model.showLessText(0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model.data(row, MessageModel::ExpandStepRole).toInt(), 0);
}

QTEST_MAIN(tst_MessageModel)
#include "tst_messagemodel.moc"
