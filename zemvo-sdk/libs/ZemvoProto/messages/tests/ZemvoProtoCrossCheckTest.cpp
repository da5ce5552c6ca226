// Bytes written by our generated classes must mean the same to an
// independent implementation (pure-Python protobuf), and the other way
// round. Each case gives a message built here and the same message in text
// form, which the other side reads on its own.
#include "ContactBackup.pb.h"
#include "ConvoBackup.pb.h"
#include "DeviceBackup.pb.h"
#include "DeviceToDevice.pb.h"
#include "FileVault.pb.h"
#include "Link.pb.h"
#include "MessageBody.pb.h"
#include "Switchboard.pb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using MessagePtr = std::shared_ptr<google::protobuf::Message>;
// Lets a QtTest column carry a message of any of the tested types, so that one roundTrip can serve
// them all. Message is an abstract base and cannot be stored by value, and a test table copies its
// data, hence the shared pointer. Each row pairs such a message with its text form and the names
// of the Python module and class that match it. initTestCase has to generate those modules first,
// and runPython then passes the row to the script in one of its two modes.
Q_DECLARE_METATYPE(MessagePtr)

class ZemvoProtoCrossCheckTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once before the other slots, and skips them if it fails, so no case runs
    // without the generated modules.
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void unknownDataKeptByBoth();

private:
    QByteArray runPython(const QString &module, const QString &message, const QString &mode,
                         const QByteArray &text, const QByteArray &input);

    // Holds the generated Python modules and the text files. It is a member because it deletes its
    // directory when destroyed, and every later call to Python still needs the modules.
    QTemporaryDir m_dir;
};

void ZemvoProtoCrossCheckTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // If the variable is unset the path starts at the root, protoc finds nothing there and the
    // exit code check below reports it.
    const QString protoDir = qEnvironmentVariable("ZEMVO_SOURCE_DIR") + "/zemvo-sdk/libs/ZemvoProto/messages";
    QStringList args{"--proto_path=" + protoDir, "--python_out=" + m_dir.path()};
    // protoc writes Python only for the files named on its command line and does not follow their
    // imports. A .proto that a listed file comes to import has to be added here as well, or
    // loading the module fails.
    for (const char *file : {"MessageBody", "DeviceToDevice", "Link", "FileVault", "ConvoPrivateProperties",
                             "ConvoBackup", "ContactBackup", "DeviceBackup", "Switchboard"})
        args << protoDir + "/" + file + ".proto";
    QProcess protoc;
    protoc.start(ZEMVO_PROTOC, args);
    // Also false when protoc could not be started at all, not just after the 30 seconds have
    // passed.
    QVERIFY(protoc.waitForFinished(30000));
    QVERIFY2(protoc.exitCode() == 0, protoc.readAllStandardError().constData());
}

QByteArray ZemvoProtoCrossCheckTest::runPython(const QString &module, const QString &message, const QString &mode,
                                               const QByteArray &text, const QByteArray &input)
{
    // Named after the message, so cases of the same type overwrite each other's file. That works
    // because each call waits for Python to end before it returns.
    QFile textFile(m_dir.filePath(message + ".txt"));
    // A failed or short write gives an empty result, which then fails the comparison with the
    // expected bytes in the caller.
    if (!textFile.open(QIODevice::WriteOnly) || textFile.write(text) != text.size())
        return {};
    // Closing flushes the buffered text to disk; the script opens the file by name and could
    // otherwise find it empty or cut off.
    textFile.close();
    QProcess python;
    // The arguments are positional: script, module directory, module, message, mode, text file.
    // The wire bytes go through standard input instead, since an argument cannot hold zero bytes.
    python.start(qEnvironmentVariable("ZEMVO_PYTHON3", "/usr/bin/python3"),
                 {qEnvironmentVariable("ZEMVO_SOURCE_DIR") + "/zemvo-sdk/libs/ZemvoProto/messages/tests/crosscheck.py",
                  m_dir.path(), module, message, mode, textFile.fileName()});
    python.write(input);
    // Signals the end of the input; a script that reads standard input to its end would wait for
    // ever without it and run into the timeout.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning().noquote() << python.readAllStandardError();
        // A marker that cannot pass for a valid answer. In check mode it differs from the expected
        // bytes. In build mode its first byte, 0x3c = 7 * 8 + 4, is the end of a group that was
        // never opened, so parsing it fails.
        return QByteArrayLiteral("<python failed>");
    }
    return python.readAllStandardOutput();
}

void ZemvoProtoCrossCheckTest::roundTrip_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("message");
    QTest::addColumn<MessagePtr>("ours");
    QTest::addColumn<QByteArray>("text");

    auto body = std::make_shared<MessageBody>();
    body->set_senderusername("alice@example.org");
    MessageBody_Text *text = body->mutable_text();
    // Two-byte and four-byte UTF-8 characters. The text form below spells the same bytes in octal,
    // 0xC3 0xA9 as \303\251.
    text->set_text("h\xC3\xA9llo @Ann \xF0\x9F\x98\x82");
    auto *mention = text->add_mentionlist();
    // "@Ann" covers positions 6 up to but not including 10 when characters are counted. In UTF-8
    // bytes it would start at 7, because the accented letter takes two.
    mention->set_startindex(6);
    mention->set_endindex(10);
    mention->set_userid("@all");
    text->add_links()->set_url("https://example.org/");
    text->mutable_buttons()->add_button()->mutable_locationbutton()->set_type(
        MessageBody_Text_ButtonMsg::STOP_SHARE_LOCATION);
    body->add_targetusers("bob");
    body->add_targetusersv2()->set_userid("hash-bob");
    // An explicit 0 must reach the wire. The text form lists it too, so a side that dropped
    // default values would produce different bytes.
    body->set_edittimestamp(0);
    body->set_iscontentedited(true);
    auto *error = body->add_uploaderrors();
    error->set_errorcode(MessageBody_UploadError::USER_VALIDATION_ERROR);
    error->add_users()->set_idhash("hash-carol");
    QTest::newRow("text body") << "MessageBody_pb2" << "MessageBody" << MessagePtr(body)
                               << QByteArray("senderUserName: \"alice@example.org\"\n"
                                             "text { text: \"h\\303\\251llo @Ann \\360\\237\\230\\202\" "
                                             "mentionList { startIndex: 6 endIndex: 10 userid: \"@all\" } "
                                             "links { url: \"https://example.org/\" } "
                                             "buttons { button { locationButton { type: STOP_SHARE_LOCATION } } } }\n"
                                             "targetUsers: \"bob\" targetUsersv2 { userid: \"hash-bob\" }\n"
                                             "editTimestamp: 0 isContentEdited: true\n"
                                             "uploadErrors { errorCode: USER_VALIDATION_ERROR users { idHash: \"hash-carol\" } }\n");

    auto control = std::make_shared<MessageBody>();
    auto *state = control->mutable_control()->mutable_update();
    state->set_justcreated(true);
    // Repeated values keep their order, so the text form has to name TTL before MASTERS as well.
    state->add_changes(MessageBody_Control_Settings::TTL);
    state->add_changes(MessageBody_Control_Settings::MASTERS);
    state->mutable_settings()->set_ttl(86400);
    // The length is given because the value begins with a zero byte and would be read as empty
    // from a plain C string.
    state->set_parent(std::string("\x00\x01", 2));
    auto *member = state->add_activemembers();
    member->set_idhash("h1");
    // An explicit false is kept apart from a master flag that was never set.
    member->set_master(false);
    QTest::newRow("control state") << "MessageBody_pb2" << "MessageBody" << MessagePtr(control)
                                   << QByteArray("control { update { justCreated: true "
                                                 "activeMembers { idhash: \"h1\" master: false } "
                                                 "settings { ttl: 86400 } changes: TTL changes: MASTERS "
                                                 "parent: \"\\000\\001\" } }");

    auto location = std::make_shared<MessageBody>();
    location->mutable_edit()->set_messageid("m7");
    // 52.5 and -13.25 are exact in binary, so the literal here and the decimal text parsed by
    // Python give identical bits with no rounding to disagree on.
    location->mutable_edit()->mutable_location()->set_latitude(52.5);
    location->mutable_edit()->mutable_location()->set_longitude(-13.25);
    // A negative number checks that both sides encode the sign in the same way.
    location->mutable_edit()->mutable_location()->set_shareexpiration(-1);
    QTest::newRow("location edit") << "MessageBody_pb2" << "MessageBody" << MessagePtr(location)
                                   << QByteArray("edit { messageID: \"m7\" location { latitude: 52.5 "
                                                 "longitude: -13.25 shareExpiration: -1 } }");

    auto frame = std::make_shared<SwitchboardMessage>();
    auto *send = frame->mutable_send_message();
    send->mutable_sender()->set_app_id("app");
    send->add_recipients()->set_domain("example.org");
    // The largest unsigned 64-bit value, 2^64 - 1. A side that treated the field as signed would
    // read it as -1.
    send->set_client_msn(18446744073709551615ull);
    // Not valid UTF-8, with a zero byte in the middle, so it survives only where the field is
    // handled as raw bytes and not as text.
    send->set_encrypted_message(std::string("\xff\x00\x80", 3));
    send->set_notify_message_type(7001);
    QTest::newRow("send frame") << "Switchboard_pb2" << "SwitchboardMessage" << MessagePtr(frame)
                                << QByteArray("send_message { sender { app_id: \"app\" } "
                                              "recipients { domain: \"example.org\" } "
                                              "client_msn: 18446744073709551615 encrypted_message: \"\\377\\000\\200\" "
                                              "notify_message_type: 7001 }");

    auto logon = std::make_shared<SwitchboardMessage>();
    logon->mutable_logon()->set_response(false);
    // A count below zero is not meaningful as such; it tests a signed field inside the same frame
    // as an explicit false.
    logon->mutable_logon()->set_pending_messages_count(-5);
    logon->mutable_logon()->mutable_feature_flags()->set_message_upload(true);
    QTest::newRow("logon frame") << "Switchboard_pb2" << "SwitchboardMessage" << MessagePtr(logon)
                                 << QByteArray("logon { response: false feature_flags { message_upload: true } "
                                               "pending_messages_count: -5 }");

    auto device = std::make_shared<DeviceBackup>();
    device->set_version(1);
    auto *contact = device->mutable_contactbackup()->add_contacts();
    contact->set_idhash("h2");
    contact->set_verificationstatus(ContactBackup_Contact::VERIFIED);
    contact->set_innetwork(true);
    auto *convo = device->mutable_convobackup()->add_convos();
    convo->set_vgroupid("V1");
    convo->mutable_privateproperties()->set_pinned(true);
    auto *stored = convo->add_messages();
    stored->set_timestamp(1600000000000250ull);
    // The same upper limit as in the send frame, this time three messages deep, where the
    // enclosing lengths must match too.
    stored->set_bor(18446744073709551615ull);
    device->set_platformname("Windows");
    QTest::newRow("device backup") << "DeviceBackup_pb2" << "DeviceBackup" << MessagePtr(device)
                                   << QByteArray("version: 1 contactBackup { contacts { idHash: \"h2\" "
                                                 "verificationStatus: VERIFIED inNetwork: true } } "
                                                 "convoBackup { convos { vGroupID: \"V1\" messages { "
                                                 "timestamp: 1600000000000250 bor: 18446744073709551615 } "
                                                 "privateProperties { pinned: true } } } platformName: \"Windows\"");

    auto vault = std::make_shared<FileVault>();
    vault->set_version(1);
    // 33 bytes: a zero and 32 times 0x07. The text form repeats them as octal escapes, for which
    // the 32 bytes are replaced one by one with \007.
    vault->add_files()->mutable_filemetadata()->set_key(std::string("\x00", 1) + std::string(32, '\x07'));
    vault->add_links()->mutable_linkimagemeta()->set_guid("G");
    QTest::newRow("file vault") << "FileVault_pb2" << "FileVault" << MessagePtr(vault)
                                << QByteArray("version: 1 files { fileMetadata { key: \"\\000"
                                              + QByteArray(32, '\x07').replace("\x07", "\\007")
                                              + "\" } } links { linkImageMeta { guid: \"G\" } }");

    auto envelope = std::make_shared<DeviceToDevice>();
    envelope->mutable_newdevice()->set_pubkey("pk");
    envelope->mutable_newdevice()->set_ciphertext("");
    envelope->set_hasmore(true);
    QTest::newRow("device envelope") << "DeviceToDevice_pb2" << "DeviceToDevice" << MessagePtr(envelope)
                                     << QByteArray("newDevice { pubkey: \"pk\" ciphertext: \"\" } hasMore: true");
}

void ZemvoProtoCrossCheckTest::roundTrip()
{
    QFETCH(QString, module);
    QFETCH(QString, message);
    QFETCH(MessagePtr, ours);
    QFETCH(QByteArray, text);

    std::string wire;
    // Works through the base class, so the concrete type is known only to the object itself. The
    // bytes made here are the reference for both directions.
    QVERIFY(ours->SerializeToString(&wire));
    const QByteArray ourBytes = QByteArray::fromStdString(wire);

    // Ours -> theirs: they read the same message and write the same bytes.
    QCOMPARE(runPython(module, message, "check", text, ourBytes), ourBytes);

    // Theirs -> ours: their bytes parse into the same message.
    const QByteArray theirBytes = runPython(module, message, "build", text, {});
    // New() gives an empty message of the same concrete type as ours and passes ownership to the
    // caller, hence the unique_ptr.
    std::unique_ptr<google::protobuf::Message> parsed(ours->New());
    QVERIFY(parsed->ParseFromArray(theirBytes.constData(), theirBytes.size()));
    // The parsed message is compared by its bytes, which needs no type-specific comparison and
    // also shows fields that Python added or left out.
    QCOMPARE(QByteArray::fromStdString(parsed->SerializeAsString()), ourBytes);
}

// Unknown fields and out-of-range enum values written by python (through
// the raw wire) survive our parse and re-serialise, and python reads the
// result back unchanged.
void ZemvoProtoCrossCheckTest::unknownDataKeptByBoth()
{
    // errorCode 11 in an upload error, then field 99 of the body.
    const QByteArray wire = QByteArray::fromHex("7a02100b" "9a0603616263");
    MessageBody body;
    // 0x7a is 15 * 8 + 2, field 15 with 2 bytes: 0x10 0x0b, field 2 with the value 11. Then 0x9a
    // 0x06 decodes to 26 + 6 * 128 = 794 = 99 * 8 + 2, field 99 with the 3 bytes "abc".
    QVERIFY(body.ParseFromArray(wire.constData(), wire.size()));
    QCOMPARE(body.uploaderrors_size(), 1);
    // The enum does not know 11, so the parser stores it with the unknown fields and the error
    // code counts as unset. The upload error itself still exists, as the size shows.
    QVERIFY(!body.uploaderrors(0).has_errorcode());
    const QByteArray again = QByteArray::fromStdString(body.SerializeAsString());
    // Equal byte for byte, not just in content: both unknown values come back in their old places,
    // the first inside its upload error. The text form given to Python next therefore names just
    // an empty upload error, the part that is known.
    QCOMPARE(again, wire);
    // Python keeps the same unknown data: its re-serialisation is byte-equal.
    QCOMPARE(runPython("MessageBody_pb2", "MessageBody", "check", "uploadErrors { }", again), wire);
}

// Needs just a core application, since the work is done by child processes and no window is
// opened.
QTEST_GUILESS_MAIN(ZemvoProtoCrossCheckTest)
#include "ZemvoProtoCrossCheckTest.moc"
