// Call signalling and key verification content.
#include "ZemvoCallContent.h"
#include "ZemvoKeyVerifyContent.h"

#include <QtTest>

// Content goes into or out of a MessageBody, and the info structs hold the values on the other
// side. Slots ending in _data feed the slot of the same name without that ending.
class ZemvoCallContentTest : public QObject
{
    Q_OBJECT

private slots:
    void writeStart();
    void writeSummaryAndRing_data();
    void writeSummaryAndRing();
    void readSummaryStatus_data();
    void readSummaryStatus();
    void readStartVersion();
    void noMember();
    void keyVerifyWrite_data();
    void keyVerifyWrite();
    void keyVerifyRefusals();
    void keyVerifyRead_data();
    void keyVerifyRead();
    void keyVerifyLines_data();
    void keyVerifyLines();
};

// Writes twice into one body: the second call must replace what the first left, so the domain
// disappears and the target list shrinks from one entry to none.
void ZemvoCallContentTest::writeStart()
{
    ZemvoCallInfo info;
    info.eventID = "E1";
    // The length is needed because the key starts with a zero byte; built from the literal alone,
    // the array would be empty.
    info.meetingKey = QByteArray("\x00\x01", 2);
    info.hostIP = "hub.example.org";
    info.participants = QStringList{"h-bob"};
    info.vGroupID = "S1";
    info.domain = QString(""); // empty but set: written
    MessageBody body;
    QVERIFY(ZemvoCallContent::write(body, "ann", {"bob"}, info));
    QCOMPARE(body.senderusername(), std::string("ann"));
    QCOMPARE(body.targetusers_size(), 1);
    const MessageBody_CallMessage_CallStart &start = body.callmessage().startinfo();
    QCOMPARE(start.status(), MessageBody_CallMessage::START);
    // A getter gives the default for an absent field, so comparing status() does not prove that it
    // was written; the has_ calls do. isFederated must be present though the test never sets it.
    QVERIFY(start.has_status() && start.has_hostipvsix() && start.has_isfederated());
    // The test sets no version, yet 2 must be on the wire. A start that carries none reads as 1,
    // see readStartVersion().
    QCOMPARE(start.version(), Q_UINT64_C(2));
    QVERIFY(!start.has_invitemsgid()); // empty: not written
    QVERIFY(start.has_domain() && start.domain().empty());
    QVERIFY(!start.has_callduration() && !start.has_broadcast());
    QCOMPARE(ZemvoCallContent::notifyType(body), 7001);

    info.domain = QString(); // null: not written
    info.inviteMsgId = "M0";
    QVERIFY(ZemvoCallContent::write(body, "ann", {}, info));
    QVERIFY(!body.callmessage().startinfo().has_domain());
    QCOMPARE(body.callmessage().startinfo().invitemsgid(), std::string("M0"));
    QCOMPARE(body.targetusers_size(), 0);
}

// Being written and having a notify type are separate answers: missed and declined calls are
// written, but their notify type is 0. Kind 5 is refused.
void ZemvoCallContentTest::writeSummaryAndRing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("notify");
    QTest::newRow("completed") << int(ZemvoCallInfo::Completed) << true << 7002;
    QTest::newRow("missed") << int(ZemvoCallInfo::Missed) << true << 0;
    QTest::newRow("silent ring") << int(ZemvoCallInfo::SilentRing) << true << 7003;
    QTest::newRow("declined") << int(ZemvoCallInfo::Declined) << true << 0;
    QTest::newRow("unknown kind") << 5 << false << 0;
}

void ZemvoCallContentTest::writeSummaryAndRing()
{
    QFETCH(int, kind);
    QFETCH(bool, written);
    QFETCH(int, notify);
    ZemvoCallInfo info;
    info.kind = kind;
    info.eventID = "E1";
    info.startMsgId = "M1";
    MessageBody body;
    QCOMPARE(ZemvoCallContent::write(body, "ann", {"bob"}, info), written);
    if (!written) {
        QVERIFY(!body.has_callmessage());
        return;
    }
    QCOMPARE(ZemvoCallContent::notifyType(body), notify);
    ZemvoCallInfo read;
    QVERIFY(ZemvoCallContent::read(body, &read));
    QCOMPARE(read.kind, kind);
    QCOMPARE(read.startMsgId, QString("M1"));
    // A silent ring is not carried as a summary, so it has no such fields to check. For the others
    // callDuration must be present even though this test sets no duration.
    if (kind != ZemvoCallInfo::SilentRing) {
        const MessageBody_CallMessage_CallSummary &summary = body.callmessage().summary();
        QVERIFY(summary.has_msgid() && summary.has_callduration() && summary.has_status() && summary.has_eventid());
    }
}

// An absent status is a case of its own and needs a number outside the enum to stand for it.
// Status 0 is a present value and gives Start, while an absent one gives Completed.
void ZemvoCallContentTest::readSummaryStatus_data()
{
    QTest::addColumn<int>("status"); // -1: absent
    QTest::addColumn<int>("kind");
    QTest::newRow("absent means completed") << -1 << int(ZemvoCallInfo::Completed);
    QTest::newRow("start reads as start") << 0 << int(ZemvoCallInfo::Start);
    QTest::newRow("missed") << 2 << int(ZemvoCallInfo::Missed);
}

void ZemvoCallContentTest::readSummaryStatus()
{
    QFETCH(int, status);
    QFETCH(int, kind);
    MessageBody body;
    auto *summary = body.mutable_callmessage()->mutable_summary();
    summary->set_msgid("M1");
    if (status >= 0)
        summary->set_status(static_cast<MessageBody_CallMessage_CallStatus>(status));
    ZemvoCallInfo info;
    QVERIFY(ZemvoCallContent::read(body, &info));
    QCOMPARE(info.kind, kind);
    QCOMPARE(info.callDuration, quint64(0));
}

// Fields absent from a start get fixed values: version 1, not federated, null domain. The null
// matters because the writer leaves out a null domain but keeps an empty one. The same info is
// then read again to show that present fields replace those values.
void ZemvoCallContentTest::readStartVersion()
{
    MessageBody body;
    body.mutable_callmessage()->mutable_startinfo()->set_eventid("E");
    ZemvoCallInfo info;
    QVERIFY(ZemvoCallContent::read(body, &info));
    QCOMPARE(info.version, quint64(1));
    QVERIFY(!info.isFederated);
    QVERIFY(info.domain.isNull());
    body.mutable_callmessage()->mutable_startinfo()->set_version(2);
    body.mutable_callmessage()->mutable_startinfo()->set_isfederated(true);
    QVERIFY(ZemvoCallContent::read(body, &info));
    QCOMPARE(info.version, quint64(2));
    QVERIFY(info.isFederated);
}

// A call message with nothing inside is as unreadable as none at all: both reads return false and
// the notify type is 0.
void ZemvoCallContentTest::noMember()
{
    MessageBody body;
    ZemvoCallInfo info;
    QVERIFY(!ZemvoCallContent::read(body, &info));
    body.mutable_callmessage();
    QVERIFY(!ZemvoCallContent::read(body, &info));
    QCOMPARE(ZemvoCallContent::notifyType(body), 0);
}

// The names in the second column stand in the order in which keyVerifyWrite() tests the fields, so
// a new name must go in at the same place in both.
void ZemvoCallContentTest::keyVerifyWrite_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("present"); // fields present after writing
    QTest::newRow("request") << 1 << "key videoHash reply";
    QTest::newRow("acceptance") << 2 << "key videoHash reply accept verifiedKey";
    QTest::newRow("mark verified") << 3 << "reply accept verifiedKey";
    QTest::newRow("decline") << 4 << "reply accept";
    QTest::newRow("manual mark") << 5 << "verifiedKey postponedIDHash manuallyUnverified";
}

// The info has all fields filled whatever the kind, so a writer that copies too much fails. Kind
// 3, for example, must leave out the key and video hash it is given.
void ZemvoCallContentTest::keyVerifyWrite()
{
    QFETCH(int, kind);
    QFETCH(QString, present);
    ZemvoKeyVerifyInfo info;
    info.kind = kind;
    info.key = "DK";
    info.videoHash = "VH";
    info.verifiedKey = "VK";
    info.postponedIDHash = "h-bob";
    // False must still be written for the manual mark, because an absent field reads back as true.
    info.manuallyUnverified = false;
    MessageBody body;
    QVERIFY(ZemvoKeyVerifyContent::write(body, "ann", "bob", info));
    QCOMPARE(body.targetusers_size(), 1);
    const MessageBody_KeyVerify &v = body.keyverify();
    QStringList fields;
    if (v.has_key()) fields << "key";
    if (v.has_videohash()) fields << "videoHash";
    if (v.has_reply()) fields << "reply";
    if (v.has_accept()) fields << "accept";
    if (v.has_verifiedkey()) fields << "verifiedKey";
    if (v.has_postponedidhash()) fields << "postponedIDHash";
    if (v.has_manuallyunverified()) fields << "manuallyUnverified";
    QCOMPARE(fields.join(' '), present);
    // The reader recovers the kind from the wire.
    MessageBody parsed;
    QVERIFY(parsed.ParseFromString(body.SerializeAsString()));
    QCOMPARE(ZemvoKeyVerifyContent::read(parsed).kind, kind);
}

// A request needs both key and video hash; with the hash missing, write() warns, returns false and
// leaves the body without a keyverify part.
void ZemvoCallContentTest::keyVerifyRefusals()
{
    ZemvoKeyVerifyInfo request;
    request.kind = ZemvoKeyVerifyInfo::Request;
    request.key = "DK";
    MessageBody body;
    QTest::ignoreMessage(QtWarningMsg, "Key Verification cannot get Info Key or Hash!");
    QVERIFY(!ZemvoKeyVerifyContent::write(body, "ann", "bob", request));
    QVERIFY(!body.has_keyverify());
    ZemvoKeyVerifyInfo mark;
    mark.kind = ZemvoKeyVerifyInfo::MarkVerified;
    QVERIFY(!ZemvoKeyVerifyContent::write(body, "ann", QString(), mark)); // rooms: never
    QVERIFY(ZemvoKeyVerifyContent::write(body, "ann", "bob", mark));
    ZemvoKeyVerifyInfo decline;
    decline.kind = ZemvoKeyVerifyInfo::Decline;
    // Unlike a mark, a decline is written without a peer. The body still holds the target "bob"
    // from the call before, so a count of 0 shows that write() clears the list.
    QVERIFY(ZemvoKeyVerifyContent::write(body, "ann", QString(), decline));
    QCOMPARE(body.targetusers_size(), 0);
}

// The kind is worked out from which fields are there and what they say. With reply true, no accept
// means a request and accept true an acceptance, both needing the key; with reply false, accept
// true is a mark. Accept false is a decline under either reply value. A postponed hash with a
// verified key is a manual mark, and the rows that fit none of these give 0.
void ZemvoCallContentTest::keyVerifyRead_data()
{
    QTest::addColumn<int>("reply"); // -1 absent, 0 false, 1 true
    QTest::addColumn<int>("accept");
    QTest::addColumn<bool>("key");
    QTest::addColumn<bool>("manual"); // postponedIDHash and verifiedKey present
    QTest::addColumn<int>("kind");
    QTest::newRow("request") << 1 << -1 << true << false << 1;
    QTest::newRow("request without key") << 1 << -1 << false << false << 0;
    QTest::newRow("acceptance") << 1 << 1 << true << false << 2;
    QTest::newRow("accept without key") << 1 << 1 << false << false << 0;
    QTest::newRow("mark verified") << 0 << 1 << false << false << 3;
    QTest::newRow("decline") << 0 << 0 << false << false << 4;
    QTest::newRow("decline despite reply") << 1 << 0 << true << false << 4;
    QTest::newRow("accept alone") << -1 << 1 << false << false << 0;
    QTest::newRow("manual") << -1 << -1 << false << true << 5;
    QTest::newRow("empty") << -1 << -1 << false << false << 0;
}

void ZemvoCallContentTest::keyVerifyRead()
{
    QFETCH(int, reply);
    QFETCH(int, accept);
    QFETCH(bool, key);
    QFETCH(bool, manual);
    QFETCH(int, kind);
    MessageBody body;
    MessageBody_KeyVerify *v = body.mutable_keyverify();
    if (reply >= 0)
        v->set_reply(reply == 1);
    if (accept >= 0)
        v->set_accept(accept == 1);
    if (key)
        v->set_key("DK");
    if (manual) {
        v->set_postponedidhash("h");
        v->set_verifiedkey("VK");
    }
    const ZemvoKeyVerifyInfo info = ZemvoKeyVerifyContent::read(body);
    QCOMPARE(info.kind, kind);
    QVERIFY(info.manuallyUnverified); // absent: the declared default
}

// Lines about the other side's act use the contact name, Bob Stone; marks use the peer name, Cy
// Peer. For a manual mark the flag chooses the wording: true gives "not verified", false gives the
// approval without a security code.
void ZemvoCallContentTest::keyVerifyLines_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("manuallyUnverified");
    QTest::addColumn<bool>("fromSelf");
    QTest::addColumn<QString>("line");
    using I = ZemvoKeyVerifyInfo;
    QTest::newRow("request sent") << int(I::Request) << true << true << "You sent an identity verification request";
    QTest::newRow("request received") << int(I::Request) << true << false
                                      << "Identity verification request received from Bob Stone";
    QTest::newRow("acceptance sent") << int(I::Acceptance) << true << true
                                     << "You accepted an identity verification request";
    QTest::newRow("acceptance received") << int(I::Acceptance) << true << false
                                         << "Bob Stone has approved your verification video";
    QTest::newRow("decline sent") << int(I::Decline) << true << true << "You declined an identity verification request";
    QTest::newRow("decline received") << int(I::Decline) << true << false
                                      << "Bob Stone has declined your verification video";
    // The flag is true here, yet the line says verified: it does not turn this kind into "not
    // verified" as it does for ManualMark.
    QTest::newRow("marked verified") << int(I::MarkVerified) << true << true << "You marked Cy Peer as verified";
    QTest::newRow("marked not verified") << int(I::ManualMark) << true << true << "You marked Cy Peer as not verified";
    QTest::newRow("approved without the code")
        << int(I::ManualMark) << false << true << "You've approved Cy Peer without verifying Cy Peer's security code";
    // Marks go only to the sender's own devices: from anyone else, no line.
    QTest::newRow("mark from another user") << int(I::MarkVerified) << true << false << "";
    QTest::newRow("manual mark from another user") << int(I::ManualMark) << false << false << "";
    QTest::newRow("no kind") << int(I::None) << true << true << "";
}

// Both names are passed for all rows, so a line that takes the wrong one fails the comparison. An
// empty line means there is nothing to show.
void ZemvoCallContentTest::keyVerifyLines()
{
    QFETCH(int, kind);
    QFETCH(bool, manuallyUnverified);
    QFETCH(bool, fromSelf);
    QFETCH(QString, line);
    ZemvoKeyVerifyInfo info;
    info.kind = kind;
    info.manuallyUnverified = manuallyUnverified;
    QCOMPARE(ZemvoKeyVerifyContent::displayLine(info, fromSelf, "Bob Stone", "Cy Peer"), line);
}

QTEST_GUILESS_MAIN(ZemvoCallContentTest)
#include "ZemvoCallContentTest.moc"
