// Envelope rules: content member by message type, what readers accept,
// one-to-one targets, decryption placeholders and upload errors.
#include "ZemvoBodyContent.h"
#include "ZemvoDecryptionErrorContent.h"
#include "ZemvoUploadErrors.h"

#include <QtTest>

using Cases = QList<int>;
// Test data columns travel as QVariant values, so their types must be known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(Cases)
Q_DECLARE_METATYPE(ZemvoRecipientFailure)

class ZemvoBodyContentTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test
    // itself: it fills the table for the slot it is named after, which then runs once per row.
    void contentForType_data();
    void contentForType();
    void readableContent();
    void oneToOneTargets_data();
    void oneToOneTargets();
    void editTimeInMicroseconds();
    void decryptionPlaceholder();
    void decryptionPlaceholderText_data();
    void decryptionPlaceholderText();
    void confirmationsKeepOneGeneralError();
    void validationErrors_data();
    void validationErrors();
    void uploadErrorText_data();
    void uploadErrorText();
};

// An empty list means that the type has no content member at all.
void ZemvoBodyContentTest::contentForType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Cases>("contents");
    QTest::newRow("text") << 1000 << Cases{MessageBody::kText};
    // The order of the two members matters, because the lists are compared element by element.
    QTest::newRow("edit") << 9000 << Cases{MessageBody::kEditContent, MessageBody::kEdit};
    QTest::newRow("reaction edit") << 9100 << Cases{MessageBody::kReactionMessage};
    QTest::newRow("location") << 8000 << Cases{MessageBody::kLocation};
    QTest::newRow("file") << 6000 << Cases{MessageBody::kFile};
    QTest::newRow("key verification") << 3000 << Cases{MessageBody::kKeyVerify};
    QTest::newRow("create room") << 4001 << Cases{MessageBody::kControl};
    QTest::newRow("history response") << 4009 << Cases{MessageBody::kControl};
    // This row is a gap inside the control range: 4009 and 4011 on either side both give kControl.
    // The rows 4015 and 7006 check the first values past 4014 and 7005 in the same way.
    QTest::newRow("4010 unused") << 4010 << Cases{};
    QTest::newRow("delete message") << 4011 << Cases{MessageBody::kControl};
    QTest::newRow("private property") << 4014 << Cases{MessageBody::kControl};
    QTest::newRow("4015") << 4015 << Cases{};
    QTest::newRow("call") << 7000 << Cases{MessageBody::kCallmessage};
    QTest::newRow("call declined") << 7005 << Cases{MessageBody::kCallmessage};
    QTest::newRow("7006") << 7006 << Cases{};
    // Message types can be negative, so the column holds a signed int.
    QTest::newRow("decryption error") << -1000 << Cases{MessageBody::kDecryptionError};
    QTest::newRow("zero") << 0 << Cases{};
}

void ZemvoBodyContentTest::contentForType()
{
    QFETCH(int, type);
    QFETCH(Cases, contents);
    Cases actual;
    // The enumerators are collected as ints so that the result has the same type as the expected
    // column.
    for (MessageBody::ContentCase content : ZemvoBodyContent::contentsForType(type))
        actual.append(content);
    QCOMPARE(actual, contents);
}

void ZemvoBodyContentTest::readableContent()
{
    MessageBody body;
    // The expected warning has to be announced before the call that logs it, and the test fails if
    // it never comes. One announcement covers one message, which is why it is repeated for the
    // second check below.
    QTest::ignoreMessage(QtWarningMsg, "ZEMVO MESSAGE: Error - Protocol Buffer Unknown Message Type. Type = 0");
    QVERIFY(!ZemvoBodyContent::isReadable(body));
    // A member of a newer schema arrives as an unknown field: no content.
    QVERIFY(body.ParseFromString(std::string("\xaa\x01\x00", 3))); // field 21, empty
    // The input above is built with an explicit length because it ends in a zero byte, at which a
    // plain C string would stop. Parsing succeeds, yet the body still has no content member, so
    // the same warning is due again.
    QTest::ignoreMessage(QtWarningMsg, "ZEMVO MESSAGE: Error - Protocol Buffer Unknown Message Type. Type = 0");
    QVERIFY(!ZemvoBodyContent::isReadable(body));
    // Asking for the mutable member is enough to select it, even though nothing is written into
    // it. The checks that follow separate two questions: a reaction is readable, but it is not
    // shown by itself.
    body.mutable_reactionmessage();
    QVERIFY(ZemvoBodyContent::isReadable(body));
    QVERIFY(!ZemvoBodyContent::isShownByItself(body.content_case()));
    QVERIFY(!ZemvoBodyContent::isShownByItself(MessageBody::kEdit));
    QVERIFY(!ZemvoBodyContent::isShownByItself(MessageBody::kEditContent));
    QVERIFY(ZemvoBodyContent::isShownByItself(MessageBody::kDecryptionError));
    QVERIFY(ZemvoBodyContent::isShownByItself(MessageBody::kText));
}

// The prefix is case-sensitive: "S1234" is a room while "s12" counts as one-to-one, as does an
// empty ID.
void ZemvoBodyContentTest::oneToOneTargets_data()
{
    QTest::addColumn<QString>("vGroupID");
    QTest::addColumn<bool>("oneToOne");
    QTest::newRow("secure room") << "S1234" << false;
    QTest::newRow("group") << "G99" << false;
    QTest::newRow("one-to-one") << "V42" << true;
    QTest::newRow("lower-case s") << "s12" << true;
    QTest::newRow("empty") << "" << true;
}

void ZemvoBodyContentTest::oneToOneTargets()
{
    QFETCH(QString, vGroupID);
    QFETCH(bool, oneToOne);
    QCOMPARE(ZemvoBodyContent::isOneToOne(vGroupID), oneToOne);

    MessageBody body;
    // The stale entry proves that the targets are replaced: had the call appended, the size would
    // be 2.
    body.add_targetusers("stale");
    ZemvoBodyContent::setOneToOneTargets(body, "bob@example.org", "hash-bob");
    QCOMPARE(body.targetusers_size(), 1);
    QCOMPARE(body.targetusers(0), std::string("bob@example.org"));
    QCOMPARE(body.targetusersv2_size(), 1);
    // The newer list carries both the hash and the name, the older one the name alone.
    QCOMPARE(body.targetusersv2(0).userid(), std::string("hash-bob"));
    QCOMPARE(body.targetusersv2(0).username(), std::string("bob@example.org"));
}

void ZemvoBodyContentTest::editTimeInMicroseconds()
{
    // The first argument is in seconds and the second is added as microseconds: 1600000000 *
    // 1000000 + 250 = 1600000000000250.
    QCOMPARE(ZemvoBodyContent::editTime(1600000000, 250), Q_UINT64_C(1600000000000250));
    QCOMPARE(ZemvoBodyContent::editTime(0, 0), Q_UINT64_C(0));
}

void ZemvoBodyContentTest::decryptionPlaceholder()
{
    MessageBody body;
    // The body starts with other content so that the test can tell a refused build, which must
    // keep it, from a successful one, which must replace it.
    body.mutable_text()->set_text("ciphertext remnant");
    ZemvoDecryptionFailure failure;
    failure.messageType = 4002;
    failure.appId = "app-1";
    failure.debugMessage = "Unlock failed";
    failure.keyEccid = 77; // no key: must not be written
    failure.keyIsFallback = true;

    QTest::ignoreMessage(QtWarningMsg,
                         "DECRYPTION ERROR: Cannot create placeholder for decryption error, vgroupID is empty.");
    QVERIFY(!ZemvoDecryptionErrorContent::build(body, QString(), failure));
    QVERIFY(body.has_text()); // nothing lost

    QVERIFY(ZemvoDecryptionErrorContent::build(body, "S1", failure));
    // The content members exclude one another, so selecting the placeholder has dropped the text.
    QCOMPARE(body.content_case(), MessageBody::kDecryptionError);
    const MessageBody_DecryptionError &error = body.decryptionerror();
    QCOMPARE(error.sourcedevice(), Q_UINT64_C(4));
    QCOMPARE(error.messagetype(), Q_UINT64_C(4002));
    QCOMPARE(error.appid(), std::string("app-1"));
    QCOMPARE(error.debugmessage(), std::string("Unlock failed"));
    // An unset field reads as false or 0 as well, so the has_ checks are what prove that these
    // values were written on purpose. The key ID 77 and the fallback flag from the failure are
    // held back because hasKey is false.
    QVERIFY(error.has_haskey() && !error.haskey());
    QVERIFY(error.has_keyeccid() && error.keyeccid() == 0);
    QVERIFY(error.has_keyisfallback() && !error.keyisfallback());
    // The build leaves this field unset, unlike the key fields above.
    QVERIFY(!error.has_isreported());

    // Only hasKey changes, and the same body is built again: the key ID and the fallback flag now
    // come through, replacing the 0 and false of the first build.
    failure.hasKey = true;
    QVERIFY(ZemvoDecryptionErrorContent::build(body, "S1", failure));
    QCOMPARE(body.decryptionerror().keyeccid(), Q_UINT64_C(77));
    QVERIFY(body.decryptionerror().keyisfallback());
}

// Control types get a sentence with the sender's name, the others a general one. Type 4010 belongs
// to the others, matching its empty row in contentForType_data.
void ZemvoBodyContentTest::decryptionPlaceholderText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("control") << 4004 << "Ann has changed settings: ";
    QTest::newRow("last control") << 4014 << "Ann has changed settings: ";
    QTest::newRow("4010") << 4010 << "Unable to read message.";
    QTest::newRow("text") << 1000 << "Unable to read message.";
    QTest::newRow("file") << 6000 << "Unable to read message.";
}

void ZemvoBodyContentTest::decryptionPlaceholderText()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    MessageBody_DecryptionError error;
    error.set_messagetype(static_cast<quint64>(type));
    QCOMPARE(ZemvoDecryptionErrorContent::displayText(error, "Ann"), text);
}

void ZemvoBodyContentTest::confirmationsKeepOneGeneralError()
{
    MessageBody body;
    // Removing from a body without errors must do nothing; this is the state before the first
    // confirmation.
    ZemvoUploadErrors::removeForConfirmation(body, false);
    ZemvoUploadErrors::addGeneralError(body, "detail 1", "Validation Error");
    QCOMPARE(body.uploaderrors_size(), 1);
    QCOMPARE(body.uploaderrors(0).sourcedevice(), Q_UINT64_C(4));
    QCOMPARE(body.uploaderrors(0).errorcode(), MessageBody_UploadError::SERVER_ERROR);

    // A later failing confirmation replaces the general error.
    ZemvoUploadErrors::removeForConfirmation(body, false);
    // Without the removal just before, the list would now hold two general errors.
    ZemvoUploadErrors::addGeneralError(body, "detail 2", "SIEM Rate Limit.");
    QCOMPARE(body.uploaderrors_size(), 1);
    QCOMPARE(body.uploaderrors(0).errordetail(), std::string("detail 2"));
    // No recipient has failed validation here, so the text comes from the debug message of the
    // first error.
    QCOMPARE(ZemvoUploadErrors::displayText(body), QString("SIEM Rate Limit."));

    // A successful confirmation removes it and adds none; validation
    // errors stay unless everything is removed.
    MessageBody_UploadError *validation = body.add_uploaderrors();
    // The list now holds the general error at 0 and this one at 1. The partial removal deletes
    // entry 0, and the validation error moves into its place.
    validation->set_errorcode(MessageBody_UploadError::USER_VALIDATION_ERROR);
    ZemvoUploadErrors::removeForConfirmation(body, false);
    QCOMPARE(body.uploaderrors_size(), 1);
    QCOMPARE(body.uploaderrors(0).errorcode(), MessageBody_UploadError::USER_VALIDATION_ERROR);
    ZemvoUploadErrors::removeForConfirmation(body, true);
    QCOMPARE(body.uploaderrors_size(), 0);
}

void ZemvoBodyContentTest::validationErrors_data()
{
    QTest::addColumn<ZemvoRecipientFailure>("failure");
    QTest::addColumn<int>("code");
    // The flags are passed in the order in which the struct declares them, since the aggregate is
    // filled by position.
    auto make = [](bool notActive, bool noDevices, bool suspended, bool federation) {
        return ZemvoRecipientFailure{"h", notActive, noDevices, suspended, federation};
    };
    // Each row switches off the flag that decided the row before, so the table walks down the
    // order in which codeFor tests them. The last row has no flag left and gets the general code.
    QTest::newRow("not active wins") << make(true, true, true, true) << int(MessageBody_UploadError::USER_NOT_ACTIVE);
    QTest::newRow("no devices") << make(false, true, true, true) << int(MessageBody_UploadError::USER_NO_ACTIVE_DEVICES);
    QTest::newRow("suspended") << make(false, false, true, true) << int(MessageBody_UploadError::USER_SUSPENDED);
    QTest::newRow("federation") << make(false, false, false, true)
                                << int(MessageBody_UploadError::NETWORK_FEDERATION_FAILED);
    QTest::newRow("other") << make(false, false, false, false) << int(MessageBody_UploadError::USER_VALIDATION_ERROR);
}

void ZemvoBodyContentTest::validationErrors()
{
    QFETCH(ZemvoRecipientFailure, failure);
    QFETCH(int, code);
    MessageBody body;
    // The second failure gives only a hash and leaves its flags at false; it is there to check
    // that several recipients share one error entry.
    QVERIFY(ZemvoUploadErrors::addValidationErrors(body, {failure, ZemvoRecipientFailure{"h2"}}));
    const MessageBody_UploadError &error = body.uploaderrors(0);
    QCOMPARE(error.errorcode(), MessageBody_UploadError::USER_VALIDATION_ERROR);
    // Both fields must be present and empty, which a check of the value alone could not tell from
    // unset.
    QVERIFY(error.has_errordetail() && error.errordetail().empty());
    QVERIFY(error.has_debugmessage() && error.debugmessage().empty());
    QCOMPARE(int(error.users(0).errorcode()), code);
    QVERIFY(error.users(0).has_debugmessage());
    // The hashes come back in the order in which the failures were given.
    QCOMPARE(ZemvoUploadErrors::failedRecipients(body), QStringList({"h", "h2"}));
    // Only while the body has no upload error yet.
    QVERIFY(!ZemvoUploadErrors::addValidationErrors(body, {failure}));
    QCOMPARE(body.uploaderrors_size(), 1);
}

void ZemvoBodyContentTest::uploadErrorText_data()
{
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<QString>("text");
    // With no failures nothing is written, and displayText returns a null string, which compares
    // equal to the empty one expected here.
    QTest::newRow("none") << QStringList() << "";
    QTest::newRow("one") << QStringList{"a"}
                         << "The user listed below did not receive your message due to verification issues.";
    QTest::newRow("two") << QStringList{"a", "b"}
                         << "The users listed below did not receive your message due to verification issues.";
}

void ZemvoBodyContentTest::uploadErrorText()
{
    QFETCH(QStringList, failed);
    QFETCH(QString, text);
    MessageBody body;
    QList<ZemvoRecipientFailure> failures;
    for (const QString &hash : failed)
        failures.append({hash});
    // The result is not checked because it differs by row: false for the row without failures,
    // true for the others.
    ZemvoUploadErrors::addValidationErrors(body, failures);
    QCOMPARE(ZemvoUploadErrors::displayText(body), text);
}

// The guiless main creates a core application, so the test runs without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ZemvoBodyContentTest)
#include "ZemvoBodyContentTest.moc"
