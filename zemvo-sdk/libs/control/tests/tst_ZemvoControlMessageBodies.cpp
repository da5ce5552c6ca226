// Control messages written for sending, over a real signed-in store: every
// kind our classes build decodes with pure-Python protobuf from the same
// schema into the expected message, and Python's bytes of that message are
// ours and read back as the same kind; what is not valid serialises to
// nothing; the display texts and the command-name tables.
#include "RowTestSession.h"
#include "StoreTestSupport.h"

#include "EnvironmentMgr.h"
#include "ZemvoControlCommands.h"
#include "ZemvoControlMessageFactory.h"
#include "ZemvoConvo.h"
#include "ZemvoDerivedTexts.h"
#include "ZemvoInbox.h"
#include "ZemvoKeyVerifyContent.h"
#include "ZemvoGroupControlChangeMembers.h"
#include "ZemvoGroupControlChangeRoomConfiguration.h"
#include "ZemvoGroupControlDeleteMessage.h"
#include "ZemvoGroupControlDeleteSecureRoom.h"
#include "ZemvoGroupControlLeaveRoom.h"
#include "ZemvoGroupControlMessageAttributes.h"
#include "ZemvoGroupControlModifyPrivateProperty.h"
#include "ZemvoGroupControlSyncRecoveryReq.h"
#include "ZemvoGroupControlSyncRecoveryRsp.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "MessageBody.pb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace ZemvoCore;
using Kind = ZemvoControlMessage::CtlMsgType;
using Build = std::function<ZemvoControlMessage *()>;
// Qt Test keeps column values in QVariant, so a function type can be a column only once it is
// declared as a metatype.
Q_DECLARE_METATYPE(Build)
using BodyWriter = std::function<void(MessageBody &)>;
// Declared for the same reason: storedBodiesDeriveTheirTexts_data() passes its body writers as a
// column.
Q_DECLARE_METATYPE(BodyWriter)

namespace {

// The account that signs in. It is also the senderUserName put in front of every expected message
// text.
const QString self = QStringLiteral("ann@example.com");

// 64 equal characters. Given a hex digit, they decode to a 32-byte value that is easy to find
// again in a log.
QByteArray hex64(char c)
{
    return QByteArray(64, c);
}

} // namespace

// Qt Test runs initTestCase() first and cleanupTestCase() last, and calls a _data function before
// the test of the same name to get its rows. The store, users and conversations are set up once
// and shared by all the tests.
class tst_ZemvoControlMessageBodies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bodiesMatchAnIndependentReader_data();
    void bodiesMatchAnIndependentReader();
    void invalidMessagesSerialiseToNothing();
    void selfInUserList();
    void displayTexts_data();
    void displayTexts();
    void commandNames();
    void recoveryEventsLogNoKey();
    void storedBodiesDeriveTheirTexts_data();
    void storedBodiesDeriveTheirTexts();

private:
    ZemvoUser *knownUser(const QString &userId, const QString &first = {}, const QString &last = {});
    QByteArray runPython(const QString &mode, const QByteArray &text, const QByteArray &input);
    static std::shared_ptr<RoomMemberEntry> member(ZemvoUser *user);

    // One directory holds the signed-in store, the other the generated Python modules and the
    // expected text. QTemporaryDir removes both when the test object goes.
    QTemporaryDir m_dir;
    QTemporaryDir m_pythonDir;
    std::unique_ptr<EnvironmentMgr> m_environment;
    // Created in initTestCase() and null before it. The row lambdas reach them through the
    // captured this.
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_cy = nullptr;
    ZemvoUser *m_dee = nullptr;
    ZemvoConvo *m_direct = nullptr;
    ZemvoConvo *m_room = nullptr;
};

void tst_ZemvoControlMessageBodies::initTestCase()
{
    // Installed before anything else runs; recoveryEventsLogNoKey() reads the captured lines
    // later.
    StoreTest::LogCapture::instance().install();
    QVERIFY(m_dir.isValid() && m_pythonDir.isValid());
    // Has to come before the store is created, so that the store lands in the temporary directory.
    StoreTest::useDataDirectory(m_dir.path());
    QVERIFY(RowTest::createStore(RowTest::generateAccount(self)));
    QVERIFY(RowTest::signIn());
    m_environment = std::make_unique<EnvironmentMgr>(0, true);
    m_bob = knownUser(QStringLiteral("bob@example.com"), QStringLiteral("Bob"), QStringLiteral("Bee"));
    m_cy = knownUser(QStringLiteral("cy@example.com"));
    m_dee = knownUser(QStringLiteral("dee@example.com"), QStringLiteral("Dee"), QStringLiteral("Dell"));
    QVERIFY(m_bob && m_cy && m_dee);
    // Bob is the only other member, which makes him the one peer the one-to-one rows expect in
    // targetUsers. The room has two members, and its rows expect no target.
    m_direct = new ZemvoConvo(QStringLiteral("Pdirect"), QString(), {m_bob}, 3600, ZemvoConvo::OneToOne, false, 0,
                              false);
    m_room = new ZemvoConvo(QStringLiteral("Sroom"), QStringLiteral("Plans"), {m_bob, m_cy}, 3600, ZemvoConvo::Room,
                            false, 0, false);

    const QString protoDir = qEnvironmentVariable("ZEMVO_SOURCE_DIR") + "/zemvo-sdk/libs/ZemvoProto/messages";
    QProcess protoc;
    // Produces the MessageBody_pb2 module that runPython() names, from the same schema the C++
    // classes are generated from. The two other schemas are generated into the same directory.
    protoc.start(ZEMVO_PROTOC, {"--proto_path=" + protoDir, "--python_out=" + m_pythonDir.path(),
                                protoDir + "/MessageBody.proto", protoDir + "/Link.proto",
                                protoDir + "/ConvoPrivateProperties.proto"});
    // False also when protoc could not be started. A failure in initTestCase() makes Qt Test skip
    // the test functions, so none of them runs without the modules.
    QVERIFY(protoc.waitForFinished(30000));
    QVERIFY2(protoc.exitCode() == 0, protoc.readAllStandardError().constData());
}

void tst_ZemvoControlMessageBodies::cleanupTestCase()
{
    // The conversations are listed: signing out releases them.
    m_environment.reset();
    RowTest::signOut();
}

// Creates a user and puts it into the user list, so that messages can find its name later. Returns
// null unless creation reports status 1; initTestCase() checks for that before the users go into
// conversations.
ZemvoUser *tst_ZemvoControlMessageBodies::knownUser(const QString &userId, const QString &first, const QString &last)
{
    int status = 0;
    ZemvoUser *user = createUserWithUsername(userId, status);
    if (status != 1 || !user)
        return nullptr;
    // Empty names are not written, so a user made without them keeps whatever the creation gave.
    if (!first.isEmpty())
        user->setFirstName(first);
    if (!last.isEmpty())
        user->setLastName(last);
    user->Save();
    user->addToUserList();
    return user;
}

// Builds a member entry from a user's real hash and ID with a readable placeholder key.
// selfInUserList() uses it for the members that are not self.
std::shared_ptr<RoomMemberEntry> tst_ZemvoControlMessageBodies::member(ZemvoUser *user)
{
    return std::make_shared<RoomMemberEntry>(
        RoomMemberEntry{user->getServerIDHash(), user->getUserID(), "key-" + user->getUserID().toUtf8()});
}

// Python reads `input` and compares it with the text form (check), or
// writes the text form's bytes (build).
QByteArray tst_ZemvoControlMessageBodies::runPython(const QString &mode, const QByteArray &text, const QByteArray &input)
{
    // The same file is rewritten on each call, so the runs must follow one another, as they do
    // with the blocking wait below.
    QFile textFile(m_pythonDir.filePath("expected.txt"));
    if (!textFile.open(QIODevice::WriteOnly) || textFile.write(text) != text.size())
        return {};
    // Closing flushes the text to disk before Python opens the file.
    textFile.close();
    QProcess python;
    python.start(qEnvironmentVariable("ZEMVO_PYTHON3", "/usr/bin/python3"),
                 {qEnvironmentVariable("ZEMVO_SOURCE_DIR") + "/zemvo-sdk/libs/ZemvoProto/messages/tests/crosscheck.py",
                  m_pythonDir.path(), "MessageBody_pb2", "MessageBody", mode, textFile.fileName()});
    python.write(input);
    // Signals the end of input. A script that reads its input to the end would otherwise wait
    // until the time limit.
    python.closeWriteChannel();
    // A time-out, a failed start and a non-zero exit all come back as data with a marker in front,
    // so the caller can print Python's error output in its own check.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return "<python failed>" + python.readAllStandardError();
    return python.readAllStandardOutput();
}

void tst_ZemvoControlMessageBodies::bodiesMatchAnIndependentReader_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("text"); // after senderUserName
    QTest::addColumn<int>("kind");

    // Going by the expected texts, the first four values are guid, domain, key and file hash. The
    // text form prints the domain last, so its order differs from the one here.
    const FileVaultInfo vault{"vault-guid", "files.example.com", "vault-key", "vault-hash", true};
    // The rows store functions, not messages: each message is built when its row runs. The vault
    // is captured by value because this function has returned by then.
    QTest::newRow("create room") << Build([this, vault] {
        // The burn-on-read value of -5 is expected to go out as bor: 0, whereas a negative
        // time-to-live makes the message invalid, as invalidMessagesSerialiseToNothing() shows.
        auto *m = new ZemvoGroupControlCreateSecureRoom(Kind::CtlCreateRoom, {"h-ann"}, 86400, "Plans", "Q3", -5,
                                                        "Sroom", vault);
        m->parent = "";
        m->identifier = "id-1";
        // Only h-ann is in the moderator list given above, so she is expected with master: true
        // and h-bob with master: false.
        m->members = {std::make_shared<RoomMemberEntry>(RoomMemberEntry{"h-ann", self, "ka"}),
                      std::make_shared<RoomMemberEntry>(RoomMemberEntry{"h-bob", "bob@example.com", "kb"})};
        return m;
    }) << QByteArray("control { update { justCreated: true "
                     "activeMembers { idhash: \"h-ann\" name: \"ann@example.com\" pubkey: \"ka\" master: true } "
                     "activeMembers { idhash: \"h-bob\" name: \"bob@example.com\" pubkey: \"kb\" master: false } "
                     "settings { ttl: 86400 bor: 0 title: \"Plans\" desc: \"Q3\" } "
                     "changes: TTL changes: BOR changes: TITLE changes: DESC changes: MASTERS "
                     "fileVaultInfo { guid: \"vault-guid\" key: \"vault-key\" fileHash: \"vault-hash\" "
                     "domain: \"files.example.com\" } parent: \"\" identifier: \"id-1\" } }")
       << int(Kind::CtlCreateRoom);

    // Removed members stay out of the active list; no changes are listed.
    QTest::newRow("change members") << Build([] {
        // The three lists are those added, those removed and the moderators. The true after "Gg"
        // comes out as reAdded: true, while the vault info passed in is expected to be absent from
        // the bytes.
        auto *m = new ZemvoGroupControlChangeMembers({"h-dee"}, {"h-bob"}, {"h-ann"}, 60, "T", "", 0, "Gg", true,
                                                     FileVaultInfo{"g", "d", "k", "", true});
        // Bob is in this list although he is being removed, so it is the message that has to
        // filter him out of activeMembers.
        m->members = {std::make_shared<RoomMemberEntry>(RoomMemberEntry{"h-ann", self, "ka"}),
                      std::make_shared<RoomMemberEntry>(RoomMemberEntry{"h-bob", "bob@example.com", "kb"}),
                      std::make_shared<RoomMemberEntry>(RoomMemberEntry{"h-dee", "dee@example.com", "kd"})};
        m->parent = "p";
        m->identifier = "i";
        return m;
    }) << QByteArray("control { update { justCreated: false "
                     "activeMembers { idhash: \"h-ann\" name: \"ann@example.com\" pubkey: \"ka\" master: true } "
                     "activeMembers { idhash: \"h-dee\" name: \"dee@example.com\" pubkey: \"kd\" master: false } "
                     "addedMembers: \"h-dee\" deletedMembers: \"h-bob\" "
                     "settings { ttl: 60 bor: 0 title: \"T\" desc: \"\" } reAdded: true "
                     "parent: \"p\" identifier: \"i\" } }")
       << int(Kind::CtlEditRoomMembers);

    // The changes follow the fixed order, not the order of the setters.
    QTest::newRow("change settings") << Build([vault] {
        // Created with nothing to change, so the changes expected in the text come from the four
        // setters. No members are set, hence no activeMembers.
        auto *m = new ZemvoGroupControlChangeRoomConfiguration({"h-ann"}, 0, "", "", 0, "Sroom", {});
        m->setFileVaultInfo(vault);
        m->setModerators({"h-ann", "h-bob"});
        // A burn-on-read time of 30 goes out as it is. The one-minute minimum applies to the
        // time-to-live only.
        m->setBor(30);
        m->setTtl(3600);
        return m;
    }) << QByteArray("control { update { justCreated: false "
                     "settings { ttl: 3600 bor: 30 title: \"\" desc: \"\" } "
                     "changes: TTL changes: BOR changes: MASTERS changes: FILEVAULT "
                     "fileVaultInfo { guid: \"vault-guid\" key: \"vault-key\" fileHash: \"vault-hash\" "
                     "domain: \"files.example.com\" } parent: \"\" identifier: \"\" } }")
       << int(Kind::CtlEditRoomSettings);

    QTest::newRow("recall in one-to-one names the peer") << Build([this] {
        // The conversation is handed over for its type and members: m_direct yields Bob as
        // targetUsers, while m_room in the next row yields none for the same kind of message.
        return new ZemvoGroupControlDeleteMessage(m_direct, "m-7", true);
    }) << QByteArray("targetUsers: \"bob@example.com\" control { deleteMsgRequest { msgID: \"m-7\" isRecallMsg: true } }")
       << int(Kind::CtlDeleteMessage);
    QTest::newRow("delete in a room names nobody") << Build([this] {
        return new ZemvoGroupControlDeleteMessage(m_room, "m-8", false);
    }) << QByteArray("control { deleteMsgRequest { msgID: \"m-8\" isRecallMsg: false } }") << int(Kind::CtlDeleteMessage);
    QTest::newRow("delete one-to-one") << Build([this] { return new ZemvoGroupControlDeleteSecureRoom(m_direct); })
                                       << QByteArray("targetUsers: \"bob@example.com\" control { destroy { } }")
                                       << int(Kind::CtlDeleteRoom);
    QTest::newRow("delete room") << Build([this] { return new ZemvoGroupControlDeleteSecureRoom(m_room); })
                                 << QByteArray("control { destroy { } }") << int(Kind::CtlDeleteRoom);
    QTest::newRow("leave") << Build([] { return new ZemvoGroupControlLeaveRoom(); })
                           << QByteArray("control { leave { } }") << int(Kind::CtlLeaveRoom);
    QTest::newRow("stars") << Build([this] {
        // Both values have to be written out: the attribute that is false appears as isStarred:
        // false and is not dropped as a default.
        return new ZemvoGroupControlMessageAttributes(m_direct, {{"m-1", true}, {"m-2", false}});
    }) << QByteArray("targetUsers: \"bob@example.com\" control { messageAttributesMsg { "
                     "attributes { messageID: \"m-1\" isStarred: true } "
                     "attributes { messageID: \"m-2\" isStarred: false } } }")
       << int(Kind::CtlMessageAttributes);
    QTest::newRow("pin") << Build([] {
        auto *m = new ZemvoGroupControlModifyPrivateProperty();
        // Setting false is a real change and goes out as pinned: false. A message on which
        // setPinned() was never called is invalid instead.
        m->setPinned(false);
        return m;
    }) << QByteArray("control { privateProperties { pinned: false } }") << int(Kind::CtlModifyPrivateProperty);
    QTest::newRow("pin in one-to-one names the peer") << Build([this] {
        auto *m = new ZemvoGroupControlModifyPrivateProperty();
        // The constructor takes no conversation, so it is assigned here. The row before leaves it
        // unset and expects no targetUsers.
        m->convo = m_direct;
        m->vGroupID = m_direct->vGroupID;
        m->setPinned(true);
        return m;
    }) << QByteArray("targetUsers: \"bob@example.com\" control { privateProperties { pinned: true } }")
       << int(Kind::CtlModifyPrivateProperty);
    // This row and the next differ in field presence: a reference that is passed in makes refid
    // appear, and leaving out the argument makes the field absent.
    QTest::newRow("recovery request, empty reference") << Build([] {
        return new ZemvoGroupControlSyncRecoveryReq(QStringLiteral(""));
    }) << QByteArray("control { recoveryRequest { refid: \"\" } }") << int(Kind::CtlRecoveryRequest);
    QTest::newRow("recovery request, no reference") << Build([] { return new ZemvoGroupControlSyncRecoveryReq(); })
                                                    << QByteArray("control { recoveryRequest { } }")
                                                    << int(Kind::CtlRecoveryRequest);
    // Each key goes out as the payload key itself; a stored seal that does
    // not open here goes out empty.
    QTest::newRow("recovery response") << Build([] {
        auto event = std::make_shared<SyncMsgEvent>();
        *event = {"Sroom", "m-1", "key\x01", "h-ann", "app-1", 4004, Kind::CtlEditRoomSettings, 1700000000,
                  "state", nullptr};
        // A copy of the first event, so the changes below do not reach the original. Only msgID
        // and msgType are altered, and the expected type: 4003 shows that the number written comes
        // from msgType and not from the kind beside it.
        auto leave = std::make_shared<SyncMsgEvent>(*event);
        leave->msgID = "m-2";
        leave->msgType = 4003;
        return new ZemvoGroupControlSyncRecoveryRsp(QList<std::shared_ptr<SyncMsgEvent>>{event, leave});
    }) << QByteArray("control { recoveryResponse { "
                     "responses { msgid: \"m-1\" senderApp: \"app-1\" senderUser: \"h-ann\" timestamp: 1700000000 "
                     "type: 4004 key: \"\" } "
                     "responses { msgid: \"m-2\" senderApp: \"app-1\" senderUser: \"h-ann\" timestamp: 1700000000 "
                     "type: 4003 key: \"\" } } }")
       << int(Kind::CtlRecoveryResponse);
}

void tst_ZemvoControlMessageBodies::bodiesMatchAnIndependentReader()
{
    QFETCH(Build, build);
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    // The row's function returns a new object, which the test owns from here on.
    std::unique_ptr<ZemvoControlMessage> message(build());
    QVERIFY(message->isValid());
    const QByteArray ours = message->serialize();
    QVERIFY(!ours.isEmpty());
    // The rows leave the sender out because it is the same for all of them, so it is added here.
    const QByteArray expected = "senderUserName: \"" + self.toUtf8() + "\" " + text;
    // First direction: Python decodes our bytes and compares the result with the expected message.
    const QByteArray checked = runPython("check", expected, ours);
    QVERIFY2(!checked.startsWith("<python failed>"), checked.constData());
    const QByteArray theirs = runPython("build", expected, {});
    // Second direction: Python encodes the expected message itself. Comparing bytes is stricter
    // than comparing messages, since field order and encoding have to agree too.
    QCOMPARE(theirs, ours);

    MessageBody back;
    QVERIFY(back.ParseFromArray(theirs.constData(), theirs.size()));
    // Python's bytes, not ours, are read back, so the factory is tested on input that our writer
    // did not produce.
    std::unique_ptr<ZemvoControlMessage> read(ZemvoControlMessageFactory::controlMessageFromBody(back, "Sx"));
    QVERIFY(read);
    QCOMPARE(int(read->ctlMsgType), kind);
    // Checked besides the kind because the two are separate numbers: kind 6 is "delete room",
    // whose message type is 4005, as commandNames() shows.
    QCOMPARE(read->messageType(), message->messageType());
}

void tst_ZemvoControlMessageBodies::invalidMessagesSerialiseToNothing()
{
    // A time-to-live under a minute is no change: alone it leaves nothing
    // to send, beside a title it is left out.
    ZemvoGroupControlChangeRoomConfiguration settings({"h-ann"}, 0, "", "", 0, "Sroom", {});
    // 30 seconds is under the one-minute minimum, so the setter records no change and the message
    // stays invalid.
    settings.setTtl(30);
    QCOMPARE(settings.changeFlags, int(ZemvoGroupControlCreateSecureRoom::ChangeNone));
    QVERIFY(!settings.isValid() && settings.serialize().isEmpty());
    // The title makes the same object valid, but the rejected time-to-live must not come along:
    // one change is listed and ttl reads 0.
    settings.setTitle("New");
    QVERIFY(settings.isValid() && !settings.hasTtlOrBorChange());
    MessageBody body;
    QVERIFY(body.ParseFromString(settings.serialize().toStdString()));
    QCOMPARE(body.control().update().changes_size(), 1);
    QCOMPARE(body.control().update().settings().ttl(), 0u);

    // Nothing was set, so there is no property to send.
    ZemvoGroupControlModifyPrivateProperty pin;
    QVERIFY(!pin.isValid() && pin.serialize().isEmpty());
    // Has a moderator, but neither added nor removed members, so there is no change to tell of.
    ZemvoGroupControlChangeMembers noChange({}, {}, {"h-ann"}, 0, "", "", 0, "Sroom", false, {});
    QVERIFY(noChange.serialize().isEmpty());
    // Differs from a sendable room creation in its empty moderator list.
    ZemvoGroupControlCreateSecureRoom noModerator(Kind::CtlCreateRoom, {}, 0, "", "", 0, "Sroom", {});
    QVERIFY(noModerator.serialize().isEmpty());
    // Here the moderator is present and the time-to-live of -1 is what stops the message.
    ZemvoGroupControlCreateSecureRoom negativeTtl(Kind::CtlCreateRoom, {"h-ann"}, -1, "", "", 0, "Sroom", {});
    QVERIFY(negativeTtl.serialize().isEmpty());
    ZemvoGroupControlSyncHistoryRsp history;
    // Valid and still without bytes: isValid() alone does not promise that there is something to
    // send.
    QVERIFY(history.isValid() && history.serialize().isEmpty());
}

void tst_ZemvoControlMessageBodies::selfInUserList()
{
    // Bob being the moderator does not matter here; the answer turns on the member list filled in
    // next.
    ZemvoGroupControlCreateSecureRoom room(Kind::CtlCreateRoom, {"h-bob"}, 0, "", "", 0, "Sroom", {});
    room.members = {member(m_bob), member(m_cy)};
    QVERIFY(!room.selfInUserList());
    // The entry has an empty key, so being found does not depend on having one.
    room.members.append(std::make_shared<RoomMemberEntry>(RoomMemberEntry{"h-ann", self, {}}));
    QVERIFY(room.selfInUserList());
    // A leave message carries no member list, so the answer is false even though the signed-in
    // user exists.
    ZemvoGroupControlLeaveRoom leave;
    QVERIFY(!leave.selfInUserList());
}

// The first letter of the vGroupID decides the wording: S gives "room", G gives "group" and P
// gives "conversation".
void tst_ZemvoControlMessageBodies::displayTexts_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QString>("vGroupID");
    QTest::addColumn<bool>("fromSelf");
    QTest::addColumn<QString>("text");

    // Shared by three rows. Every call makes a new message, so the rows do not affect one another.
    const Build create = [] { return new ZemvoGroupControlCreateSecureRoom(Kind::CtlCreateRoom, {"h"}, 0, "", "", 0, "", {}); };
    QTest::newRow("create room") << create << "S1" << false << "Bob Bee created the room";
    QTest::newRow("create group") << create << "G1" << false << "Bob Bee created the group";
    QTest::newRow("create conversation") << create << "P1" << false << "Bob Bee created the conversation";
    const Build destroy = [] { return new ZemvoGroupControlDeleteSecureRoom(QString()); };
    QTest::newRow("delete room") << destroy << "S1" << false << "Bob Bee has deleted this room.";
    QTest::newRow("delete group") << destroy << "G1" << false << "Bob Bee has deleted this group.";
    QTest::newRow("delete conversation") << destroy << "P1" << false << "Bob Bee has deleted this conversation.";
    const Build leave = [] { return new ZemvoGroupControlLeaveRoom(); };
    QTest::newRow("leave room") << leave << "S1" << false << "Bob Bee left the room.";
    QTest::newRow("leave group") << leave << "G1" << false << "Bob Bee left the group.";

    // Both hashes belong to known users, so the count is 2 and the names are joined with "and",
    // without a comma.
    QTest::newRow("two added") << Build([this] {
        return new ZemvoGroupControlChangeMembers({m_bob->getServerIDHash(), m_cy->getServerIDHash()}, {}, {"h"}, 0,
                                                  "", "", 0, "", false, {});
    }) << "S1" << false << "Added 2 members. \n\nBob Bee and cy@example.com\n";
    // Unknown hashes are left out of the names.
    QTest::newRow("one re-added, three removed") << Build([this] {
        // Two hashes are re-added but one is unknown, so the text counts 1 member; the count
        // follows the names that were found. The three removed names get commas and a final "and".
        return new ZemvoGroupControlChangeMembers(
            {m_dee->getServerIDHash(), "unknown-hash"},
            {m_bob->getServerIDHash(), m_cy->getServerIDHash(), m_dee->getServerIDHash()}, {"h"}, 0, "", "", 0, "",
            true, {});
    }) << "G1" << false
       << "Re-added 1 member. \n\nDee Dell\n\nRemoved 3 members. \n\nBob Bee, cy@example.com, and Dee Dell\n";
    // With no name found, the heading is dropped too and the whole text is empty.
    QTest::newRow("only unknown members") << Build([] {
        return new ZemvoGroupControlChangeMembers({"unknown-hash"}, {}, {"h"}, 0, "", "", 0, "", false, {});
    }) << "S1" << false << "";

    // One message with every setting changed. The rows below vary only the group and the sender,
    // and so show which lines each case leaves out.
    const Build allSettings = [this] {
        auto *m = new ZemvoGroupControlChangeRoomConfiguration({"h"}, 0, "", "", 0, "", {});
        m->setTitle("Plans");
        // The %1 has to come out unchanged. Text assembled with chained QString::arg() calls would
        // take it for a placeholder and fill in the next value.
        m->setDescription("Q3 %1");
        // 3600 seconds is shown as "1 Hour", and the 30 seconds set next as "30 Seconds".
        m->setTtl(3600);
        m->setBor(30);
        m->setModerators({m_bob->getServerIDHash(), m_dee->getServerIDHash()});
        // Empty vault info still counts as a change and yields the line about the Saved Items.
        m->setFileVaultInfo({});
        return m;
    };
    QTest::newRow("room settings") << allSettings << "S1" << false
                                   << "Room Name to \"Plans\"\nRoom Description to \"Q3 %1\"\n"
                                      "Room Expiration to 1 Hour\nRoom Burn-On-Read to 30 Seconds\n"
                                      "Bob Bee and Dee Dell\nChanged the Saved Items.";
    // In a group, another member's time settings are not shown, and neither are the moderators.
    QTest::newRow("group settings from another member") << allSettings << "G1" << false
                                                        << "Group Name to \"Plans\"\nGroup Description to \"Q3 %1\"\n"
                                                           "Changed the Saved Items.";
    // From the signed-in user the same group message does show both times, worded as "You changed
    // your". The moderators are still left out.
    QTest::newRow("group settings from self") << allSettings << "G1" << true
                                              << "Group Name to \"Plans\"\nGroup Description to \"Q3 %1\"\n"
                                                 "You changed your expiration time to 1 Hour\n"
                                                 "You changed your Burn-on-read time to 30 Seconds\n"
                                                 "Changed the Saved Items.";
    // A one-to-one conversation shows none of the settings, not even the user's own.
    QTest::newRow("one-to-one settings") << allSettings << "P1" << true << "";
    // A received short time-to-live is flagged but not shown.
    QTest::newRow("room, short ttl") << Build([] {
        auto *m = new ZemvoGroupControlChangeRoomConfiguration({"h"}, 30, "", "", 0, "", {});
        // Set by hand because setTtl() would not record a value of 30, whereas a received message
        // can carry the flag with such a value.
        m->changeFlags = ZemvoGroupControlCreateSecureRoom::ChangeTtl;
        return m;
    }) << "S1" << false << "";

    // A recall has no text of its own, and asking for it has to work without a conversation.
    QTest::newRow("recall") << Build([] { return new ZemvoGroupControlDeleteMessage(nullptr, "m", true); }) << "S1"
                            << false << "";
    QTest::newRow("recovery") << Build([] { return new ZemvoGroupControlSyncRecoveryReq(); }) << "S1" << false << "";
}

void tst_ZemvoControlMessageBodies::displayTexts()
{
    QFETCH(Build, build);
    QFETCH(QString, vGroupID);
    QFETCH(bool, fromSelf);
    QFETCH(QString, text);
    std::unique_ptr<ZemvoControlMessage> message(build());
    // Both values have to be set before the text is asked for, because the wording depends on the
    // group's first letter and on who sent the message.
    message->vGroupID = vGroupID;
    message->setFromSelf(fromSelf);
    QCOMPARE(message->displayText(QStringLiteral("Bob Bee")), text);
}

void tst_ZemvoControlMessageBodies::commandNames()
{
    const QString unknown = QStringLiteral("UNKNOWN CONTROL MESSAGE");
    // The position in the list is the kind's number, and an empty string marks a kind without a
    // name, here 0 and 5. The comparison is exact, spelling included.
    const QStringList names = {"", "create room", "edit room members", "leave room", "edit room settings", "",
                               "delete room", "recall/delete message", "recovery request", "recovery response",
                               "history request", "history response", "message attibutes",
                               "sync msgs attributes request", "modify private property"};
    // The list has 15 entries, 0 to 14, so kind 15 lies one past the end and has to give the
    // unknown name as well.
    for (int kind = 0; kind <= 15; ++kind) {
        const QString name = kind < names.size() ? names.at(kind) : QString();
        QCOMPARE(controlCommandName(Kind(kind)), name.isEmpty() ? unknown : name);
        // Names must also lead back to their kind. Nameless kinds are left out because they share
        // one text, which cannot identify any of them.
        if (!name.isEmpty())
            QCOMPARE(int(controlCommandFromName(name)), kind);
    }
    QCOMPARE(int(controlCommandFromName("getcontext")), int(Kind::CtlGetContext));
    QCOMPARE(int(controlCommandFromName("")), int(Kind::CtlUnknown));
    // The lookup is case-sensitive, so the capitalised name is not recognised.
    QCOMPARE(int(controlCommandFromName("Create Room")), int(Kind::CtlUnknown));
    // The text for unknown kinds is output only and is not accepted as a command name.
    QCOMPARE(int(controlCommandFromName(unknown)), int(Kind::CtlUnknown));

    QCOMPARE(controlMessageTypeName(4001), QStringLiteral("create room"));
    // Message types are not simply 4000 plus the kind: "delete room" is kind 6 but type 4005, and
    // "recall/delete message" is kind 7 but type 4011.
    QCOMPARE(controlMessageTypeName(4005), QStringLiteral("delete room"));
    QCOMPARE(controlMessageTypeName(4011), QStringLiteral("recall/delete message"));
    QCOMPARE(controlMessageTypeName(4013), QStringLiteral("sync msgs attributes request"));
    // 4010 and 4014 lie between or next to named types and still have no name, so a range check
    // would not be enough.
    for (int type : {0, 4000, 4010, 4014, 4015, 1000})
        QCOMPARE(controlMessageTypeName(type), unknown);
}

void tst_ZemvoControlMessageBodies::recoveryEventsLogNoKey()
{
    // Debug output of the category has to be on, or the line looked for below might not be
    // written.
    QLoggingCategory::setFilterRules(QStringLiteral("zemvo.control.debug=true"));
    // Drops what earlier tests logged, so the checks see only the lines of this response.
    StoreTest::LogCapture::instance().clear();
    auto event = std::make_shared<SyncMsgEvent>();
    event->msgID = "m-1";
    // Decodes to 32 bytes of 0xaa, so a key written out in hex would show up as a long run of the
    // letter a.
    event->msgKey = QByteArray::fromHex(hex64('a'));
    ZemvoGroupControlSyncRecoveryRsp response(QList<std::shared_ptr<SyncMsgEvent>>{event});
    QCOMPARE(response.events.size(), 1);
    // Compares pointers: the response must hold its own event and not the caller's.
    QVERIFY(response.events.first() != event); // a copy
    const QString lines = StoreTest::LogCapture::instance().lines().join('\n');
    QVERIFY(lines.contains("SENDING CONTROL EVENT"));
    // The log may identify the key by the first 8 hex digits of its SHA-256 hash, which lets two
    // log lines be matched without showing the key.
    QVERIFY(lines.contains(QCryptographicHash::hash(event->msgKey, QCryptographicHash::Sha256).toHex().left(8)));
    // Looking for just 16 of the 64 digits also catches a shortened key, and ignoring case catches
    // upper-case hex.
    QVERIFY(!lines.contains(hex64('a').left(16), Qt::CaseInsensitive));
    // Clears the rule set above, so the tests that follow run without the extra debug output.
    QLoggingCategory::setFilterRules(QString());
}

// A stored body parsed for a restore gets the line the conversation shows
// (control lines through the source the runtime installs, key
// verifications from their content); a row that has a text keeps it, and
// a plain parse derives nothing.
void tst_ZemvoControlMessageBodies::storedBodiesDeriveTheirTexts_data()
{
    using Body = BodyWriter;
    // Body is another name for BodyWriter, so the column type matches the one fetched in the test.
    QTest::addColumn<Body>("body");
    QTest::addColumn<QString>("vGroupID");
    QTest::addColumn<bool>("derive");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    const Body create = [](MessageBody &b) {
        auto *state = b.mutable_control()->mutable_update();
        state->set_justcreated(true);
        state->mutable_settings()->set_ttl(3600);
    };
    const Body leave = [](MessageBody &b) { b.mutable_control()->mutable_leave(); };
    const Body recall = [](MessageBody &b) { b.mutable_control()->mutable_deletemsgrequest()->set_msgid("m-1"); };
    // Written from Bob to the signed-in user, which is why the expected line speaks of a request
    // received from him.
    const Body verify = [](MessageBody &b) {
        ZemvoKeyVerifyInfo info;
        info.kind = ZemvoKeyVerifyInfo::Request;
        info.key = "data-key";
        info.videoHash = "video-hash";
        // On failure QVERIFY returns from this lambda only. The test is marked as failed, but the
        // code that called the writer goes on.
        QVERIFY(ZemvoKeyVerifyContent::write(b, "bob@example.com", self, info));
    };
    QTest::newRow("room create") << create << "Sroom" << true << "" << "Bob Bee created the room";
    QTest::newRow("group leave") << leave << "Ggroup" << true << "" << "Bob Bee left the group.";
    // Goes through the same derivation as the rows above and must still give no line.
    QTest::newRow("recall shows nothing") << recall << "Sroom" << true << "" << "";
    QTest::newRow("key verification") << verify << "Pdirect" << true << ""
                                      << "Identity verification request received from Bob Bee";
    // The body alone would give "Bob Bee created the room", so the expected "kept" shows that a
    // stored text is not replaced.
    QTest::newRow("stored text kept") << create << "Sroom" << true << "kept" << "kept";
    // The same body as in the first row, parsed with derive false, has to leave the text empty.
    QTest::newRow("plain parse") << create << "Sroom" << false << "" << "";
    QTest::newRow("plain parse of a verification") << verify << "Pdirect" << false << "" << "";
}

void tst_ZemvoControlMessageBodies::storedBodiesDeriveTheirTexts()
{
    QFETCH(BodyWriter, body);
    QFETCH(QString, vGroupID);
    QFETCH(bool, derive);
    QFETCH(QString, stored);
    QFETCH(QString, text);
    // Control lines are derived through this function, so it has to be in place before parseBody()
    // runs.
    ZemvoDerivedTexts::setControlText(&ZemvoControlMessageFactory::displayTextOf);
    MessageBody parsed;
    body(parsed);
    // Every row uses type 4001, including leave, recall and key verification, so the differing
    // texts have to come from the body.
    ZemvoInbox message(1, false, QStringLiteral("m-derived"), vGroupID, 4001, 0, 1000, 0, QString(), QString(), 0,
                       nullptr);
    // Set before parsing, because the derived lines name the sender and "Bob Bee" comes from this
    // user.
    message.senderUser = m_bob;
    message.setPersist(false);
    message.setNotify(false);
    // Assigned before parsing, since whether a text is already there decides if one is derived.
    message.bodyText = stored;
    message.bodyData = QByteArray::fromStdString(parsed.SerializeAsString());
    message.parseBody(false, derive);
    QCOMPARE(message.bodyText, text);
    // The source is a global setting, so it is taken out again and the next row installs it anew.
    ZemvoDerivedTexts::setControlText(nullptr);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_ZemvoControlMessageBodies)
#include "tst_ZemvoControlMessageBodies.moc"
