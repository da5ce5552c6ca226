// The edit and location managers over a real SQLCipher store: edits,
// reactions and live locations handed to them on a worker thread (as the
// commit worker does) change nothing until the GUI thread runs, then change
// the stored targets; the target's reaction list is watched by
// QAbstractItemModelTester throughout. And the bodies the senders build.
#include "ConvoTestStart.h"

#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoEditMessage.h"
#include "ZemvoEditMgr.h"
#include "ZemvoInbox.h"
#include "ZemvoLocationMessage.h"
#include "ZemvoLocationMgr.h"
#include "ZemvoMessage.h"
#include "ZemvoReactionItem.h"
#include "ZemvoReactionList.h"
#include "ZemvoUserList.h"

#include <QAbstractItemModelTester>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

using namespace ZemvoCore;
using ConvoTest::Row;

namespace {

// Stored targets carry this time, received messages start at base + 101, and share ends lie
// between base + 60 and base + 900. The sums stay below the 32-bit limit, which matters because
// received() narrows its time to int.
constexpr qint64 base = 1700000000;
const QString kConvo = QStringLiteral("edits-with-bob");
// The tests also name this reaction as "10084". Both spellings must reach the same row of the
// list, which is why the votes below mix them.
const QString kHeart = QString::fromUtf8("\xE2\x9D\xA4");
const QString kUp = QString::fromUtf8("\xF0\x9F\x91\x8D");

// Goes through std::string because protobuf serializes into one. fromStdString copies by length,
// so zero bytes inside the message survive.
QByteArray serialized(const MessageBody &body)
{
    std::string bytes;
    body.SerializeToString(&bytes);
    return QByteArray::fromStdString(bytes);
}

// Gives a fresh message per call, so a check made through it reads what the bytes say and not what
// some cached field says.
MessageBody parsed(const QByteArray &bytes)
{
    MessageBody body;
    body.ParseFromArray(bytes.constData(), bytes.size());
    return body;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and these cases share the two stored
// targets. The reaction test expects the text to be "helo" still, so it has to stay ahead of the
// edit test, which turns it into "hello".
class tst_ZemvoEditMgr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void reactionsCrossToTheGuiThread();
    void textEditsKeepToTheSender();
    void liveLocationsKeepTheLaterEnd();
    void sendersBuildTheWireForms();

private:
    // Builds a message as if it had arrived from the sender, without storing it. The pointer stays
    // owned by m_received, so callers must not delete it.
    ZemvoInbox *received(const QString &sender, int type, const MessageBody &body);
    // Hands the message to the manager on a thread of its own, as the
    // commit worker does; nothing the GUI thread owns has run yet then.
    void commitOnWorker(ZemvoMsgSubscriber *manager, ZemvoMessage *message);
    // Looks the message up in the reloaded conversation. The result belongs to the conversation,
    // not to the test.
    ZemvoMessage *target(const QString &msgID) const;

    // Removed only when the test object is destroyed, after cleanupTestCase has signed out of the
    // store.
    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoConvo *m_convo = nullptr;
    // Both managers are created on the main thread with the test object, while their
    // processControlMessage runs on worker threads.
    ZemvoEditMgr m_edits;
    ZemvoLocationMgr m_locations;
    // Deleted only at the end: what a manager queues for the GUI thread runs after commitOnWorker
    // has returned, so a message must outlive its own commit.
    QList<ZemvoMessage *> m_received;
};

void tst_ZemvoEditMgr::initTestCase()
{
    // Installed before anything can log, as the reaction test later looks for an exact line in the
    // captured output.
    StoreTest::LogCapture::instance().install();
    if (!ConvoTest::signIn(m_dir, ZemvoEditionEnterprise, m_environment))
        return;
    ZemvoUser *bob = ConvoTest::user(QStringLiteral("bob"));
    // Both users must exist before the rows are built: bob is the sender of both targets and
    // carol's hash goes into the stored vote.
    QVERIFY(bob && ConvoTest::user(QStringLiteral("carol")));
    auto *convo = new ZemvoConvo(kConvo, QString(), {bob}, 3600, ZemvoConvo::OneToOne, true, 0, false);
    // The rows below refer to the conversation by this id, so it must have been assigned before
    // they are made.
    QVERIFY(convo->id() > 0);

    MessageBody text;
    text.mutable_text()->set_text("helo");
    // One vote by carol gives the loaded message a reaction list from the start. Voters are named
    // by their server ID hash, while the row names its sender by userIDHash.
    MessageBody_Reaction *heart = text.add_reactions();
    heart->set_identifier(kHeart.toStdString());
    heart->add_userids(getUserWithUserID("carol")->getServerIDHash().toStdString());
    MessageBody location;
    location.mutable_location()->set_latitude(10);
    location.mutable_location()->set_longitude(20);
    location.mutable_location()->set_shareexpiration(base + 600);
    QList<Row> rows;
    // The tuples must deduce to the same type for the braced list to compile, so both hold a plain
    // string literal, an int and a MessageBody.
    for (const auto &[id, type, body] : {std::tuple{"text", 1000, text}, std::tuple{"location", 8000, location}}) {
        Row r = ConvoTest::row(id, convo->id(), kConvo, base, type);
        r.isRead = true;
        r.bodyData = serialized(body);
        r.senderUserID = bob->userIDHash;
        rows << r;
    }
    QVERIFY(ConvoTest::storeRows(rows));
    // Signing out and in again makes the targets come from the store and not from the objects
    // built above. From here on only m_convo is used, and the local convo pointer is left alone.
    RowTest::signOut();
    QVERIFY(RowTest::signIn());
    // Users are loaded before the conversations that have them as members.
    loadAllUsers(false);
    ZemvoConvo::loadAllConvos(true, false);
    m_convo = getConvoWithVGroupID(kConvo);
    QVERIFY(m_convo);
}

void tst_ZemvoEditMgr::cleanupTestCase()
{
    // Runs outstanding deleteLater calls while the session and the environment still exist. With
    // no event loop running here they have to be sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (ZemvoMessage *message : qAsConst(m_received))
        delete message;
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

ZemvoInbox *tst_ZemvoEditMgr::received(const QString &sender, int type, const MessageBody &body)
{
    // Counts across all tests, so ids never repeat: the first message is "edit-1" at base + 101
    // with number 901, the next "edit-2" at base + 102 with 902.
    static int serial = 0;
    ++serial;
    auto *message = new ZemvoInbox(MsgState_Ready, false, QStringLiteral("edit-%1").arg(serial), kConvo, type, 0,
                                   int(base + 100 + serial), 0, QStringLiteral("app-of-sender"),
                                   getUserWithUserID(sender)->userIDHash, 900 + serial, nullptr);
    message->setPersist(false);
    // The body is set as bytes and then parsed, so the managers work on a message that has been
    // through the wire format.
    message->bodyData = serialized(body);
    message->parseBody(false, false);
    m_received << message;
    return message;
}

void tst_ZemvoEditMgr::commitOnWorker(ZemvoMsgSubscriber *manager, ZemvoMessage *message)
{
    // A failing QVERIFY in here records the failure and returns from the lambda only, so the
    // thread still ends normally.
    std::unique_ptr<QThread> worker(QThread::create([manager, message] {
        QVERIFY(manager->processControlMessage(message));
    }));
    worker->start();
    // wait() blocks this thread without running its event loop. Work queued for the GUI thread is
    // therefore still pending on return, which is what lets callers check that nothing has changed
    // yet.
    QVERIFY(worker->wait(10000));
}

ZemvoMessage *tst_ZemvoEditMgr::target(const QString &msgID) const
{
    return m_convo->getMessageWithMsgID(msgID);
}

void tst_ZemvoEditMgr::reactionsCrossToTheGuiThread()
{
    ZemvoMessage *text = target("text");
    QVERIFY(text && text->reactions);
    // A QPointer because the list is deleted during the test. It turns null at that moment, where
    // a plain pointer would dangle.
    QPointer<ZemvoReactionList> list = text->reactions;
    QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The order by votes is a model of its own, so it is watched separately. In QtTest mode an
    // inconsistent signal or index from either model fails the test.
    QAbstractItemModelTester byVotes(list->sortedByVotes(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Builds a vote on the "text" target: added true casts it, false takes it back. The voter is
    // not in the body but comes from the message's sender.
    auto reaction = [](const QString &identifier, bool added) {
        MessageBody body;
        body.mutable_reactionmessage()->set_messageid("text");
        body.mutable_reactionmessage()->set_identifier(identifier.toStdString());
        body.mutable_reactionmessage()->set_added(added);
        return body;
    };
    commitOnWorker(&m_edits, received("bob", ZemvoBodyContent::MsgType_ReactionEdit, reaction("10084", true)));
    QCOMPARE(list->at(0)->voteCount(), 1); // not yet: the list is the GUI thread's
    // QTRY_COMPARE runs the event loop until the value fits. Carol's stored vote and bob's make 2,
    // and the row count of 1 shows that "10084" joined the existing reaction.
    QTRY_COMPARE(list->at(0)->voteCount(), 2);
    QCOMPARE(list->rowCount(), 1);

    // A new reaction, then the last votes of both are removed.
    commitOnWorker(&m_edits, received("bob", ZemvoBodyContent::MsgType_ReactionEdit, reaction(kUp, true)));
    QTRY_COMPARE(list->rowCount(), 2);
    // The heart has two votes and the new reaction one, so the heart comes first.
    QCOMPARE(list->sortedByVotes()->index(0, 0).data(ZemvoReactionList::UnicodeIDRole).toString(), kHeart);
    // Bob's first removal empties the new reaction's row, his second takes the heart from 2 to 1,
    // and carol's takes it to 0. Each heart vote is removed by the other spelling than the one it
    // was cast with.
    const std::pair<const char *, QString> removals[] = {{"bob", kUp}, {"bob", kHeart}, {"carol", "10084"}};
    // All three are committed before the event loop runs again, so the GUI thread has several
    // changes waiting at once.
    for (const auto &[who, identifier] : removals)
        commitOnWorker(&m_edits, received(who, ZemvoBodyContent::MsgType_ReactionEdit, reaction(identifier, false)));
    // With the last vote gone the message drops its list altogether instead of keeping an empty
    // one, so code that holds a message must expect reactions to be null.
    QTRY_VERIFY(!text->reactions);
    QTRY_VERIFY(list.isNull()); // released by deleteLater
    QCOMPARE(parsed(text->bodyData).reactions_size(), 0);
    // The stored row is rewritten too, and the rest of the body has to survive that: the text is
    // still "helo".
    const MessageBody stored = parsed(ConvoTest::storedBodyData("text"));
    QCOMPARE(stored.reactions_size(), 0);
    QCOMPARE(QString::fromStdString(stored.text().text()), QStringLiteral("helo"));

    // A reaction on a message that is not here is dropped on the worker.
    StoreTest::LogCapture::instance().clear();
    MessageBody gone = reaction(kUp, true);
    gone.mutable_reactionmessage()->set_messageid("no-such-message");
    commitOnWorker(&m_edits, received("bob", ZemvoBodyContent::MsgType_ReactionEdit, gone));
    // Checked without waiting: the message is dropped during the commit itself, so the line is
    // there once the worker has ended.
    QVERIFY(StoreTest::LogCapture::instance().lines().contains(
        "EDIT REACTION: Ignored, as original message has been expired, recalled, or deleted."));
}

void tst_ZemvoEditMgr::textEditsKeepToTheSender()
{
    ZemvoMessage *text = target("text");
    // The new words travel in editcontent together with the id of the message they replace, while
    // the edited flag and the timestamp sit on the body itself.
    auto edit = [](const char *words) {
        MessageBody body;
        body.mutable_editcontent()->set_messageid("text");
        body.mutable_editcontent()->mutable_text()->set_text(words);
        body.set_iscontentedited(true);
        body.set_edittimestamp(0);
        return body;
    };
    commitOnWorker(&m_edits, received("carol", ZemvoBodyContent::MsgType_Edit, edit("forged")));
    commitOnWorker(&m_edits, received("bob", ZemvoBodyContent::MsgType_Edit, edit("hello")));
    // Both commits have returned, yet the text is unchanged, as the event loop has not run since.
    QCOMPARE(text->bodyText, QStringLiteral("helo"));
    QTRY_COMPARE(text->bodyText, QStringLiteral("hello"));
    QVERIFY(text->isContentEdited);
    // Gives anything still queued its turn before the text is compared again.
    QCoreApplication::processEvents();
    QCOMPARE(text->bodyText, QStringLiteral("hello")); // carol's edit was refused, not late
    // The cached bodyText and the body bytes are separate copies, and an edit has to change both.
    QCOMPARE(QString::fromStdString(parsed(text->bodyData).text().text()), QStringLiteral("hello"));
}

void tst_ZemvoEditMgr::liveLocationsKeepTheLaterEnd()
{
    ZemvoUser *bob = getUserWithUserID("bob");
    ZemvoMessage *location = target("location");
    QVERIFY(location);
    // A location at the top of the body is a message of its own. The live update further down
    // carries its location inside an edit part that names an existing message.
    auto share = [](double latitude, qint64 end) {
        MessageBody body;
        body.mutable_location()->set_latitude(latitude);
        body.mutable_location()->set_longitude(1);
        body.mutable_location()->set_shareexpiration(end);
        body.set_edittimestamp(0);
        return body;
    };
    // Two live location messages: the later end stays, whatever the order.
    for (const auto &[latitude, end, kept] : {std::tuple{30.0, base + 900, base + 900},
                                              std::tuple{31.0, base + 300, base + 900}}) {
        ZemvoInbox *message = received("bob", ZemvoBodyContent::MsgType_Location, share(latitude, end));
        commitOnWorker(&m_locations, message);
        // Set for the second message too, although its end is not taken over: a row keeps its own
        // position whatever happens to the user's share.
        QCOMPARE(message->latitude, latitude); // the row's own cache, set on the worker
        QTRY_COMPARE(bob->getLocationShareExpiration(), kept);
    }
    // A live update moves the stored location message and sets the end.
    MessageBody update;
    update.mutable_edit()->set_messageid("location");
    update.mutable_edit()->mutable_location()->set_latitude(52.5);
    update.mutable_edit()->mutable_location()->set_longitude(13.4);
    // Earlier than the base + 900 in force, to show that an update sets the end outright and can
    // shorten a share, unlike the separate messages above.
    update.mutable_edit()->mutable_location()->set_shareexpiration(base + 200);
    commitOnWorker(&m_edits, received("bob", ZemvoBodyContent::MsgType_Edit, update));
    QCOMPARE(location->latitude, 10.0);
    QTRY_COMPARE(location->latitude, 52.5);
    QCOMPARE(bob->getLocationShareExpiration(), base + 200);
    // The share now points to the stored message that was updated, not to the message that brought
    // the update.
    QCOMPARE(bob->getLocationShareMsgID(), QStringLiteral("location"));
    QCOMPARE(parsed(location->bodyData).location().latitude(), 52.5);
}

void tst_ZemvoEditMgr::sendersBuildTheWireForms()
{
    ZemvoUser *bob = getUserWithUserID("bob");
    MessageBody_ReactionMessage reaction;
    reaction.set_identifier("10084");
    reaction.set_added(true);
    MessageBody_Text text;
    text.set_text("new words");
    MessageBody_Location where;
    where.set_latitude(1.5);
    // Each case builds its edit through a function, since the constructors differ by payload. The
    // lambdas refer to the locals above, so they may run only inside this test.
    struct Case
    {
        const char *name;
        std::function<ZemvoEditMessage()> make;
        int type;
        MessageBody::ContentCase content;
    };
    // Reactions have type 9100, everything else 9000. For text the last argument decides the part
    // used: true gives editcontent, false gives edit. An unknown conversation still yields a valid
    // edit, but its body has no content part.
    const QList<Case> cases = {
        {"reaction", [&] { return ZemvoEditMessage("m", reaction, kConvo); }, 9100, MessageBody::kReactionMessage},
        {"content edit", [&] { return ZemvoEditMessage("m", text, kConvo, true); }, 9000, MessageBody::kEditContent},
        {"link preview", [&] { return ZemvoEditMessage("m", text, kConvo, false); }, 9000, MessageBody::kEdit},
        {"live location", [&] { return ZemvoEditMessage("m", where, kConvo); }, 9000, MessageBody::kEdit},
        {"conversation gone", [&] { return ZemvoEditMessage("m", text, "no-such-convo", true); }, 9000,
         MessageBody::CONTENT_NOT_SET},
    };
    for (const Case &c : cases) {
        const ZemvoEditMessage edit = c.make();
        QVERIFY2(edit.isValid(), c.name);
        QCOMPARE(edit.messageType(), c.type);
        QByteArray bytes;
        edit.serialize(bytes);
        const MessageBody body = parsed(bytes);
        QVERIFY2(body.content_case() == c.content, c.name);
        QCOMPARE(QString::fromStdString(body.senderusername()), getSelfUser()->getUserID());
        // Without a conversation there is nobody to address, so the checks of the target users do
        // not apply.
        if (c.content == MessageBody::CONTENT_NOT_SET)
            continue;
        // Bob alone is named, not the signed-in user: by user ID in the first list and by server
        // ID hash in the second.
        QCOMPARE(body.targetusers_size(), 1);
        QCOMPARE(QString::fromStdString(body.targetusers(0)), QStringLiteral("bob"));
        QCOMPARE(QString::fromStdString(body.targetusersv2(0).userid()), bob->getServerIDHash());
        // Only a change of the user's own words counts as edited. A link preview, a live location
        // and a reaction leave the flag false.
        QCOMPARE(body.iscontentedited(), c.content == MessageBody::kEditContent);
    }
    // The received form is read back into the same edit.
    QByteArray bytes;
    ZemvoEditMessage("text", reaction, kConvo).serialize(bytes);
    // The body names the signed-in user as its sender, but the row comes from carol. The edit read
    // back must report carol, so the row decides and not the body.
    ZemvoInbox *row = received("carol", ZemvoBodyContent::MsgType_ReactionEdit, parsed(bytes));
    const ZemvoEditMessage back(row);
    QVERIFY(back.isValid());
    QCOMPARE(back.payload(), ZemvoEditMessage::Payload::Reaction);
    QCOMPARE(back.messageID(), QStringLiteral("text"));
    QCOMPARE(back.sender(), getUserWithUserID("carol"));

    // A location message: its position and end, and editTimestamp always.
    ZemvoLocationMessage record;
    record.latitude = 48.1;
    record.longitude = 11.6;
    record.shareExpiration = base + 60;
    record.vGroupID = kConvo;
    // The same buffer is used again. Serialize replaces its content, or the location written here
    // would still be found after the second call.
    record.serialize(bytes);
    ZemvoLocationMessage read = ZemvoLocationMessage::fromBody(parsed(bytes), kConvo);
    QVERIFY(read.valid);
    QCOMPARE(read.latitude, 48.1);
    QCOMPARE(read.shareExpiration, base + 60);
    QVERIFY(parsed(bytes).has_edittimestamp());
    // Without its conversation the record writes no location, but the timestamp is still there.
    record.vGroupID = QStringLiteral("no-such-convo");
    record.serialize(bytes);
    QVERIFY(!parsed(bytes).has_location());
    QVERIFY(parsed(bytes).has_edittimestamp());
}

// The guiless main supplies a QCoreApplication, whose event loop delivers the queued work. The
// main thread plays the GUI thread here.
QTEST_GUILESS_MAIN(tst_ZemvoEditMgr)
#include "tst_ZemvoEditMgr.moc"
