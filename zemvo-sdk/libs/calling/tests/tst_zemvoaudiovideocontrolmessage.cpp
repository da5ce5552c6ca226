// Call signals: built here, written into a MessageBody, put on the wire,
// read back; the texts each one shows, the version rule and the invite notice.
#include "MessageBody.pb.h"
#include "ZemvoAudioVideoControlMessage.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QtTest>

using namespace ZemvoCore;

// Lets QTest carry whole messages as column values, since addColumn and QFETCH pass them through
// QVariant.
Q_DECLARE_METATYPE(ZemvoAudioVideoControlMessage)

namespace {

// Users with their plain IDs in memory: no session needed to name them.
struct Users
{
    // Makes ann the self user for the code under test. selfUserCache then points into this object,
    // so the destructor has to clear it before ann is gone.
    Users()
    {
        set(ann, "ann@example.org", "Ann", "Lee");
        set(bob, "bob@example.org", "Bob", "");
        set(cyd, "cyd@example.org", "", ""); // no name: the user ID stands in
        selfUserCache = &ann;
    }
    ~Users() { selfUserCache = nullptr; }
    static void set(ZemvoUser &u, const char *id, const char *first, const char *last)
    {
        u.userID = id;
        // Marks the ID as already decoded, so the plain text set above is what stands for the
        // user.
        u.userIDDecoded = true;
        u.firstName = first;
        u.lastName = last;
    }
    ZemvoUser ann, bob, cyd;
};

// Compares a message with its copy field by field. A failing QCOMPARE returns from this helper
// only: the test is marked failed, but the calling function carries on after it.
void compareFields(const ZemvoAudioVideoControlMessage &a, const ZemvoAudioVideoControlMessage &b)
{
    QCOMPARE(a.kind, b.kind);
    QCOMPARE(a.callStatus, b.callStatus);
    QCOMPARE(a.callId, b.callId);
    QCOMPARE(a.callKey, b.callKey);
    QCOMPARE(a.callURI, b.callURI);
    QCOMPARE(a.callURIIPv6, b.callURIIPv6);
    QCOMPARE(a.participants, b.participants);
    QCOMPARE(a.certificates, b.certificates);
    // Compared before the values, so that an unset domain and an empty one count as different. As
    // a mismatch returns here, both sides hold a value when they are dereferenced below.
    QCOMPARE(a.domain.has_value(), b.domain.has_value());
    if (a.domain)
        QCOMPARE(*a.domain, *b.domain);
    QCOMPARE(a.startMessageId, b.startMessageId);
    QCOMPARE(a.inviteMsgId, b.inviteMsgId);
    QCOMPARE(a.callDuration, b.callDuration);
    QCOMPARE(a.version, b.version);
    QCOMPARE(a.vGroupId, b.vGroupId);
    QCOMPARE(a.isFederated, b.isFederated);
}

// Parses into a new body, so what the reader gets can come only from the bytes and not from
// objects the writer still holds.
MessageBody throughWire(const QByteArray &bytes)
{
    MessageBody body;
    body.ParseFromArray(bytes.constData(), bytes.size());
    return body;
}

} // namespace

class tst_ZemvoAudioVideoControlMessage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: roundTrip_data fills the table first, then roundTrip runs once
    // for each row. The same goes for the other pairs here.
    void roundTrip_data();
    void roundTrip();
    void writtenFields();
    void targets();
    void readRules_data();
    void readRules();
    void descriptions_data();
    void descriptions();
    void descriptionsNeedSenderAndConvo();
    void apiVersion();
    void inviteText_data();
    void inviteText();

private:
    // Lives as long as the test object, so ann is the self user in all the test functions.
    Users m_users;
};

void tst_ZemvoAudioVideoControlMessage::roundTrip_data()
{
    QTest::addColumn<ZemvoAudioVideoControlMessage>("sent");
    // The length is given because the key starts with a zero byte, where a plain C string would
    // end. The bytes are 00, 9f, ff, a space and k, so both zero and non-text values must survive
    // the trip.
    const QByteArray key("\x00\x9f\xff k", 5);
    // h-bob is listed twice on purpose: the participants must come back in the same order with the
    // duplicate kept.
    QTest::newRow("start, no domain")
        << ZemvoAudioVideoControlMessage::makeStart(0, "E1", key, "127.0.0.1:4000", "[::1]:4000",
                                                    {"h-bob", "h-cyd", "h-bob"}, "", "V1", std::nullopt, {}, false);
    // The domain is set but empty and must not come back as unset. A certificate text with line
    // breaks must also arrive unchanged.
    QTest::newRow("invitation, empty domain, federated")
        << ZemvoAudioVideoControlMessage::makeStart(0, "E2", key, "hub", "", {"h-bob"}, "M9", "V2", QString(""),
                                                    {"-----BEGIN CERTIFICATE-----\nA\n", "B"}, true);
    // Covers text outside ASCII, given as UTF-8 bytes, while nearly all other fields are empty.
    QTest::newRow("start, domain \xC3\xA9")
        << ZemvoAudioVideoControlMessage::makeStart(0, "E3", {}, "", "", {}, "", "", QString("d\xC3\xA9.org"), {},
                                                    false);
    // The first argument is the kind: 1 completed, 2 missed, 3 declined, and 4 for the silent
    // ring. Only the completed call lasted, for 61.
    QTest::newRow("completed") << ZemvoAudioVideoControlMessage::makeSummary(1, "E1", "M1", 61);
    QTest::newRow("missed") << ZemvoAudioVideoControlMessage::makeSummary(2, "E1", "M1", 0);
    QTest::newRow("declined") << ZemvoAudioVideoControlMessage::makeSummary(3, "E1", "M1", 0);
    QTest::newRow("silent ring") << ZemvoAudioVideoControlMessage::makeSilentRing(4, "M1");
}

void tst_ZemvoAudioVideoControlMessage::roundTrip()
{
    QFETCH(ZemvoAudioVideoControlMessage, sent);
    // Every factory used in the rows must stamp version 2, the one isApiVersionCompatible accepts
    // at the end.
    QCOMPARE(sent.version, qint64(2));
    const QByteArray wire = sent.serialize({&m_users.bob});
    // Zero bytes would still parse, as a body with no call message in it, so this separates a
    // failure to write from a failure to read.
    QVERIFY(!wire.isEmpty());
    std::unique_ptr<ZemvoAudioVideoControlMessage> read = ZemvoAudioVideoControlMessage::createFromMessageBody(
        throughWire(wire));
    QVERIFY(read);
    compareFields(*read, sent);
    QVERIFY(read->isApiVersionCompatible());
}

// Looks at the built body itself, because a field that is missing and one written empty can look
// the same once read back. One body serves all the steps, which also shows that a later build
// leaves nothing of an earlier one behind.
void tst_ZemvoAudioVideoControlMessage::writtenFields()
{
    MessageBody body;
    ZemvoAudioVideoControlMessage::makeStart(0, "E", "k", "h", "", {}, "", "V", std::nullopt, {}, false)
        .buildBody(body, {});
    const auto &start = body.callmessage().startinfo();
    QVERIFY(!start.has_invitemsgid()); // empty: not written
    QVERIFY(!start.has_domain());      // unset: not written
    QVERIFY(!start.has_callduration() && !start.has_broadcast());
    QVERIFY(start.has_status() && start.status() == MessageBody_CallMessage::START);
    QCOMPARE(start.version(), quint64(2));

    ZemvoAudioVideoControlMessage::makeStart(0, "E", "k", "h", "", {}, "", "V", QString(""), {}, false)
        .buildBody(body, {});
    QVERIFY(body.callmessage().startinfo().has_domain()); // set but empty: written

    // Kind 3 is written as CANCELED, and the duration is present although it is 0. The start
    // written into this body before must be gone.
    ZemvoAudioVideoControlMessage::makeSummary(3, "E", "M", 0).buildBody(body, {});
    QCOMPARE(body.callmessage().summary().status(), MessageBody_CallMessage::CANCELED);
    QVERIFY(body.callmessage().summary().has_callduration());
    QVERIFY(!body.callmessage().has_startinfo());

    // The written status is the message's callStatus, not its kind.
    auto statusStart =
        ZemvoAudioVideoControlMessage::makeStart(0, "E", "k", "h", "", {}, "", "V", std::nullopt, {}, false);
    // A start normally carries START; overriding callStatus alone must change what is written.
    statusStart.callStatus = MessageBody_CallMessage::MISSED;
    statusStart.buildBody(body, {});
    QCOMPARE(body.callmessage().startinfo().status(), MessageBody_CallMessage::MISSED);
    auto summary = ZemvoAudioVideoControlMessage::makeSummary(1, "E", "M", 5);
    summary.callStatus = MessageBody_CallMessage::CANCELED;
    summary.buildBody(body, {});
    // The kind is still 1, completed, yet the changed callStatus wins.
    QCOMPARE(body.callmessage().summary().status(), MessageBody_CallMessage::CANCELED);
    // A status the schema does not declare is never written.
    summary.callStatus = 9;
    summary.buildBody(body, {});
    // The build before left CANCELED in this body. Reading COMPLETED shows that neither this old
    // value nor the undeclared 9 is there.
    QCOMPARE(body.callmessage().summary().status(), MessageBody_CallMessage::COMPLETED);
}

// Four users go in and three targets come out: ann is the self user, so she is named as the sender
// and left out of the targets. Order is kept, and bob, given twice, is listed twice.
void tst_ZemvoAudioVideoControlMessage::targets()
{
    MessageBody body;
    ZemvoAudioVideoControlMessage::makeSilentRing(4, "M").buildBody(
        body, {&m_users.bob, &m_users.ann, &m_users.cyd, &m_users.bob});
    QCOMPARE(body.senderusername(), std::string("ann@example.org"));
    QCOMPARE(body.targetusers_size(), 3);
    QCOMPARE(body.targetusers(0), std::string("bob@example.org"));
    QCOMPARE(body.targetusers(1), std::string("cyd@example.org"));
    QCOMPARE(body.targetusers(2), std::string("bob@example.org"));
}

// Covers what the reader makes of bodies with fields left out. In the rows where read is false,
// the kind, version and startMsgId are fillers that are never compared.
void tst_ZemvoAudioVideoControlMessage::readRules_data()
{
    QTest::addColumn<QByteArray>("body"); // serialised MessageBody
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("startMsgId");
    // The partial form writes a message even if required fields are unset, which suits bodies that
    // are incomplete on purpose.
    auto bytes = [](const MessageBody &b) { return QByteArray::fromStdString(b.SerializePartialAsString()); };

    MessageBody summary;
    // Only the message id is set: without a status the summary must read as kind 1, and its
    // version as 2.
    summary.mutable_callmessage()->mutable_summary()->set_msgid("M1");
    QTest::newRow("summary without status is completed") << bytes(summary) << true << 1 << 2 << "M1";
    // Adds to the same body, so this row differs from the one before only by its status.
    summary.mutable_callmessage()->mutable_summary()->set_status(MessageBody_CallMessage::MISSED);
    QTest::newRow("missed") << bytes(summary) << true << 2 << 2 << "M1";

    // Carries MISSED, yet must read as kind 0: a start is known by its startinfo part and not by
    // the status inside. Without a version field it counts as version 1.
    MessageBody start;
    start.mutable_callmessage()->mutable_startinfo()->set_eventid("E");
    start.mutable_callmessage()->mutable_startinfo()->set_status(MessageBody_CallMessage::MISSED);
    QTest::newRow("start without version, any status") << bytes(start) << true << 0 << 1 << "";
    start.mutable_callmessage()->mutable_startinfo()->set_version(3);
    QTest::newRow("start of a newer sender") << bytes(start) << true << 0 << 3 << "";

    MessageBody ring;
    // A ring has no status of its own; the message id it carries comes back through startMsgId.
    ring.mutable_callmessage()->mutable_synccall()->set_msgid("M2");
    QTest::newRow("silent ring") << bytes(ring) << true << 4 << 2 << "M2";

    MessageBody empty;
    // Calling the mutable accessor is enough to mark the call message as present, with no start,
    // summary or ring in it. The reader must return null for it, just as for a text body.
    empty.mutable_callmessage();
    QTest::newRow("empty call message") << bytes(empty) << false << 0 << 0 << "";
    MessageBody text;
    text.mutable_text()->set_text("hi");
    QTest::newRow("text body") << bytes(text) << false << 0 << 0 << "";
}

void tst_ZemvoAudioVideoControlMessage::readRules()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, read);
    QFETCH(int, kind);
    QFETCH(int, version);
    QFETCH(QString, startMsgId);
    std::unique_ptr<ZemvoAudioVideoControlMessage> m =
        ZemvoAudioVideoControlMessage::createFromMessageBody(throughWire(body));
    QCOMPARE(bool(m), read);
    // Rows that expect no message end here, before the pointer is used.
    if (!m)
        return;
    QCOMPARE(m->kind, kind);
    // For kind 0 this expects status 0 even where the wire said MISSED, so the status of a start
    // is not taken from the body.
    QCOMPARE(m->callStatus, kind == 4 ? 0 : kind); // a ring writes no status
    QCOMPARE(m->version, qint64(version));
    QCOMPARE(m->startMsgId(), startMsgId);
    // Must come before the check that logs the warning. Qt Test also fails a function whose
    // expected message never arrives, so this is registered only for versions other than 2, such
    // as 1 and 3 in the rows.
    if (version != 2)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Caller API Version"));
    QCOMPARE(m->isApiVersionCompatible(), version == 2);
}

// Each row picks a message, a sender, a conversation type, its name and a member set by number,
// then lists the three texts in order. In these rows a start or summary gets call wording for type
// 0 and meeting wording for types 1 and 2.
void tst_ZemvoAudioVideoControlMessage::descriptions_data()
{
    QTest::addColumn<ZemvoAudioVideoControlMessage>("message");
    QTest::addColumn<int>("sender"); // 0 ann (self), 1 bob, 2 cyd
    QTest::addColumn<int>("convoType");
    QTest::addColumn<QString>("convoName");
    QTest::addColumn<int>("members"); // 0: ann+bob, 1: ann+bob+cyd, 2: ann
    QTest::addColumn<QStringList>("texts"); // status, sub-status, notification
    QTest::addColumn<bool>("invitation");
    using M = ZemvoAudioVideoControlMessage;
    const M start = M::makeStart(0, "E", "k", "h", "", {}, "", "V", std::nullopt, {}, false);
    // Differs from start only by the invite message id M0, and that alone turns it into an
    // invitation.
    const M invite = M::makeStart(0, "E", "k", "h", "", {}, "M0", "V", std::nullopt, {}, false);
    // This and the next are both kind 1; only the duration differs. With 30 the call reads as
    // ended, with 0 as cancelled.
    const M completed = M::makeSummary(1, "E", "M", 30);
    const M cancelled = M::makeSummary(1, "E", "M", 0);
    const M missed = M::makeSummary(2, "E", "M", 0);
    const M declined = M::makeSummary(3, "E", "M", 0);
    const M ring = M::makeSilentRing(4, "M");
    // Invitations use meeting wording even in a conversation of type 0.
    QTest::newRow("invitation from bob")
        << invite << 1 << 0 << "" << 0 << QStringList{"Bob", "Meeting Invitation", "Bob Invited you to the meeting"}
        << true;
    // Sent by the self user, so there is no notification text. The other rows sent by ann follow
    // the same rule.
    QTest::newRow("own invitation") << invite << 0 << 1 << "R" << 0
                                    << QStringList{"Ann Lee", "Meeting Invitation", ""} << true;
    QTest::newRow("room start by bob") << start << 1 << 1 << "Room" << 1
                                       << QStringList{"Room", "Meeting Started by Bob",
                                                      "Meeting started in Room by Bob"}
                                       << false;
    // With no conversation name the status is empty and the notification drops its "in Room" part.
    // The sender has no name either, so the user ID takes its place.
    QTest::newRow("unnamed group start by cyd")
        << start << 2 << 2 << "" << 1
        << QStringList{"", "Meeting Started by cyd@example.org", "Meeting started by cyd@example.org"} << false;
    QTest::newRow("own room start") << start << 0 << 1 << "Room" << 1
                                    << QStringList{"Room", "Meeting Started by Ann Lee", ""} << false;
    // The text names the one member who is not the self user.
    QTest::newRow("outgoing") << start << 0 << 0 << "" << 0 << QStringList{"Outgoing Call", "To Bob", ""} << false;
    // A name is shown only when exactly one other member exists. With two others, as here, or
    // none, as in the next row, the text stops after "To ".
    QTest::newRow("outgoing, two others") << start << 0 << 0 << "" << 1 << QStringList{"Outgoing Call", "To ", ""}
                                          << false;
    QTest::newRow("outgoing, nobody else") << start << 0 << 0 << "" << 2 << QStringList{"Outgoing Call", "To ", ""}
                                           << false;
    QTest::newRow("incoming") << start << 1 << 0 << "" << 0
                              << QStringList{"Bob", "Incoming Call", "You have an incoming call from Bob"} << false;
    QTest::newRow("meeting ended") << completed << 1 << 1 << "Room" << 1
                                   << QStringList{"Meeting Ended", "By Bob", ""} << false;
    QTest::newRow("call ended") << completed << 1 << 0 << "" << 0 << QStringList{"Call Ended", "By Bob", ""}
                                << false;
    QTest::newRow("call cancelled") << cancelled << 0 << 0 << "" << 0
                                    << QStringList{"Call Cancelled", "By Ann Lee", ""} << false;
    // In a room or group, missed and declined summaries show the same texts as an ended meeting;
    // compare the "declined in a group" row.
    QTest::newRow("missed in a room") << missed << 1 << 1 << "Room" << 1
                                      << QStringList{"Meeting Ended", "By Bob", ""} << false;
    // The sender decides the wording: the same missed summary reads "Call Not Answered" from the
    // self user and "Missed Call" from someone else.
    QTest::newRow("not answered") << missed << 0 << 0 << "" << 0
                                  << QStringList{"Call Not Answered", "By Ann Lee", ""} << false;
    QTest::newRow("missed") << missed << 1 << 0 << "" << 0 << QStringList{"Missed Call", "From Bob", ""} << false;
    QTest::newRow("declined in a group") << declined << 1 << 2 << "G" << 1
                                         << QStringList{"Meeting Ended", "By Bob", ""} << false;
    QTest::newRow("declined") << declined << 1 << 0 << "" << 0 << QStringList{"Call Declined", "By Bob", ""}
                              << false;
    // A ring yields no text at all, even though it comes from another user.
    QTest::newRow("silent ring") << ring << 1 << 0 << "" << 0 << QStringList{"", "", ""} << false;
}

void tst_ZemvoAudioVideoControlMessage::descriptions()
{
    QFETCH(ZemvoAudioVideoControlMessage, message);
    QFETCH(int, sender);
    QFETCH(int, convoType);
    QFETCH(QString, convoName);
    QFETCH(int, members);
    QFETCH(QStringList, texts);
    QFETCH(bool, invitation);
    // The order must match the numbers in the sender column, as that number is the index.
    ZemvoUser *users[] = {&m_users.ann, &m_users.bob, &m_users.cyd};
    // Indexed by the members column: 0 is a pair, 1 is all three, 2 is ann alone.
    const QList<QList<ZemvoUser *>> memberSets{
        {&m_users.ann, &m_users.bob}, {&m_users.ann, &m_users.bob, &m_users.cyd}, {&m_users.ann}};
    ZemvoAVConvoInfo convo{convoType, convoName, memberSets[members]};
    const AVMessageDescriptions d = message.descriptions(users[sender], &convo);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE((QStringList{d.statusMsg, d.subStatusMsg, d.notificationMsg}), texts);
    QCOMPARE(d.invitation, invitation);
}

void tst_ZemvoAudioVideoControlMessage::descriptionsNeedSenderAndConvo()
{
    // An invitation is used because it would set the invitation flag with valid arguments, so a
    // false flag shows that the call gave up early.
    const auto invite =
        ZemvoAudioVideoControlMessage::makeStart(0, "E", "k", "h", "", {}, "M0", "V", std::nullopt, {}, false);
    ZemvoAVConvoInfo convo;
    // Each null argument must log its own warning, and the expectation has to be in place before
    // the call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sender is NULL"));
    AVMessageDescriptions d = invite.descriptions(nullptr, &convo);
    QVERIFY(d.statusMsg.isEmpty() && !d.invitation);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("convo is NULL"));
    d = invite.descriptions(&m_users.bob, nullptr);
    QVERIFY(d.statusMsg.isEmpty() && d.notificationMsg.isEmpty() && !d.invitation);
}

void tst_ZemvoAudioVideoControlMessage::apiVersion()
{
    auto m = ZemvoAudioVideoControlMessage::makeSummary(1, "E", "M", 0);
    QVERIFY(m.isApiVersionCompatible());
    m.version = 1;
    // Given as a plain string, the expected message is compared in full, so a change to the logged
    // wording has to be made here as well.
    QTest::ignoreMessage(QtWarningMsg, "[VV SDK AVCMsg] AV CONTROL MESSAGE: Caller API Version 1, mistmatches "
                                       "Client API Version 2");
    QVERIFY(!m.isApiVersionCompatible());
    QCOMPARE(ZemvoAudioVideoControlMessage::makeStart(0, "E", {}, "", "", {}, "", "", std::nullopt, {}, false)
                 .startMsgId(),
             QString());
    auto start = ZemvoAudioVideoControlMessage::makeStart(0, "E", {}, "", "", {}, "", "", std::nullopt, {}, false);
    // Even with the field filled in, startMsgId stays empty for a start; only summaries and rings
    // point to an earlier start.
    start.startMessageId = "M";
    QCOMPARE(start.startMsgId(), QString()); // a start refers to no start
}

// Covers each joining rule: one name takes "was", two are joined by "and" without a comma, and
// from three on there are commas with one before "and". If the inviter or the names are missing,
// the text is empty, with no half sentence left over.
void tst_ZemvoAudioVideoControlMessage::inviteText_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("inviter");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << QStringList{"A"} << "B" << "A was invited to the meeting by B";
    QTest::newRow("two") << QStringList{"A", "B"} << "C" << "A and B were invited to the meeting by C";
    QTest::newRow("three") << QStringList{"A", "B", "C"} << "D" << "A, B, and C were invited to the meeting by D";
    QTest::newRow("four") << QStringList{"A", "B", "C", "D"} << "E"
                          << "A, B, C, and D were invited to the meeting by E";
    QTest::newRow("no inviter") << QStringList{"A"} << "" << "";
    QTest::newRow("no names") << QStringList{} << "B" << "";
}

void tst_ZemvoAudioVideoControlMessage::inviteText()
{
    QFETCH(QStringList, names);
    QFETCH(QString, inviter);
    QFETCH(QString, text);
    QCOMPARE(ZemvoAudioVideoControlMessage::formatMeetingInviteText(names, inviter), text);
}

// Runs the tests with a core application and no GUI. The class with Q_OBJECT is declared in a
// source file, so the generated moc code has to be included below it.
QTEST_GUILESS_MAIN(tst_ZemvoAudioVideoControlMessage)
#include "tst_zemvoaudiovideocontrolmessage.moc"
