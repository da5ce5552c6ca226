// Message bodies over a real store and a real core session: outgoing bodies
// read back by protoc, received bodies to display texts (cuts in UTF-16
// units, mentions, control texts and masks, decryption errors, bad input),
// download error texts, upload errors, the decryption-error placeholder,
// wiping, read and expiry times, suspect users and the message-error lines.
#include "MessageTestSupport.h"
#include "RowTestSession.h"
#include "StoreTestSupport.h"

#include "EnvironmentMgr.h"
#include "ZemvoLogger.h"
#include "ZemvoMessageBodies.h"
#include "TestMessageEnvironment.h"
#include "ZemvoAPICodeStrings.h"
#include "ZemvoMessagePersistence.h"
#include "ZemvoStatusStrings.h"
#include "ZemvoProcessValues.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserList.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

using namespace ZemvoCore;
using MessageTest::Convo;

namespace {

// The partial form skips the check for required fields, so a test can write a body that lacks one,
// as the "missing required cut end" case does with a cut that has a start and no end.
QByteArray serialized(const MessageBody &body)
{
    std::string bytes;
    body.SerializePartialToString(&bytes);
    return QByteArray::fromStdString(bytes);
}

// protoc's text form of a serialised body, read with the schema files.
QString protocDecode(const QByteArray &bytes)
{
    // The schema is read from the source tree, so the environment variable must name the source
    // root. If it is unset, the path starts at /zemvo-sdk, and protoc fails unless the schema is
    // there.
    const QString protoDir = qEnvironmentVariable("ZEMVO_SOURCE_DIR") + "/zemvo-sdk/libs/ZemvoProto/messages";
    QProcess protoc;
    protoc.start(QStringLiteral("protoc"), {"--proto_path=" + protoDir, "--decode=MessageBody",
                                            protoDir + "/MessageBody.proto"});
    protoc.write(bytes);
    // protoc reads its standard input to the end before it decodes. Without closing the channel it
    // would keep waiting, and the call below would run into its 30 second limit.
    protoc.closeWriteChannel();
    // A protoc that can't start, hangs or rejects the bytes gives a marker text instead of an
    // empty string, so the failed comparison in the calling test shows protoc's own message.
    if (!protoc.waitForFinished(30000) || protoc.exitCode() != 0)
        return QStringLiteral("<protoc failed: %1>").arg(QString::fromUtf8(protoc.readAllStandardError()));
    return QString::fromUtf8(protoc.readAllStandardOutput());
}

// Each pair is a start and an end index, and the end is the last unit removed, not one past it:
// {5, 10} takes six units out of "Hello world". Pairs are added unchecked and in the given order,
// so tests can pass reversed or overlong cuts.
MessageBody textBody(const QString &text, const QList<QPair<int, int>> &cuts = {})
{
    MessageBody body;
    body.mutable_text()->set_text(text.toStdString());
    for (const auto &cut : cuts) {
        MessageBody_Text_TextCut *entry = body.mutable_text()->add_textcut();
        entry->set_startindex(quint64(cut.first));
        entry->set_endindex(quint64(cut.second));
    }
    return body;
}

} // namespace

// QTest::addColumn and QFETCH carry the body through the meta-type system, which needs this
// declaration at global scope and before its first use.
Q_DECLARE_METATYPE(MessageBody)

class tst_ZemvoMessageBodies : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, then init and cleanup around every data row as well as every
    // plain test, and cleanupTestCase last. The rooms, the session and bob therefore live through
    // all tests, while messages live for one row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void outgoingBodiesDecodeWithProtoc_data();
    void outgoingBodiesDecodeWithProtoc();
    void receivedBodiesGiveDisplayTexts_data();
    void receivedBodiesGiveDisplayTexts();
    void badBodiesAreLoggedWithoutTheirText();
    void damagedBodiesNeverCrash();
    void mentionsAndBotContent();
    void controlTextsAndMasks_data();
    void controlTextsAndMasks();
    void downloadErrorTexts_data();
    void downloadErrorTexts();
    void decryptionErrorPlaceholder();
    void uploadErrors();
    void wipeBodyOverwritesInPlace();
    void markReadAndExpiry();
    void suspectUsers();
    void messageErrorLines();
    void senderResolution();

private:
    ZemvoUser *knownUser(const QString &userId);
    ZemvoInbox *received(const MessageBody &body, ZemvoUser *sender = nullptr);

    // The store lives in this directory, which is removed when the test object is destroyed, after
    // cleanupTestCase has signed out.
    QTemporaryDir m_dir;
    RowTest::Account m_accountKeys;
    ZemvoSessionRef m_session = nullptr;
    Convo *m_room = nullptr;
    Convo *m_direct = nullptr;
    ZemvoUser *m_bob = nullptr;
    // Owns the messages of the running test or row. Whatever a test creates goes in here, so that
    // cleanup frees it even when a check fails and the test returns early.
    QList<ZemvoMessage *> m_messages;
    // The application's time in seconds as the messages see it, with -1 for no clock. Tests move
    // time by assigning to it, and init puts it back.
    qint64 m_clock = -1;
    // The network's configuration, as the runtime makes it.
    EnvironmentMgr m_environment{ZemvoEditionEnterprise, true};
};

// The order matters: the data directory is set before the store is created in it, the account
// exists before the sign-in, and the conversations and bob are made only with a session open. Ann
// is the signed-in user, so getSelfUser means her in every test.
void tst_ZemvoMessageBodies::initTestCase()
{
    StoreTest::LogCapture::instance().install();
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
    m_accountKeys = RowTest::generateAccount(QStringLiteral("ann@example.com"));
    QVERIFY(RowTest::createStore(m_accountKeys));
    m_session = RowTest::signIn();
    QVERIFY(m_session);
    TestMessageEnvironment &links = TestMessageEnvironment::shared();
    // The lambda reads the member at each call and keeps no copy, so a later assignment to m_clock
    // takes effect at once.
    links.clock = [this] { return m_clock; };
    m_room = new Convo(1, QStringLiteral("S-room-1"), 1);
    m_direct = new Convo(2, QStringLiteral("Pdirect-2"), 0);
    QVERIFY(m_room->stored && m_direct->stored);
    m_bob = knownUser(QStringLiteral("bob@example.com"));
    QVERIFY(m_bob);
    // Bob is the only member set here, which is why the one-to-one rows of the outgoing test
    // expect him as the single target user.
    m_direct->members = {m_bob};
}

// Puts back the settings that tests change. A failed check returns from a test at once and skips
// any reset at its end, so the reset has to happen here for the next test to start from the same
// state.
void tst_ZemvoMessageBodies::init()
{
    StoreTest::LogCapture::instance().clear();
    m_clock = -1;
    m_environment.setMaxMessageBOR(qlonglong(0));
    ZemvoLogger::setRedactLogs(false);
}

// Runs after failed rows too. The table is emptied as well as the list, because message names such
// as "in-0" start again in the next test and must not meet rows left from the last one.
void tst_ZemvoMessageBodies::cleanup()
{
    qDeleteAll(m_messages);
    // qDeleteAll frees the objects but leaves the pointers in the list. Without the clear, the
    // next cleanup would delete them a second time.
    m_messages.clear();
    ZemvoDBAdapter::execQuery(QStringLiteral("DELETE FROM Zemvo_Message")).finish();
}

// Also runs when initTestCase has failed. The conversations are then possibly still null, which
// delete accepts. They go before the session is closed.
void tst_ZemvoMessageBodies::cleanupTestCase()
{
    delete m_room;
    delete m_direct;
    RowTest::signOut();
}

// Creates a user, stores it and puts it in the user list. Later checks compare pointers, so
// looking bob up by his hash has to lead to this very object. Returns null when creation reports a
// status other than 1.
ZemvoUser *tst_ZemvoMessageBodies::knownUser(const QString &userId)
{
    int status = 0;
    ZemvoUser *user = createUserWithUsername(userId, status);
    if (status != 1 || !user)
        return nullptr;
    user->Save();
    user->addToUserList();
    return user;
}

// Makes an inbox message in the room with timestamp 1000 and parses the body into it. The number
// in its name is the count of messages so far, and since each call adds one, the names from this
// helper stay distinct within a test.
ZemvoInbox *tst_ZemvoMessageBodies::received(const MessageBody &body, ZemvoUser *sender)
{
    auto *m = MessageTest::inbox(m_room, QStringLiteral("in-%1").arg(m_messages.size()), 1000, 0, 0);
    // The sender is set before the body is parsed, and its hash and pointer are set together so
    // that they name the same user. Without a sender, the message keeps the one that
    // MessageTest::inbox gave it.
    if (sender) {
        m->senderUserID = sender->userIDHash;
        m->senderUser = sender;
    }
    m_messages << m;
    m->setBodyData(serialized(body), false, false);
    return m;
}

// The expected texts hold placeholders because user IDs and hashes are filled in from the live
// users at run time. protoc prints fields in the order of their field numbers, so the rows don't
// depend on the order in which the builder sets them.
void tst_ZemvoMessageBodies::outgoingBodiesDecodeWithProtoc_data()
{
    QTest::addColumn<bool>("room");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("mentionsAll");
    QTest::addColumn<QString>("expected"); // {self}, {bob}: user IDs; {hash}: bob's hash
    // A one-to-one body names its receivers in targetUsers and targetUsersv2 and carries no
    // mention list, although the test passes the same mentions for every row.
    QTest::newRow("one-to-one with targets") << false << false << false
                                             << "senderUserName: \"{self}\"\ntext {\n  text: \"hi @bob\"\n"
                                                "  textCut {\n    startIndex: 0\n    endIndex: 1\n  }\n}\n"
                                                "targetUsers: \"{bob}\"\ntargetUsersv2 {\n  userid: \"{hash}\"\n"
                                                "  username: \"{bob}\"\n}\ninReplyTo: \"m-0\"\n";
    // The mention without a user is written with the ID "@all", and it comes second because it was
    // added second.
    QTest::newRow("room mentions, @all written")
        << true << false << true
        << "senderUserName: \"{self}\"\ntext {\n  text: \"hi @bob\"\n  mentionList {\n    startIndex: 3\n"
           "    endIndex: 7\n    userid: \"{hash}\"\n  }\n  mentionList {\n    startIndex: 0\n    endIndex: 2\n"
           "    userid: \"@all\"\n  }\n  textCut {\n    startIndex: 0\n    endIndex: 1\n  }\n}\ninReplyTo: \"m-0\"\n";
    // The same mentions go in as in the row above, but with mentionsAll false the entry without a
    // user is left out and bob's stays.
    QTest::newRow("room mentions, @all dropped")
        << true << false << false
        << "senderUserName: \"{self}\"\ntext {\n  text: \"hi @bob\"\n  mentionList {\n    startIndex: 3\n"
           "    endIndex: 7\n    userid: \"{hash}\"\n  }\n  textCut {\n    startIndex: 0\n    endIndex: 1\n  }\n}\n"
           "inReplyTo: \"m-0\"\n";
    // In an edit, the new text and its cuts sit inside editContent beside the ID of the edited
    // message, and there is no top-level text. The targets are written as for any one-to-one
    // message.
    QTest::newRow("edit") << false << true << false
                          << "senderUserName: \"{self}\"\ntargetUsers: \"{bob}\"\ntargetUsersv2 {\n  userid: \"{hash}\"\n"
                             "  username: \"{bob}\"\n}\neditTimestamp: 0\ninReplyTo: \"m-0\"\nisContentEdited: true\n"
                             "editContent {\n  messageID: \"m-9\"\n  text {\n    text: \"hi @bob\"\n"
                             "    textCut {\n      startIndex: 0\n      endIndex: 1\n    }\n  }\n}\n";
}

void tst_ZemvoMessageBodies::outgoingBodiesDecodeWithProtoc()
{
    QFETCH(bool, room);
    QFETCH(bool, edit);
    QFETCH(bool, mentionsAll);
    QFETCH(QString, expected);
    ZemvoMessageMetadata metadata;
    metadata.replyToMessageId = QStringLiteral("m-0");
    if (edit)
        metadata.setEditMessageId(QStringLiteral("m-9"));
    // A mention's end is one past its last character, unlike a cut's: "@bob" fills places 3 to 6
    // of "hi @bob", so its end is 7.
    metadata.addMention({m_bob, 3, 7, false, false});
    // A null user makes this the mention of everyone. Whether it is written depends on
    // mentionsAll, set next.
    metadata.addMention({nullptr, 0, 2, false, false});
    metadata.mentionsAll = mentionsAll;
    metadata.textCuts = {{0, 1}};
    const QByteArray bytes = buildTextMessageBody(QStringLiteral("hi @bob"), room ? m_room : m_direct, metadata);
    QVERIFY(!bytes.isEmpty());
    ZemvoUser *self = getSelfUser();
    QVERIFY(self);
    expected.replace(QStringLiteral("{self}"), self->getUserID());
    expected.replace(QStringLiteral("{bob}"), m_bob->getUserID());
    expected.replace(QStringLiteral("{hash}"), m_bob->getServerIDHash());
    QCOMPARE(protocDecode(bytes), expected);
}

void tst_ZemvoMessageBodies::receivedBodiesGiveDisplayTexts_data()
{
    QTest::addColumn<MessageBody>("body");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << textBody("hello") << 1000 << "hello";
    // "Hello world" has units 0 to 10. The cut takes 5 to 10 with both ends included, which is the
    // space and "world".
    QTest::newRow("one cut keeps five") << textBody("Hello world", {{5, 10}}) << 1000 << "Hello";
    // Both cuts count places in the original text, so the later one must go first: taking 6 to 7
    // gives "01234589A", then 0 to 1 gives "234589A". In the other order, the second cut would hit
    // 8 and 9 and leave "234567A".
    QTest::newRow("two cuts, highest first") << textBody("0123456789A", {{0, 1}, {6, 7}}) << 1000 << "234589A";
    // The emoji is one character but two UTF-16 units, so the cut 1 to 2 removes it whole. The
    // literal is split before "bc" because b and c are hex digits and would be read as part of the
    // \x80 escape.
    QTest::newRow("cut counts UTF-16 units")
        << textBody(QString::fromUtf8("a\xF0\x9F\x98\x80" "bc"), {{1, 2}}) << 1000 << "abc";
    QTest::newRow("reversed cut skipped") << textBody("abcdef", {{4, 3}}) << 1000 << "abcdef";
    // The last unit is at 5, so this end lies one past it. Such a cut is still applied and removes
    // the whole text, where the reversed cut above is ignored.
    QTest::newRow("cut to the length") << textBody("abcdef", {{0, 6}}) << 1000 << "";
    // Calling mutable_text marks the text part as present with nothing in it. The body thus counts
    // as a text message, and the missing string shows as "Error".
    MessageBody empty;
    empty.mutable_text();
    QTest::newRow("text without its text") << empty << 1000 << "Error";
    MessageBody location;
    location.mutable_location()->set_latitude(1.5);
    QTest::newRow("location") << location << 8000 << "I sent my location:";
    // The failed message's own type, held inside the error, picks the wording: 4002 gives a
    // settings line that names the sender, while 1000 in the next row gives the general sentence.
    MessageBody failedControl;
    failedControl.mutable_decryptionerror()->set_messagetype(4002);
    QTest::newRow("undecryptable control") << failedControl << -1000 << "bob@example.com has changed settings: ";
    MessageBody failedText;
    failedText.mutable_decryptionerror()->set_messagetype(1000);
    QTest::newRow("undecryptable text") << failedText << -1000 << "Unable to read message.";
    // U+202E turns the reading direction, so this name would show as "evilexe.txt" and hide its
    // real ending. The mark has to be gone from the stored file name, and the body text stays
    // empty.
    MessageBody file;
    file.mutable_file()->mutable_filemetadata()->set_name(QString::fromUtf8("evil\u202Etxt.exe").toStdString());
    QTest::newRow("file") << file << 6000 << "";
    MessageBody editBody;
    editBody.mutable_editcontent()->set_messageid("m-1");
    QTest::newRow("edit leaves the text") << editBody << 9000 << "previous";
}

void tst_ZemvoMessageBodies::receivedBodiesGiveDisplayTexts()
{
    QFETCH(MessageBody, body);
    QFETCH(int, type);
    QFETCH(QString, expected);
    ZemvoInbox *m = MessageTest::inbox(m_room, QStringLiteral("in"), 1000, 0, 0, type);
    m_messages << m;
    m->senderUserID = m_bob->userIDHash;
    // A known earlier text tells a body that sets an empty text, as the file row does, from one
    // that leaves the text alone, as the edit row does.
    m->bodyText = QStringLiteral("previous");
    // No separate Save follows, so the stored text compared at the end comes from this call with
    // its last argument true.
    m->setBodyData(serialized(body), false, true);
    QCOMPARE(m->bodyText, expected);
    if (type == 6000)
        QCOMPARE(m->msgFileName, QStringLiteral("eviltxt.exe"));
    // Stored as displayed.
    QCOMPARE(MessageTest::scalar(QStringLiteral("SELECT bodyText FROM Zemvo_Message WHERE _id = %1").arg(m->id()))
                 .toString(),
             expected);
}

// Each bad body must keep the earlier text, log its line exactly once and put none of its content
// in the log. The word "classified" is in every case's bytes as the marker to search for.
void tst_ZemvoMessageBodies::badBodiesAreLoggedWithoutTheirText()
{
    // Cutting three bytes off leaves length prefixes that promise more than is there, so the
    // parser runs out of input.
    const QByteArray good = serialized(textBody("classified plans"));
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *logLine;
    } cases[] = {
        {"truncated", good.left(good.size() - 3), "Protocol Buffer Parsing Error."},
        {"garbage", QByteArray("\xff\xff\xff\xff classified", 15), "Protocol Buffer Parsing Error."},
        {"no content", [] {
             // These bytes parse without error, but none of the content kinds is set. protobuf
             // reports that as case 0, hence the different log line.
             MessageBody b;
             b.set_senderusername("classified sender");
             return serialized(b);
         }(), "Protocol Buffer Unknown Message Type. Type = 0"},
        {"missing required cut end", [] {
             // The bytes are well formed but the cut has no end index. A full parse checks
             // required fields and refuses the body, so it ends in the same log line as broken
             // bytes.
             MessageBody b = textBody("classified");
             b.mutable_text()->add_textcut()->set_startindex(1);
             return serialized(b);
         }(), "Protocol Buffer Parsing Error."},
    };
    for (const auto &c : cases) {
        // init clears the log only once for the whole test, so without this the parsing error of
        // the first case would be counted again in the second.
        StoreTest::LogCapture::instance().clear();
        ZemvoInbox *m = MessageTest::inbox(m_room, QString::fromLatin1(c.name), 1000, 0, 0);
        m_messages << m;
        m->bodyText = QStringLiteral("previous");
        m->setBodyData(c.bytes, false, false);
        QCOMPARE(m->bodyText, QStringLiteral("previous"));
        // The cases are a plain loop and not data rows, so the name is passed along to show which
        // one failed.
        QVERIFY2(StoreTest::LogCapture::instance().count(QString::fromLatin1(c.logLine)) == 1, c.name);
        QCOMPARE(StoreTest::LogCapture::instance().count(QStringLiteral("classified")), 0);
        // The row is not dropped: it is stored as it came.
        QCOMPARE(bulkInsertMessages({m}, true), 1);
        QCOMPARE(MessageTest::scalar(QStringLiteral("SELECT bodyData FROM Zemvo_Message WHERE _id = %1").arg(m->id()))
                     .toByteArray(),
                 c.bytes);
    }
}

// Bytes of real bodies with some of them changed: every parse either reads
// a body or keeps the previous text, and never leaves the message unusable.
void tst_ZemvoMessageBodies::damagedBodiesNeverCrash()
{
    ZemvoMessageMetadata metadata;
    metadata.addMention({m_bob, 0, 3, false, false});
    metadata.addButton(QStringLiteral("dm"), QStringLiteral("Ask"), QString(), 0, true, QStringLiteral("dm"),
                       QStringLiteral("send"), QStringLiteral("id"), QStringLiteral("alias"));
    metadata.tableName = QStringLiteral("T");
    metadata.tableFirstColumnName = QStringLiteral("A");
    metadata.addTableItem(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));
    metadata.textCuts = {{0, 1}, {2, 5}};
    MessageBody control;
    control.mutable_control()->mutable_update()->add_changes(MessageBody_Control_Settings_Identifier_MASTERS);
    control.mutable_control()->mutable_update()->mutable_settings()->set_title("t");
    MessageBody file;
    file.mutable_file()->mutable_filemetadata()->set_name("n\u202e.txt");
    const QList<QByteArray> seeds{buildTextMessageBody(QStringLiteral("hello @bob, see the table"), m_room, metadata),
                                  serialized(control), serialized(file)};
    // The fixed seed gives the same damaged bytes on every run, so a failing round can be
    // repeated.
    QRandomGenerator random(1234);
    // One message takes all 3000 bodies in turn, so each parse also meets what the bodies before
    // it left behind.
    ZemvoInbox *m = MessageTest::inbox(m_room, QStringLiteral("damaged"), 1000, 0, 0);
    m_messages << m;
    m->senderUserID = m_bob->userIDHash;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = seeds.at(round % seeds.size());
        // One to four bytes are overwritten per round. A place may be hit twice or get the value
        // it had, so now and then a seed goes through unchanged.
        const int changes = 1 + int(random.bounded(4));
        for (int c = 0; c < changes; ++c)
            bytes[int(random.bounded(uint(bytes.size())))] = char(random.bounded(256));
        // Every seventh round is also cut short, to between one byte and the full length and never
        // to nothing. Seven and the three seeds share no factor, so each seed gets its turn at
        // being cut.
        if (round % 7 == 0)
            bytes.truncate(int(random.bounded(uint(bytes.size()))) + 1);
        m->setBodyData(bytes, false, false);
        // Both readers are called whatever kind of body was last parsed, or if none was. Their
        // results don't matter here, only that they return.
        m->controlMessageText(QStringLiteral("Bob"));
        m->settingsChangeMask();
    }
    QVERIFY(m->Save());
}

void tst_ZemvoMessageBodies::mentionsAndBotContent()
{
    ZemvoUser *self = getSelfUser();
    QVERIFY(self);
    MessageBody body = textBody("@ann @all @bob @ghost");
    // Adds one mention to the body captured by reference. The ends are one past the last
    // character: "@ann" is 0 to 4 and "@ghost" 15 to 21.
    auto mention = [&body](const QString &id, int start, int end) {
        MessageBody_Text_MentionMsg *entry = body.mutable_text()->add_mentionlist();
        entry->set_userid(id.toStdString());
        entry->set_startindex(quint64(start));
        entry->set_endindex(quint64(end));
    };
    mention(self->getServerIDHash(), 0, 4);
    mention(QStringLiteral("@all"), 5, 9);
    mention(m_bob->getServerIDHash(), 10, 14);
    mention(QStringLiteral("not-a-user"), 15, 21);
    ZemvoInbox *in = received(body);
    const QList<ZemvoMention> &mentions = in->metadata.mentions;
    QCOMPARE(mentions.size(), 3); // the unknown user is dropped; last first
    QCOMPARE(mentions.at(0).user, m_bob);
    QCOMPARE(mentions.at(0).startIndex, 10);
    QVERIFY(mentions.at(1).isAll);
    // The body gave 5 as the start of "@all", but the entry read back holds 0, so the start of
    // such a mention can't be used to find it in the text.
    QCOMPARE(mentions.at(1).startIndex, 0);
    QCOMPARE(mentions.at(2).user, self);
    QVERIFY(mentions.at(2).isMe);
    QVERIFY(in->metadata.mentionsMe && in->metadata.mentionsAll);
    QCOMPARE(in->bodyText, QStringLiteral("@ann @all @bob @ghost"));
    in->setBodyData(in->bodyData, false, false); // a second parse rebuilds, it does not add
    QCOMPARE(in->metadata.mentions.size(), 3);

    // A read outbox does not collect mentions, an unread one does.
    for (bool read : {true, false}) {
        ZemvoOutbox *out = MessageTest::outbox(m_room, QStringLiteral("o"), 1, 0);
        m_messages << out;
        // The flag has to be set before the parse, because it is the parse that decides whether to
        // collect mentions.
        out->isRead = read;
        out->setBodyData(serialized(body), false, false);
        QCOMPARE(out->metadata.mentions.size(), read ? 0 : 3);
    }

    // Buttons, table and links written by the outgoing side read back.
    ZemvoMessageMetadata metadata;
    // Four buttons go in and two come back: "bogus" is lost when the body is built and "url" when
    // it is read. The other two keep their order, so the "dm" button ends up at index 1.
    metadata.addButton(QStringLiteral("message"), QStringLiteral("Yes"), QStringLiteral("yes"), 0, true, {}, {}, {},
                       {});
    metadata.addButton(QStringLiteral("url"), QStringLiteral("Site"), QStringLiteral("https://example.com"), 0, false,
                       {}, {}, {}, {});
    metadata.addButton(QStringLiteral("dm"), QStringLiteral("Ask"), QString(), 0, false, QStringLiteral("to dm"),
                       QString(), QStringLiteral("id-1"), QStringLiteral("alias-1"));
    metadata.addButton(QStringLiteral("bogus"), QStringLiteral("x"), QString(), 0, false, {}, {}, {}, {});
    metadata.tableName = QStringLiteral("Menu");
    metadata.tableFirstColumnName = QStringLiteral("Dish");
    metadata.addTableItem(QStringLiteral("Soup"), QStringLiteral("3"), QStringLiteral("soup please"));
    ZemvoMessageLink link;
    link.url = QStringLiteral("https://example.org");
    link.pageTitle = QStringLiteral("Example");
    link.siteName = QStringLiteral("not written");
    metadata.links = {link};
    const QByteArray bytes = buildTextMessageBody(QStringLiteral("menu"), m_room, metadata);
    ZemvoInbox *bot = MessageTest::inbox(m_room, QStringLiteral("bot"), 1, 0, 0);
    m_messages << bot;
    bot->setBodyData(bytes, false, false);
    const QList<ZemvoMessageButton> &buttons = bot->metadata.buttons;
    QCOMPARE(buttons.size(), 2); // URL buttons are not shown; unknown kinds are not written
    QCOMPARE(buttons.at(0).kind, QStringLiteral("message"));
    QCOMPARE(buttons.at(0).value, QStringLiteral("yes"));
    QVERIFY(buttons.at(0).preferred);
    QCOMPARE(buttons.at(1).kind, QStringLiteral("dm"));
    QCOMPARE(buttons.at(1).dmMessage, QStringLiteral("to dm"));
    QCOMPARE(buttons.at(1).userAlias, QStringLiteral("alias-1"));
    QCOMPARE(bot->metadata.tableName, QStringLiteral("Menu"));
    QCOMPARE(bot->metadata.tableItems.size(), 1);
    QCOMPARE(bot->metadata.tableItems.first().response, QStringLiteral("soup please"));
    QCOMPARE(bot->metadata.links.size(), 1);
    QCOMPARE(bot->metadata.links.first().pageTitle, QStringLiteral("Example"));
    QVERIFY(bot->metadata.links.first().siteName.isEmpty());
}

// The first letter of vGroupID selects the wording: the same type 4005 gives a room sentence for
// "S1" and nothing for "P1". An empty sender gives a sentence without a name that starts with a
// capital.
void tst_ZemvoMessageBodies::controlTextsAndMasks_data()
{
    QTest::addColumn<QString>("vGroupID");
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("changes");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("detail"); // whether the detail text is the body text
    using L = QList<int>;
    // These are identifier values from the schema, not bit numbers of the mask. TITLE and MASTERS
    // give mask 5, where shifting by them would give 36, and TTL with COVER give 2, not 129.
    const int TITLE = 2, MASTERS = 5, FILEVAULT = 6, TTL = 0, COVER = 7;
    QTest::newRow("room deleted, named") << "S1" << 4005 << L{} << "Bob" << 0 << "Bob has deleted this room." << false;
    QTest::newRow("room deleted, unnamed") << "S1" << 4005 << L{} << "" << 0 << "Deleted this room." << false;
    QTest::newRow("one-to-one is silent") << "P1" << 4005 << L{} << "Bob" << 0 << "" << false;
    QTest::newRow("group created") << "G1" << 4001 << L{} << "Bob" << 0 << "Bob created the group" << false;
    QTest::newRow("members, unnamed") << "G1" << 4002 << L{} << "" << 0 << "Changed group members." << true;
    // Two settings changed but there is one sentence: the moderators take precedence over the
    // title, while the mask still records more than the sentence says.
    QTest::newRow("title and moderators") << "S1" << 4004 << L{TITLE, MASTERS} << "Bob" << 5
                                          << "Bob changed room moderators." << true;
    QTest::newRow("saved items only") << "S1" << 4004 << L{FILEVAULT} << "" << 64 << "Updated saved items."
                                      << false;
    QTest::newRow("settings") << "S1" << 4004 << L{TTL, COVER} << "" << 2 << "Changed room settings." << true;
    QTest::newRow("left") << "S1" << 4003 << L{} << "Bob" << 0 << "Bob left the room." << false;
}

void tst_ZemvoMessageBodies::controlTextsAndMasks()
{
    QFETCH(QString, vGroupID);
    QFETCH(int, type);
    QFETCH(QList<int>, changes);
    QFETCH(QString, sender);
    QFETCH(int, mask);
    QFETCH(QString, text);
    QFETCH(bool, detail);
    MessageBody body;
    MessageBody_Control_State *state = body.mutable_control()->mutable_update();
    // Marks the settings as present, though empty, so that the change list alone says what was
    // changed.
    state->mutable_settings();
    for (int change : changes)
        state->add_changes(MessageBody_Control_Settings_Identifier(change));
    state->set_parent("parent-id");
    ZemvoInbox *m = MessageTest::inbox(m_room, QStringLiteral("c"), 1, 0, 0, type);
    m_messages << m;
    // The message sits in the room "S-room-1" but gets the row's ID, so the expected wording
    // follows the message's own vGroupID.
    m->vGroupID = vGroupID;
    // Parsing a control body must leave this text in place, since controlMessageDetailText hands
    // it out in the rows that have a detail.
    m->bodyText = QStringLiteral("detail");
    m->setBodyData(serialized(body), false, false);
    QCOMPARE(m->settingsChangeMask(), type == 4004 ? mask : mask);
    QCOMPARE(m->controlMessageText(sender), text);
    QCOMPARE(m->controlMessageDetailText(), detail ? QStringLiteral("detail") : QString());
    // Only IDs present in the body are written out. The parent is set and replaces its marker,
    // while the identifier isn't and its marker survives, so a caller has to initialise both.
    QByteArray parent("untouched"), identifier("untouched");
    m->getRoomStateIds(parent, identifier);
    QCOMPARE(parent, QByteArray("parent-id"));
    QCOMPARE(identifier, QByteArray("untouched"));
}

// The texts are compared to the letter, including the space at the end of 21 and 29 and the
// missing full stop of 33. Codes 0 and 36 lie just outside the others and get the fallback text.
void tst_ZemvoMessageBodies::downloadErrorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "Open Decode Ctx - general failure.";
    QTest::newRow("16") << 16 << "Unlock Payload - duplicate message download.";
    QTest::newRow("21 ends with a space") << 21 << "activeSessionGetConvoUploadString - Invalid ttl (<= 0) ";
    QTest::newRow("29") << 29 << "activeSessionProcessConvoDownloadResponse - Invalid ttl (<= 0) ";
    QTest::newRow("33 without stop") << 33 << "Message Pipeline - out of order message";
    QTest::newRow("35") << 35
                        << "Message Pipeline - message sender username has been forged, dropping message and user.";
    QTest::newRow("0") << 0 << "unknown error - update error dictionary.";
    QTest::newRow("36") << 36 << "unknown error - update error dictionary.";
}

void tst_ZemvoMessageBodies::downloadErrorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(downloadErrorText(code), text);
}

void tst_ZemvoMessageBodies::decryptionErrorPlaceholder()
{
    ZemvoInbox *m = MessageTest::inbox(m_room, QStringLiteral("undecryptable"), 1000, 0, 0, 1000);
    m_messages << m;
    // The times start out non-zero so that the checks below can see them cleared. A placeholder
    // must not expire: 1060 is the timestamp 1000 plus the 60 of ttl.
    m->ttl = 60;
    m->bor = 30;
    m->destructTime = 1060;
    // With ann as the sender, the placeholder has to be marked as sent by the user's own account.
    m->senderUserID = getSelfUser()->userIDHash;
    QVERIFY(m->makeDecryptionErrorPlaceholder(true, 77, true, QStringLiteral("key not found")));
    // The message's own type is replaced by -1000, and the type it came with lives on only as
    // messageType in the new body.
    QCOMPARE(m->type, -1000);
    QCOMPARE(m->msgClass, int(MsgClass_DecryptError));
    QCOMPARE(m->ttl, 0);
    QCOMPARE(m->bor, 0);
    QCOMPARE(m->destructTime, 0);
    QVERIFY(m->sentBySelf);
    QCOMPARE(m->bodyText, QStringLiteral("Unable to read message."));
    QVERIFY(m->id() != -1); // saved by the parse
    QCOMPARE(protocDecode(m->bodyData),
             QStringLiteral("decryptionError {\n  sourceDevice: 4\n  messageType: 1000\n  hasKey: true\n"
                            "  keyEccid: 77\n  keyIsFallback: true\n  appid: \"%1\"\n  debugMessage: \"key not found\"\n}\n")
                 .arg(ZemvoSessionSeal::sessionAppID()));

    ZemvoInbox *lost = MessageTest::inbox(m_room, QStringLiteral("lost"), 1000, 0, 0, 1000);
    m_messages << lost;
    // Without a vGroupID, no placeholder is made. The call returns false and must leave type and
    // body as they were, not half changed.
    lost->vGroupID.clear();
    lost->bodyData = "kept";
    QVERIFY(!lost->makeDecryptionErrorPlaceholder(false, 0, false, QString()));
    QCOMPARE(lost->type, 1000);
    QCOMPARE(lost->bodyData, QByteArray("kept"));
}

void tst_ZemvoMessageBodies::uploadErrors()
{
    ZemvoUser *suspended = knownUser(QStringLiteral("sue@example.com"));
    QVERIFY(suspended);
    // The flag decides the code in a user's entry: the suspended user gets USER_SUSPENDED, while
    // bob gets USER_VALIDATION_ERROR.
    suspended->isSuspendedFlag = true;
    ZemvoOutbox *out = MessageTest::outbox(m_room, QStringLiteral("o1"), 1, 0);
    m_messages << out;
    out->setBodyData(serialized(textBody("hi")), false, false);
    out->uploadErrorUsers = {suspended, m_bob};
    // Moves the users in uploadErrorUsers into one validation entry of the body. It returns
    // whether the body changed, so a second call with the same users gives false.
    QVERIFY(out->syncUploadErrors());
    QVERIFY(!out->syncUploadErrors()); // the body holds them now
    QCOMPARE(protocDecode(out->bodyData),
             QStringLiteral("text {\n  text: \"hi\"\n}\nuploadErrors {\n  sourceDevice: 4\n"
                            "  errorCode: USER_VALIDATION_ERROR\n  errorDetail: \"\"\n  debugMessage: \"\"\n"
                            "  users {\n    idHash: \"%1\"\n    errorCode: USER_SUSPENDED\n    debugMessage: \"\"\n  }\n"
                            "  users {\n    idHash: \"%2\"\n    errorCode: USER_VALIDATION_ERROR\n"
                            "    debugMessage: \"\"\n  }\n}\n")
                 .arg(suspended->getServerIDHash(), m_bob->getServerIDHash()));
    // Only a validation entry: nothing general to remove.
    QVERIFY(!out->removeUploadErrors(false));

    // A body read back rebuilds the list of users from its entries.
    ZemvoOutbox *reloaded = MessageTest::outbox(m_room, QStringLiteral("o2"), 1, 0);
    m_messages << reloaded;
    reloaded->setBodyData(out->bodyData, false, false);
    // The outer parentheses keep the comma between the two users from splitting the macro's
    // arguments.
    QCOMPARE(reloaded->uploadErrorUsers, (QList<ZemvoUser *>{suspended, m_bob}));

    // A general error becomes an entry of its own beside the validation entry, which makes two,
    // and the message is saved along with it.
    QVERIFY(out->addGeneralUploadError(QStringLiteral("server said no"), QStringLiteral("status-7")));
    QCOMPARE(out->body.uploaderrors_size(), 2);
    QVERIFY(out->id() != -1);
    // With false, only general errors are removed and the validation entry stays. With true, that
    // one goes too, and a further call has nothing left to remove and returns false.
    QVERIFY(out->removeUploadErrors(false));
    QCOMPARE(out->body.uploaderrors_size(), 1);
    QCOMPARE(int(out->body.uploaderrors(0).errorcode()), int(MessageBody_UploadError::USER_VALIDATION_ERROR));
    QVERIFY(out->removeUploadErrors(true));
    QCOMPARE(out->body.uploaderrors_size(), 0);
    QVERIFY(!out->removeUploadErrors(true));
}

void tst_ZemvoMessageBodies::wipeBodyOverwritesInPlace()
{
    ZemvoInbox *m = received(textBody("burn after reading"));
    // The copy shares its buffer with the message, as QByteArray copies do until one is written
    // to. An ordinary write would give the message a new buffer and leave the text in this one, so
    // zeros seen through the copy prove that the original memory was overwritten. Any other copy
    // still sharing the buffer is wiped as well.
    const QByteArray shared = m->bodyData;
    const int size = shared.size();
    m->wipeBody();
    QCOMPARE(m->bodyData.size(), size);
    QCOMPARE(m->bodyData, QByteArray(size, '\0'));
    QCOMPARE(shared, QByteArray(size, '\0'));
    // The parsed form holds the text a second time, so wiping has to clear it along with the
    // bytes.
    QCOMPARE(int(m->body.content_case()), int(MessageBody::CONTENT_NOT_SET));
}

void tst_ZemvoMessageBodies::markReadAndExpiry()
{
    // Must be set before the message is marked read: reading at 5000 with 300 allowed sets the
    // expiry to 5300.
    m_environment.setMaxMessageBOR(qlonglong(300));
    ZemvoInbox *text = received(textBody("x"));
    text->markRead(5000);
    QVERIFY(text->isRead);
    QCOMPARE(text->readTimestamp, 5000);
    QCOMPARE(text->bor, 300);
    QCOMPARE(text->ttl, 300);
    QCOMPARE(text->destructTime, 5300);
    // The room outlives the test, and neither init nor cleanup resets this value, so other tests
    // that mark messages read in it can affect this check.
    QCOMPARE(m_room->earliestCleanupTime, 5300);

    // An earlier expiry with a time to live stays.
    ZemvoInbox *early = received(textBody("y"));
    // Reading would give 5300, but the message already runs out at 5100 and the earlier time wins.
    // Its ttl is raised to 300 all the same, so ttl and expiry no longer add up from the read
    // time.
    early->ttl = 60;
    early->destructTime = 5100;
    early->markRead(5000);
    QCOMPARE(early->destructTime, 5100);
    QCOMPARE(early->ttl, 300);

    // Control messages are marked read but get no expiry, even with the limit of 300 in force.
    ZemvoInbox *control = MessageTest::inbox(m_room, QStringLiteral("ctl"), 1, 0, 0, 4002);
    m_messages << control;
    control->markRead(5000);
    QVERIFY(control->isRead);
    QCOMPARE(control->bor, 0);
    QCOMPARE(control->destructTime, -1);

    // Expiry against the application clock; -1 means no clock.
    QVERIFY(!text->isExpired());
    // The missing clock is not treated specially here: 5300 minus -1 gives 5301. Only isExpired
    // takes -1 to mean that nothing has expired.
    QCOMPARE(text->secondsToExpiry(), 5301);
    m_clock = 5299;
    QVERIFY(!text->isExpired());
    QCOMPARE(text->secondsToExpiry(), 1);
    m_clock = 5301;
    QVERIFY(text->isExpired());
    // One second past the expiry, the result is 0 and not -1, so it never goes negative here.
    QCOMPARE(text->secondsToExpiry(), 0);
    ZemvoOutbox *pending = MessageTest::outbox(m_room, QStringLiteral("p"), 1, 0);
    m_messages << pending;
    // The clock still stands at 5301 from the lines above, so an expiry of 10 is long past and
    // only the missing server ID holds the message back.
    pending->destructTime = 10;
    pending->state = MsgState_Sent;
    QVERIFY(!pending->isExpired()); // still waiting for its server id
    pending->msgID = QStringLiteral("srv");
    QVERIFY(pending->isExpired());
    // The object stays usable after its deletion and remains in the list, so cleanup still frees
    // it.
    text->deleteMessage(false);
    QVERIFY(text->isExpired());
    QCOMPARE(text->expiryState(), 3);

    // Cleanup times of an inbox.
    ZemvoInbox *noTtl = received(textBody("z"));
    // Without a ttl, the destruct time is ignored and the cleanup time is 0.
    noTtl->destructTime = 999;
    QCOMPARE(noTtl->getCleanupTime(), 0);
    noTtl->ttl = 60;
    // With a ttl but a negative destruct time, cleanup falls one second after the timestamp, here
    // 1001.
    noTtl->destructTime = -3;
    QCOMPARE(noTtl->getCleanupTime(), noTtl->timestamp + 1);
    QCOMPARE(noTtl->expiryState(), 2);
}

void tst_ZemvoMessageBodies::suspectUsers()
{
    QCOMPARE(countMixedScripts(QString::fromUtf8("p\u0430ypal")), 2); // Cyrillic a
    // Digits, the dot and the @ sign belong to no script of their own, so an ordinary address
    // counts as one.
    QCOMPARE(countMixedScripts(QStringLiteral("user42.name@example.com")), 1);
    QCOMPARE(countMixedScripts(QString::fromUtf8("\u03b1\u0430a")), 3);
    ZemvoUser *mixed = knownUser(QString::fromUtf8("p\u0430ypal@example.com"));
    ZemvoUser *plain = knownUser(QStringLiteral("user42.name@example.com"));
    QVERIFY(mixed && plain);
    Convo convo(-1, QStringLiteral("S-suspects"), 1);
    convo.members = {plain, mixed, m_bob};
    // Only the user whose name mixes scripts is returned. Names with digits or plain Latin letters
    // are not suspect, and a null conversation gives an empty list.
    QCOMPARE(getSuspectUsers(&convo), QList<ZemvoUser *>{mixed});
    QCOMPARE(getSuspectUsers(nullptr), QList<ZemvoUser *>());
}

void tst_ZemvoMessageBodies::messageErrorLines()
{
    ZemvoInbox *m = received(textBody("x"), m_bob);
    m->msgID = QStringLiteral("srv-9");
    m->serverMSN = 99;
    StoreTest::LogCapture &log = StoreTest::LogCapture::instance();

    // The three values are the status, the API code and the download code. Download code 16, a
    // duplicate message, is expected in normal use and logs nothing.
    logMessageError(m, {1, 0, 16});
    QCOMPARE(log.count(QStringLiteral("MESSAGE ERROR")), 0);

    ZemvoLogger::setRedactLogs(true);
    logMessageError(m, {-6, 3, 4});
    // The report spreads over several lines, so they are joined to check their order and line
    // breaks in one piece.
    const QString lines = log.lines().join(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("MESSAGE ERROR: Get Key ID - key not found.\n  SenderUserID = <redacted>")));
    QVERIFY(!lines.contains(m_bob->getUserID()));
    QVERIFY(lines.contains(QStringLiteral("\n  MsgType = MsgType_Text\n  MsgSrvID = srv-9\n  MsgTimestamp = 1000\n"
                                          "  MsgServerMSN = 99\n  Status = ")
                           + ZemvoStatusStrings::stringForStatus(-6) + QStringLiteral("\n  API Code = ")
                           + ZemvoAPICodeStrings::stringForCode(3, QString())));
    QCOMPARE(log.count(QStringLiteral("MESSAGE ERROR: This message will be dropped as it can not be decoded")), 1);

    log.clear();
    // The body now claims another sender than bob. The forged-sender line must hide the claimed
    // name too, since it comes from the message and not from the user list.
    m->body.set_senderusername("mallory@example.com");
    logMessageError(m, {1, 0, 35});
    QCOMPARE(log.count(QStringLiteral("Forged SenderUserID = <redacted>")), 1);
    QCOMPARE(log.count(QStringLiteral("mallory")), 0);
    ZemvoLogger::setRedactLogs(false);
}

void tst_ZemvoMessageBodies::senderResolution()
{
    ZemvoInbox *m = MessageTest::inbox(m_room, QStringLiteral("from-bob"), 1, 0, 0);
    m_messages << m;
    // Until a sender is resolved, hash and app ID read as "0", not as empty strings.
    QCOMPARE(m->getSenderServerIDHash(), QStringLiteral("0"));
    QCOMPARE(m->getSenderAppID(), QStringLiteral("0"));
    QCOMPARE(m->getSenderUser(), nullptr); // "user-hash" is nobody
    // The user is known and the app is not. The user must still be found, and only
    // refreshSenderApp reports the failure.
    m->setSender(m_bob->userIDHash, QStringLiteral("no-such-app"));
    QCOMPARE(m->getSenderUser(), m_bob);
    QCOMPARE(m->getSenderServerIDHash(), m_bob->getServerIDHash());
    QVERIFY(!m->refreshSenderApp()); // bob has no such device
    QVERIFY(m->isFromUserID(QStringLiteral("bob@example.com")));
    QVERIFY(!m->isFromUserID(QStringLiteral("ann@example.com")));
    // An empty ID matches nobody, so a caller without an ID never takes a message for that user's.
    QVERIFY(!m->isFromUserID(QString()));
    // The sender row is referred to once it is stored.
    QVERIFY(m->Save());
    QCOMPARE(MessageTest::scalar(QStringLiteral("SELECT userSender FROM Zemvo_Message WHERE _id = %1").arg(m->id()))
                 .toInt(),
             m_bob->id());
    // A user that was never saved has no row to refer to, so the column has to become NULL and not
    // keep bob's ID from the save before.
    ZemvoUser unsaved;
    m->senderUser = &unsaved;
    QVERIFY(m->Save());
    QVERIFY(MessageTest::scalar(QStringLiteral("SELECT userSender FROM Zemvo_Message WHERE _id = %1").arg(m->id()))
                .isNull());
    // The user is a local object and the message outlives it until cleanup, so the pointer is
    // dropped before it dangles.
    m->senderUser = nullptr;
}

// Runs on a QCoreApplication, so no display is needed. The class with Q_OBJECT is defined in this
// source file, so its moc output has to be included here after it.
QTEST_GUILESS_MAIN(tst_ZemvoMessageBodies)
#include "tst_zemvomessagebodies.moc"
