// Control kinds and their message types, reading control bodies, and the
// rules senders follow when filling a room state.
#include "ZemvoControlContent.h"

#include <QProcess>
#include <QtTest>

using Changes = ZemvoControlReading::Changes;
using Identifiers = QList<int>;
// QtTest columns hold their values through Qt's metatype system, so these two types are declared
// to it for addColumn() and QFETCH().
Q_DECLARE_METATYPE(Identifiers)
Q_DECLARE_METATYPE(ZemvoControlReading::Changes)

class ZemvoControlContentTest : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void readKind_data();
    void readKind();
    void readState();
    void heldSettings_data();
    void heldSettings();
    void writeChanges_data();
    void writeChanges();
    void fileVaultRule();
    void peerTargets();
    void stateIdentifierMatchesPython_data();
    void stateIdentifierMatchesPython();
    void stateIdentifierRefusesUncleanHex_data();
    void stateIdentifierRefusesUncleanHex();
};

// Row names are the kind numbers. Kinds 5 and 15 are unknown: they have a text, but type 0 and no
// name. Kinds 10, 11 and 13 have a message type but no action, so an unset action does not mean
// that the kind is unknown.
void ZemvoControlContentTest::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<int>("action");
    using C = MessageBody_Control;
    QTest::newRow("1") << 1 << "create room" << 4001 << "MsgType_Ctrl_CreateRoom" << int(C::kUpdate);
    QTest::newRow("2") << 2 << "edit room members" << 4002 << "MsgType_Ctrl_ModifyRoomMembers" << int(C::kUpdate);
    QTest::newRow("3") << 3 << "leave room" << 4003 << "MsgType_Ctrl_LeaveRoom" << int(C::kLeave);
    QTest::newRow("4") << 4 << "edit room settings" << 4004 << "MsgType_Ctrl_ModifyRoomParams" << int(C::kUpdate);
    QTest::newRow("5") << 5 << "UNKNOWN CONTROL MESSAGE" << 0 << "" << int(C::ACTION_NOT_SET);
    QTest::newRow("6") << 6 << "delete room" << 4005 << "MsgType_Ctrl_DeleteRoom" << int(C::kDestroy);
    QTest::newRow("7") << 7 << "recall/delete message" << 4011 << "MsgType_Ctrl_DeleteMessage"
                       << int(C::kDeleteMsgRequest);
    QTest::newRow("8") << 8 << "recovery request" << 4006 << "MsgType_Ctrl_RecoveryRequest" << int(C::kRecoveryRequest);
    QTest::newRow("9") << 9 << "recovery response" << 4007 << "MsgType_Ctrl_RecoveryResponse"
                       << int(C::kRecoveryResponse);
    QTest::newRow("10") << 10 << "history request" << 4008 << "MsgType_Ctrl_HistoryRequest" << int(C::ACTION_NOT_SET);
    QTest::newRow("11") << 11 << "history response" << 4009 << "MsgType_Ctrl_HistoryResponse"
                        << int(C::ACTION_NOT_SET);
    QTest::newRow("12") << 12 << "message attibutes" << 4012 << "MsgType_Ctrl_MessageAttributesMsg"
                        << int(C::kMessageAttributesMsg);
    QTest::newRow("13") << 13 << "sync msgs attributes request" << 4013 << "MsgType_Ctrl_MessageAttribsSyncReq"
                        << int(C::ACTION_NOT_SET);
    QTest::newRow("14") << 14 << "modify private property" << 4014 << "MsgType_Ctrl_ModifyPrivateProperty"
                        << int(C::kPrivateProperties);
    QTest::newRow("15") << 15 << "UNKNOWN CONTROL MESSAGE" << 0 << "" << int(C::ACTION_NOT_SET);
}

void ZemvoControlContentTest::kinds()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, typeName);
    QFETCH(int, action);
    QCOMPARE(ZemvoControlContent::kindText(kind), text);
    QCOMPARE(ZemvoControlContent::messageTypeForKind(kind), type);
    QCOMPARE(ZemvoControlContent::typeName(kind), typeName);
    QCOMPARE(int(ZemvoControlContent::actionForKind(kind)), action);
    // Type 0 and the unknown text are shared by kinds 5 and 15, so they cannot lead back to one
    // kind.
    if (type != 0) {
        QCOMPARE(ZemvoControlContent::kindForMessageType(type), kind);
        QCOMPARE(ZemvoControlContent::kindForText(text), kind);
    }
    // 4010 falls in the gap between history response, 4009, and delete message, 4011, and must
    // give 0.
    QCOMPARE(ZemvoControlContent::kindForMessageType(4010), 0);
    // Texts are matched with their case, so "LEAVE ROOM" finds nothing. The unknown text is upper
    // case already and gives 0 as well.
    QCOMPARE(ZemvoControlContent::kindForText(text.toUpper()), 0);
}

// The first column picks the case with the same number in readKind(); 13 takes the default branch.
// An expected kind of 0 means that read() returns false and prints the given warning.
void ZemvoControlContentTest::readKind_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("warning");
    QTest::newRow("created") << 0 << 1 << "";
    // An update that names no members and no changes still counts as an edit of the settings.
    QTest::newRow("settings, empty changes") << 1 << 4 << "";
    QTest::newRow("member added") << 2 << 2 << "";
    QTest::newRow("member removed") << 3 << 2 << "";
    QTest::newRow("leave") << 4 << 3 << "";
    QTest::newRow("destroy") << 5 << 6 << "";
    QTest::newRow("recovery request") << 6 << 8 << "";
    QTest::newRow("recovery response") << 7 << 9 << "";
    QTest::newRow("delete message") << 8 << 7 << "";
    QTest::newRow("attributes") << 9 << 12 << "";
    QTest::newRow("private property") << 10 << 14 << "";
    QTest::newRow("sync request") << 11 << 0
                                  << "CONTROL MESSAGE: Error - Protocol Buffer Unknown Control Message Type. Protobuf = <redacted>";
    QTest::newRow("no action") << 12 << 0
                               << "CONTROL MESSAGE: Error - Protocol Buffer Unknown Control Message Type. Protobuf = <redacted>";
    QTest::newRow("not control") << 13 << 0
                                 << "CONTROL MESSAGE: Error - Protocol Buffer Unknown Message Type. Protobuf = <redacted>";
}

void ZemvoControlContentTest::readKind()
{
    QFETCH(int, which);
    QFETCH(int, kind);
    QFETCH(QString, warning);
    MessageBody body;
    MessageBody_Control *control = body.mutable_control();
    switch (which) {
    // Also adds a member, which shows that justcreated outweighs the member lists: the result is
    // kind 1, not 2.
    case 0: control->mutable_update()->set_justcreated(true); control->mutable_update()->add_addedmembers("x"); break;
    case 1: control->mutable_update()->set_justcreated(false); break;
    case 2: control->mutable_update()->add_addedmembers("x"); break;
    case 3: control->mutable_update()->add_deletedmembers("x"); break;
    case 4: control->mutable_leave(); break;
    case 5: control->mutable_destroy(); break;
    case 6: control->mutable_recoveryrequest()->set_refid(""); break;
    case 7: control->mutable_recoveryresponse(); break;
    case 8: control->mutable_deletemsgrequest()->set_msgid("m"); break;
    case 9: control->mutable_messageattributesmsg(); break;
    case 10: control->mutable_privateproperties()->set_pinned(true); break;
    case 11: control->mutable_messageattributessyncrequest(); break;
    case 12: break;
    // Choosing text after control must make the reader see no control message, hence the different
    // warning.
    default: body.mutable_text(); break;
    }
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    ZemvoControlReading reading;
    QCOMPARE(ZemvoControlContent::read(body, &reading), kind != 0);
    if (kind != 0)
        QCOMPARE(reading.kind, kind);
}

// One update carries members, settings and changes together. It reads as ModifyRoomMembers because
// the member lists outweigh the settings, but the settings and changes must still be filled in.
void ZemvoControlContentTest::readState()
{
    MessageBody body;
    MessageBody_Control_State *state = body.mutable_control()->mutable_update();
    // The length keeps the zero byte and the x after it; the parent is binary and must come back
    // as all three bytes.
    state->set_parent(std::string("P\0x", 3));
    auto *ann = state->add_activemembers();
    ann->set_idhash("h-ann");
    ann->set_name("ann");
    ann->set_pubkey("K1");
    ann->set_master(true);
    state->add_activemembers()->set_idhash("h-bob");
    state->add_addedmembers("h-carol");
    // Added twice, yet addedMembers must list h-carol once.
    state->add_addedmembers("h-carol");
    state->add_deletedmembers("h-dave");
    // Set but empty: hasTitle has to be true, which tells a cleared title from one that was not
    // sent.
    state->mutable_settings()->set_title("");
    state->add_changes(MessageBody_Control_Settings::TITLE);
    // A declared change that must leave no trace in reading.changes.
    state->add_changes(MessageBody_Control_Settings::COVERIMAGE);
    state->add_changes(MessageBody_Control_Settings::FILEVAULT);
    // An undeclared changes item, as a newer sender might write it.
    MessageBody wire;
    // Parsing two serialized messages joined together merges them, nested messages included, so
    // the six extra bytes land in the same state. The read must still succeed, with the title and
    // file vault flags unharmed.
    QVERIFY(wire.ParseFromString(body.SerializeAsString() + std::string("\x22\x04\x0a\x02\x30\x0c", 6)));

    ZemvoControlReading reading;
    QVERIFY(ZemvoControlContent::read(wire, &reading));
    QCOMPARE(reading.kind, int(ZemvoControlContent::ModifyRoomMembers));
    QVERIFY(reading.hasParent && !reading.hasIdentifier);
    QCOMPARE(reading.parent, QByteArray("P\0x", 3));
    QCOMPARE(reading.members.size(), 2);
    QCOMPARE(reading.members.at(0).pubkey, QByteArray("K1"));
    QCOMPARE(reading.moderators, QStringList{"h-ann"});
    QCOMPARE(reading.addedMembers, QStringList{"h-carol"});
    QCOMPARE(reading.deletedMembers, QStringList{"h-dave"});
    QVERIFY(reading.hasTitle && reading.title.isEmpty());
    QVERIFY(!reading.hasTtl && !reading.hasBor && !reading.hasDesc);
    QVERIFY(!reading.hasFileVault); // absent: the change carries no vault
    QCOMPARE(reading.changes, Changes(ZemvoControlReading::ChangeTitle | ZemvoControlReading::ChangeFileVault));
}

// The wire value is 64 bits wide, and its low half is held as a signed 32-bit int. 2^32 + 60
// becomes 60; 0xFFFFFFFF and the full 64-bit value both become -1. ttl keeps the -1, while bor
// turns it into 0.
void ZemvoControlContentTest::heldSettings_data()
{
    QTest::addColumn<quint64>("wire");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<int>("bor");
    QTest::newRow("plain") << quint64(86400) << 86400 << 86400;
    QTest::newRow("wider than 32 bits") << (Q_UINT64_C(1) << 32 | 60) << 60 << 60;
    QTest::newRow("negative low half") << quint64(0xFFFFFFFFull) << -1 << 0;
    QTest::newRow("sign-widened -1") << Q_UINT64_C(18446744073709551615) << -1 << 0;
}

void ZemvoControlContentTest::heldSettings()
{
    QFETCH(quint64, wire);
    QFETCH(int, ttl);
    QFETCH(int, bor);
    MessageBody body;
    auto *settings = body.mutable_control()->mutable_update()->mutable_settings();
    settings->set_ttl(wire);
    settings->set_bor(wire);
    ZemvoControlReading reading;
    QVERIFY(ZemvoControlContent::read(body, &reading));
    QCOMPARE(reading.ttl, ttl);
    QCOMPARE(reading.bor, bor);
}

// What is written depends on the kind. Creating a room writes a fixed list of five whatever the
// flags say: FileVault alone is given and does not appear. Editing settings writes the flagged
// ones in a fixed order, and editing members writes none, even with the title flag set.
void ZemvoControlContentTest::writeChanges_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<ZemvoControlReading::Changes>("changes");
    QTest::addColumn<Identifiers>("written");
    using S = MessageBody_Control_Settings;
    using R = ZemvoControlReading;
    QTest::newRow("create: fixed list") << 1 << Changes(R::ChangeFileVault)
                                        << Identifiers{S::TTL, S::BOR, S::TITLE, S::DESC, S::MASTERS};
    QTest::newRow("settings: fixed order") << 4 << Changes(R::ChangeFileVault | R::ChangeMasters | R::ChangeTtl |
                                                           R::ChangeMeetingInfo)
                                           << Identifiers{S::TTL, S::MASTERS, S::MEETINGINFO, S::FILEVAULT};
    QTest::newRow("settings: all") << 4
                                   << Changes(R::ChangeTtl | R::ChangeBor | R::ChangeTitle | R::ChangeDesc |
                                              R::ChangeMasters | R::ChangeMeetingInfo | R::ChangeFileVault)
                                   << Identifiers{S::TTL, S::BOR, S::TITLE, S::DESC, S::MASTERS, S::MEETINGINFO,
                                                  S::FILEVAULT};
    QTest::newRow("members: none") << 2 << Changes(R::ChangeTitle) << Identifiers{};
}

void ZemvoControlContentTest::writeChanges()
{
    QFETCH(int, kind);
    QFETCH(ZemvoControlReading::Changes, changes);
    QFETCH(Identifiers, written);
    MessageBody_Control_State state;
    state.add_changes(MessageBody_Control_Settings::COVERIMAGE); // replaced
    ZemvoControlContent::writeChanges(state, kind, changes);
    Identifiers actual;
    for (int change : state.changes())
        actual.append(change);
    QCOMPARE(actual, written);
}

// The call returns false when the third value is empty or the second is null, and a refusal leaves
// no vault info in the state. The last value may be empty and is then still written, so
// has_domain() holds.
void ZemvoControlContentTest::fileVaultRule()
{
    MessageBody_Control_State state;
    QVERIFY(!ZemvoControlContent::writeFileVaultInfo(state, "G", "K", "", "d"));
    QVERIFY(!state.has_filevaultinfo());
    QVERIFY(!ZemvoControlContent::writeFileVaultInfo(state, "G", QByteArray(), "H", "d"));
    QVERIFY(ZemvoControlContent::writeFileVaultInfo(state, "G", "K", "H", ""));
    QVERIFY(state.filevaultinfo().has_domain());
}

// Both the kind and the id count: delete message is true for V1 but false for S1, and leave room
// is false even for V1.
void ZemvoControlContentTest::peerTargets()
{
    QVERIFY(ZemvoControlContent::targetsPeer(ZemvoControlContent::DeleteMessage, "V1"));
    QVERIFY(ZemvoControlContent::targetsPeer(ZemvoControlContent::DeleteRoom, "V1"));
    QVERIFY(ZemvoControlContent::targetsPeer(ZemvoControlContent::MessageAttributes, "V1"));
    QVERIFY(!ZemvoControlContent::targetsPeer(ZemvoControlContent::DeleteMessage, "S1"));
    QVERIFY(!ZemvoControlContent::targetsPeer(ZemvoControlContent::LeaveRoom, "V1"));
}

// parentText is what should enter the hash for the given parent. No parent counts as the character
// 0, byte 0x30, and not as an empty string. A parent with a zero byte is cut there, so the five
// bytes of the last row hash as ab.
void ZemvoControlContentTest::stateIdentifierMatchesPython_data()
{
    QTest::addColumn<QByteArray>("parent");
    QTest::addColumn<QByteArray>("parentText");
    QTest::newRow("no parent") << QByteArray() << QByteArray("0");
    QTest::newRow("text parent") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("binary parent stops at zero") << QByteArray("ab\0cd", 5) << QByteArray("ab");
}

// Computes the identifier a second time with Python's hashlib, so the expected value does not come
// from the code under test. The input is parent, app id and sender joined in that order, the last
// two as bytes decoded from hex.
void ZemvoControlContentTest::stateIdentifierMatchesPython()
{
    QFETCH(QByteArray, parent);
    QFETCH(QByteArray, parentText);
    const QString appId = "0a1b2c3d";
    const QString sender = "ff00ee11dd22";
    const QByteArray ours = ZemvoControlContent::stateIdentifier(parent, appId, sender);
    QCOMPARE(ours.size(), 64);
    QProcess python;
    // The environment variable replaces the default interpreter path. With -c, argv[0] is "-c"
    // itself, so the three inputs are a[1] to a[3]. The parent goes over as hex like the others,
    // for example 0 as 30.
    python.start(qEnvironmentVariable("ZEMVO_PYTHON3", "/usr/bin/python3"),
                 {"-c", "import hashlib,sys; a=sys.argv; "
                        "print(hashlib.sha3_512(bytes.fromhex(a[1])+bytes.fromhex(a[2])+bytes.fromhex(a[3])).hexdigest())",
                  QString::fromLatin1(parentText.toHex()), appId, sender});
    // False when Python cannot be started or takes more than 30 seconds, so a machine without it
    // fails this test instead of skipping it.
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    QCOMPARE(QString::fromLatin1(ours.toHex()), QString::fromLatin1(python.readAllStandardOutput().trimmed()));
}

// QByteArray::fromHex() skips characters that are not hex digits, so decoding alone would turn
// 0a0bzz into 0a0b and "ff 00" into ff00. Different ids would then share one identifier, which is
// why such input has to be refused.
void ZemvoControlContentTest::stateIdentifierRefusesUncleanHex_data()
{
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("sender");
    QTest::newRow("trailing non-hex in app id") << "0a0bzz" << "ff00";
    QTest::newRow("non-hex inside sender") << "0a0b" << "ff 00";
    QTest::newRow("odd length") << "0a0" << "ff00";
}

void ZemvoControlContentTest::stateIdentifierRefusesUncleanHex()
{
    QFETCH(QString, appId);
    QFETCH(QString, sender);
    // An empty result is the sign of refusal; a real identifier has 64 bytes.
    QVERIFY(ZemvoControlContent::stateIdentifier("p", appId, sender).isEmpty());
    // Upper case is clean hex and hashes like lower case.
    QCOMPARE(ZemvoControlContent::stateIdentifier("p", "0A0B", "FF00"),
             ZemvoControlContent::stateIdentifier("p", "0a0b", "ff00"));
}

QTEST_GUILESS_MAIN(ZemvoControlContentTest)
#include "ZemvoControlContentTest.moc"
