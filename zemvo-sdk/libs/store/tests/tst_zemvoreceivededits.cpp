// Received edits, reaction edits and live locations over a real SQLCipher
// store: target rows stored in a conversation, loaded again by message ID,
// changed and written back; users' live-location records saved with them.
// One table of edit bodies with the outcome, the log lines and what the
// stored target (and the sender's record) hold afterwards.
#include "ConvoTestStart.h"

#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoInbox.h"
#include "ZemvoMessage.h"
#include "ZemvoReactionList.h"
#include "ZemvoReceivedEdits.h"
#include "ZemvoUserList.h"

#include <QtTest>

#include <cmath>
#include <functional>

using namespace ZemvoCore;
using ConvoTest::Row;
using Outcome = ZemvoReceivedEdits::Outcome;

namespace {

// Checks how edits received from other users change messages already in the store, by handing each
// one to ZemvoReceivedEdits::apply. One static table gives the kind of target, the reactions it
// starts with, the editor, the edit body and the expected result. A row's index ties everything
// together: it names the target message, sets its time and sets the time of the edit. initTestCase
// stores the targets and signs in again, so that the edits meet rows which must be loaded first.
// Each row then compares the outcome, the log, the stored bytes and the objects in memory. A last
// test feeds plain location messages to recordLocationShare.
constexpr qint64 base = 1700000000;
const QString kConvo = QStringLiteral("edits-with-bob");
// The table sends this reaction both as these bytes and as "10084", the decimal number of the same
// code point, and expects one shared entry for the two forms.
const std::string kHeart = "\xE2\x9D\xA4";
const std::string kUp = "\xF0\x9F\x91\x8D";

// Unknown has no user object: user() returns null for it, and received() gives the edit a sender
// hash that belongs to nobody.
enum class Who { Self, Bob, Carol, Unknown };
// OwnText has the same body as Text and differs in the row's sender, class and state. Missing gets
// an ID but no stored row.
enum class Target { Text, OwnText, File, Location, Missing };

using Reactions = QList<QPair<std::string, QStringList>>; // identifier, user names

// What the stored target and the editor's record hold after the edit.
struct After
{
    // An empty list is an expectation too: for a reaction edit on a stored target it means that no
    // reaction may be left.
    Reactions reactions;                 // checked for reaction edits
    QString text;                        // null: not checked
    // Compared only when text is set, together with it.
    bool edited = false;
    // NaN marks "not checked" because 0.0 would be a valid latitude. It has to be tested with
    // std::isnan, as NaN compares unequal even to itself.
    double latitude = NAN;               // NaN: not checked
    // Neither 0 nor -1 could mark "not checked": -1 is the value recorded when a share stops, and
    // 0 is what a one-time location carries.
    qint64 recordExpiration = LLONG_MIN; // the editor's live-location record; MIN: not checked
};

After reactionsAre(const Reactions &reactions)
{
    After a;
    a.reactions = reactions;
    return a;
}

After textIs(const QString &text, bool edited = false)
{
    After a;
    a.text = text;
    a.edited = edited;
    return a;
}

// The text argument serves the update aimed at a text message: there the latitude is NaN, the
// editor's record changes, and the target must still read "helo".
After locationIs(double latitude, qint64 recordExpiration, const QString &text = QString())
{
    After a;
    a.latitude = latitude;
    a.recordExpiration = recordExpiration;
    a.text = text;
    return a;
}

struct Case
{
    const char *name;
    Target target;
    // Users are given by name and turned into server ID hashes by targetBody, so each name must
    // belong to a user who exists when the rows are built.
    Reactions stored; // reactions the target holds before
    Who editor;
    // Takes the target's ID as an argument because the ID depends on the row's position in the
    // table.
    std::function<void(MessageBody &, const QString &targetId)> edit;
    Outcome outcome;
    // "%1" in a line stands for the target's message ID and is filled in by the test. An empty
    // list means that no line starting with "EDIT " may appear.
    QStringList logs; // lines the edit logs, in order
    After after;
};

void reaction(MessageBody &body, const QString &target, const std::string &identifier, bool added)
{
    MessageBody_ReactionMessage *r = body.mutable_reactionmessage();
    r->set_messageid(target.toStdString());
    r->set_identifier(identifier);
    r->set_added(added);
}

// A null text leaves editcontent with a message ID and nothing to put in place, which must come
// out as Outcome::Invalid.
void contentEdit(MessageBody &body, const QString &target, const char *text)
{
    body.mutable_editcontent()->set_messageid(target.toStdString());
    if (text)
        body.mutable_editcontent()->mutable_text()->set_text(text);
    body.set_iscontentedited(true);
    // The body says 0, yet an applied content edit must be stored with editTime of the received
    // message's own time. A time copied from the body would fail the comparison.
    body.set_edittimestamp(0);
}

// Uses the edit member where contentEdit uses editcontent. An expiration of -1 ends the share; the
// latitude varies by case so that a stored change can be told from the initial 10.0.
void locationUpdate(MessageBody &body, const QString &target, double latitude, qint64 expiration)
{
    body.mutable_edit()->set_messageid(target.toStdString());
    MessageBody_Location *location = body.mutable_edit()->mutable_location();
    location->set_latitude(latitude);
    location->set_longitude(13.4);
    location->set_shareexpiration(expiration);
}

const QString kGone = QStringLiteral("EDIT REACTION: Ignored, as original message has been expired, recalled, or deleted.");
const QString kEditGone = QStringLiteral("EDIT MESSAGE: Ignored, as original message has been expired, recalled, or deleted.");
const QString kRecorded = QStringLiteral("EDIT MESSAGE: Updated user live location.");

// Builds the table on first call and returns the same list afterwards, so an index means the same
// case when storing targets, naming rows and running them.
const QList<Case> &cases()
{
    using namespace std::placeholders;
    // Each case has its own target, but the live-location records of bob and carol are shared by
    // all rows. Bob's record goes through base + 7200, -1, base + 3600 and base + 90, so an edit
    // replaces the recorded end even with an earlier one. The record is also written when the
    // target is missing, of another type or sent by someone else; only an unknown sender leaves no
    // record to write.
    static const QList<Case> table = {
        {"reaction added", Target::Text, {}, Who::Carol,
         [](MessageBody &b, const QString &t) { reaction(b, t, kUp, true); },
         Outcome::Applied, {}, reactionsAre({{kUp, {"carol"}}})},
        {"decimal form joins the emoji", Target::Text, {{kHeart, {"bob"}}}, Who::Carol,
         [](MessageBody &b, const QString &t) { reaction(b, t, "10084", true); },
         Outcome::Applied, {}, reactionsAre({{kHeart, {"bob", "carol"}}})},
        {"reaction added twice", Target::File, {{kUp, {"carol"}}}, Who::Carol,
         [](MessageBody &b, const QString &t) { reaction(b, t, kUp, true); },
         Outcome::Unchanged, {}, reactionsAre({{kUp, {"carol"}}})},
        {"last reaction removed", Target::Location, {{kUp, {"carol"}}, {kHeart, {"bob"}}}, Who::Carol,
         [](MessageBody &b, const QString &t) { reaction(b, t, kUp, false); },
         Outcome::Applied, {}, reactionsAre({{kHeart, {"bob"}}})},
        {"the last vote of the last reaction", Target::File, {{kHeart, {"carol"}}}, Who::Carol,
         [](MessageBody &b, const QString &t) { reaction(b, t, "10084", false); },
         Outcome::Applied, {}, reactionsAre({})},
        {"removal of a reaction never made", Target::Text, {{kUp, {"bob"}}}, Who::Carol,
         [](MessageBody &b, const QString &t) { reaction(b, t, kUp, false); },
         Outcome::Unchanged, {}, reactionsAre({{kUp, {"bob"}}})},
        {"hexadecimal identifier", Target::Text, {}, Who::Carol,
         [](MessageBody &b, const QString &t) { reaction(b, t, "1f44d", true); },
         Outcome::Unchanged, {}, reactionsAre({})},
        {"reaction from an unknown sender", Target::Text, {}, Who::Unknown,
         [](MessageBody &b, const QString &t) { reaction(b, t, kUp, true); },
         Outcome::UnknownSender, {"EDIT REACTION: Error, The sender of the edit message could not be determined."}, After()},
        {"reaction on a message that is gone", Target::Missing, {}, Who::Carol,
         [](MessageBody &b, const QString &t) { reaction(b, t, kUp, true); },
         Outcome::TargetMissing, {kGone}, After()},

        {"content edit by the sender", Target::Text, {}, Who::Bob,
         [](MessageBody &b, const QString &t) { contentEdit(b, t, "hello again"); },
         Outcome::Applied, {"EDIT MESSAGE: SDK text content updated. msgId = %1"}, textIs("hello again", true)},
        {"own message edited on another device", Target::OwnText, {}, Who::Self,
         [](MessageBody &b, const QString &t) { contentEdit(b, t, "fixed typo"); },
         Outcome::Applied, {"EDIT MESSAGE: SDK text content updated. msgId = %1"}, textIs("fixed typo", true)},
        {"own message edited by its peer", Target::OwnText, {}, Who::Bob,
         [](MessageBody &b, const QString &t) { contentEdit(b, t, "forged"); },
         Outcome::SenderMismatch,
         {"EDIT MESSAGE: Error, The sender of the edit message did not match the original sender."}, textIs("helo")},
        {"content edit by another user", Target::Text, {}, Who::Carol,
         [](MessageBody &b, const QString &t) { contentEdit(b, t, "forged"); },
         Outcome::SenderMismatch,
         {"EDIT MESSAGE: Error, The sender of the edit message did not match the original sender."}, textIs("helo")},
        {"link preview by the sender", Target::Text, {}, Who::Bob,
         [](MessageBody &b, const QString &t) {
             // A link preview travels in edit, not editcontent, and does not set iscontentedited.
             // Its text must replace the stored text while the message stays unmarked as edited.
             b.mutable_edit()->set_messageid(t.toStdString());
             b.mutable_edit()->mutable_linkpreview()->set_text("helo https://example.com");
             b.mutable_edit()->mutable_linkpreview()->add_links()->set_url("https://example.com");
         },
         Outcome::Applied, {"EDIT MESSAGE: SDK link preview updated. msgId = %1"}, textIs("helo https://example.com")},
        {"content edit of a file", Target::File, {}, Who::Bob,
         [](MessageBody &b, const QString &t) { contentEdit(b, t, "not a file"); },
         Outcome::Unchanged, {}, After()},
        {"content edit without text", Target::Text, {}, Who::Bob,
         [](MessageBody &b, const QString &t) { contentEdit(b, t, nullptr); },
         Outcome::Invalid, {"EDIT CONTENT MESSAGE: Editing invalid/unsupported message type."}, textIs("helo")},
        {"edit with no member", Target::Text, {}, Who::Bob,
         [](MessageBody &b, const QString &t) { b.mutable_edit()->set_messageid(t.toStdString()); },
         Outcome::Invalid, {"EDIT MESSAGE: Editing invalid/unsupported message type."}, textIs("helo")},
        {"content edit from an unknown sender", Target::Text, {}, Who::Unknown,
         [](MessageBody &b, const QString &t) { contentEdit(b, t, "who"); },
         Outcome::UnknownSender, {"EDIT MESSAGE: Error, The sender of the edit message could not be determined."},
         textIs("helo")},
        {"content edit of a message that is gone", Target::Missing, {}, Who::Bob,
         [](MessageBody &b, const QString &t) { contentEdit(b, t, "late"); },
         Outcome::TargetMissing, {kEditGone}, After()},

        {"live location moves", Target::Location, {}, Who::Bob,
         [](MessageBody &b, const QString &t) { locationUpdate(b, t, 52.52, base + 7200); },
         Outcome::Applied, {kRecorded, "EDIT MESSAGE: Updated location message for live location."}, locationIs(52.52, base + 7200)},
        {"live location stops", Target::Location, {}, Who::Bob,
         [](MessageBody &b, const QString &t) { locationUpdate(b, t, 48.1, -1); },
         Outcome::Applied, {kRecorded, "EDIT MESSAGE: Updated location message for live location."}, locationIs(48.1, -1)},
        {"location update on a text", Target::Text, {}, Who::Bob,
         [](MessageBody &b, const QString &t) { locationUpdate(b, t, 40.4, base + 3600); },
         Outcome::Unchanged,
         {kRecorded, "EDIT MESSAGE: Error, could not extract location from cached body, changes won't be persisted!"},
         locationIs(NAN, base + 3600, "helo")},
        {"location update by another user", Target::Location, {}, Who::Carol,
         [](MessageBody &b, const QString &t) { locationUpdate(b, t, 1.5, base + 60); },
         Outcome::SenderMismatch,
         {kRecorded, "EDIT MESSAGE: Error, The sender of the edit loation message did not match the original sender."},
         locationIs(10.0, base + 60)},
        {"location update of a message that is gone", Target::Missing, {}, Who::Bob,
         [](MessageBody &b, const QString &t) { locationUpdate(b, t, 2.5, base + 90); },
         Outcome::TargetMissing, {kRecorded, kEditGone}, locationIs(NAN, base + 90)},
        {"location update from an unknown sender", Target::Location, {}, Who::Unknown,
         [](MessageBody &b, const QString &t) { locationUpdate(b, t, 3.5, base + 90); },
         Outcome::UnknownSender,
         {"EDIT MESSAGE: Error, The sender of the edit location message could not be determined."},
         locationIs(10.0, LLONG_MIN)},
    };
    return table;
}

// Missing targets get an ID the same way, for example "target-8" for index 8, but initTestCase
// stores no row under it.
QString targetId(int index)
{
    return QStringLiteral("target-%1").arg(index);
}

QByteArray serialized(const MessageBody &body)
{
    std::string bytes;
    // The partial form skips the check for required fields, as these bodies fill in only what a
    // case needs.
    body.SerializePartialToString(&bytes);
    return QByteArray::fromStdString(bytes);
}

QByteArray targetBody(Target target, const Reactions &reactions)
{
    MessageBody body;
    // The body names bob even for OwnText. Bob's edit of that message must still be refused, so
    // this name must not count as proof of who sent it.
    body.set_senderusername("bob");
    switch (target) {
    case Target::Text:
    case Target::OwnText: body.mutable_text()->set_text("helo"); break;
    case Target::File: body.mutable_file()->mutable_filemetadata()->set_name("plan.pdf"); break;
    case Target::Location:
        body.mutable_location()->set_latitude(10.0);
        body.mutable_location()->set_longitude(20.0);
        body.mutable_location()->set_shareexpiration(base + 7200);
        // Starts at 0 so that an applied update shows up as a changed edit time as well as a new
        // position.
        body.set_edittimestamp(0);
        break;
    case Target::Missing: break;
    }
    // Stored reactions hold server ID hashes, not names. The order of entries and voters is kept,
    // which lets the table expect {"bob", "carol"} after carol joins bob's reaction.
    for (const auto &entry : reactions) {
        MessageBody_Reaction *r = body.add_reactions();
        r->set_identifier(entry.first);
        for (const QString &name : entry.second)
            r->add_userids(getUserWithUserID(name)->getServerIDHash().toStdString());
    }
    return serialized(body);
}

// The reactions of a stored body, with users by name.
Reactions namedReactions(const MessageBody &body)
{
    Reactions named;
    for (const MessageBody_Reaction &r : body.reactions()) {
        QStringList names;
        for (const std::string &hash : r.userids()) {
            ZemvoUser *user = getUserWithServerIDHash(QString::fromStdString(hash));
            // A hash without a user becomes "?", so the comparison fails with a readable
            // difference instead of a null dereference.
            names << (user ? user->getUserID() : QStringLiteral("?"));
        }
        named.append({r.identifier(), names});
    }
    return named;
}

// Reads the row's bytes from the store and not from a cached message. Parsing zero bytes gives an
// empty body whose content_case() is CONTENT_NOT_SET, which is how a missing target is recognised.
MessageBody storedBody(const QString &msgID)
{
    const QByteArray bytes = ConvoTest::storedBodyData(msgID);
    MessageBody body;
    body.ParseFromArray(bytes.constData(), bytes.size());
    return body;
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

class tst_ZemvoReceivedEdits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void editsOfStoredMessages_data();
    void editsOfStoredMessages();
    void liveSharesKeepTheLaterEnd();

private:
    ZemvoUser *user(Who who) const;
    ZemvoInbox *received(Who who, int type, const MessageBody &body, qint64 seconds);
    qint64 storedExpiration(ZemvoUser *user) const;

    QTemporaryDir m_dir;
    // Handed to ConvoTest::signIn and deleted in cleanupTestCase after signing out.
    EnvironmentMgr *m_environment = nullptr;
    // Looked up after the second sign-in; the object created before signing out is not used again.
    ZemvoConvo *m_convo = nullptr;
    // Owns the edits made by received() until cleanupTestCase, so they outlive the test row that
    // applied them.
    QList<ZemvoMessage *> m_edits;
};

// The order matters: bob and carol must exist before targetBody looks up their hashes, and the
// conversation must have its ID before rows refer to it. Only then are the rows stored and the
// session restarted.
void tst_ZemvoReceivedEdits::initTestCase()
{
    StoreTest::LogCapture::instance().install();
    if (!ConvoTest::signIn(m_dir, ZemvoEditionEnterprise, m_environment))
        return;
    ZemvoUser *bob = ConvoTest::user(QStringLiteral("bob"));
    QVERIFY(bob && ConvoTest::user(QStringLiteral("carol")));
    auto *convo = new ZemvoConvo(kConvo, QString(), {bob}, 3600, ZemvoConvo::OneToOne, true, 0, false);
    QVERIFY(convo->id() > 0);

    // Every case's target lies in the store, older than anything cached.
    QList<Row> rows;
    for (int i = 0; i < cases().size(); ++i) {
        const Case &c = cases().at(i);
        if (c.target == Target::Missing)
            continue;
        const bool text = c.target == Target::Text || c.target == Target::OwnText;
        // Location is the fallback here, so a new kind of target needs its own branch as well as a
        // case in targetBody.
        const int type = text ? 1000 : c.target == Target::File ? 6000 : 8000;
        Row r = ConvoTest::row(targetId(i), convo->id(), kConvo, base + i, type);
        r.isRead = true;
        r.bodyData = targetBody(c.target, c.stored);
        r.senderUserID = bob->userIDHash;
        if (c.target == Target::OwnText) { // sent from this account
            // Class, state and sender together make this row a message of the signed-in user; the
            // body alone is the same as for Text.
            r.msgClass = 2;
            r.state = 4;
            r.senderUserID = getSelfUser()->userIDHash;
        }
        rows << r;
    }
    QVERIFY(ConvoTest::storeRows(rows));

    // As after the next sign-in: nothing of it cached.
    RowTest::signOut();
    QVERIFY(RowTest::signIn());
    loadAllUsers(false);
    ZemvoConvo::loadAllConvos(true, false);
    m_convo = getConvoWithVGroupID(kConvo);
    QVERIFY(m_convo);
    // Proves that the target is not in memory, so apply has to fetch it from the store. Without
    // this check the rows could pass on cached messages alone.
    QVERIFY(!m_convo->messages.getItem(targetId(0)));
}

void tst_ZemvoReceivedEdits::init()
{
    // Runs before each data row, so lines from one case cannot be counted in the next.
    StoreTest::LogCapture::instance().clear();
}

void tst_ZemvoReceivedEdits::cleanupTestCase()
{
    for (ZemvoMessage *edit : qAsConst(m_edits))
        delete edit;
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

ZemvoUser *tst_ZemvoReceivedEdits::user(Who who) const
{
    switch (who) {
    case Who::Self: return getSelfUser();
    case Who::Bob: return getUserWithUserID(QStringLiteral("bob"));
    case Who::Carol: return getUserWithUserID(QStringLiteral("carol"));
    case Who::Unknown: return nullptr;
    }
    return nullptr;
}

// An edit as the commit worker hands it on: decoded, kept, not stored.
ZemvoInbox *tst_ZemvoReceivedEdits::received(Who who, int type, const MessageBody &body, qint64 seconds)
{
    ZemvoUser *sender = user(who);
    // The made-up hash matches no user, which is what drives the UnknownSender cases.
    const QString senderHash = sender ? sender->userIDHash : QStringLiteral("00ffee-nobody-known");
    // Counts across both tests, giving each edit its own message ID: "edit-1", "edit-2" and so on.
    static int serial = 0;
    ++serial;
    // The seconds fit an int: the largest used are a little over base + 2000. The 250 here is
    // repeated in the editTime calls of the comparisons, so change them together.
    auto *edit = new ZemvoInbox(MsgState_Ready, false, QStringLiteral("edit-%1").arg(serial), kConvo, type, 0,
                                int(seconds), 250, QStringLiteral("app-of-sender"), senderHash, 900 + serial,
                                nullptr);
    edit->setPersist(false);
    // The bytes have to be in place before parseBody is called, since they are what it decodes.
    edit->bodyData = serialized(body);
    edit->parseBody(false, false);
    m_edits << edit;
    return edit;
}

// Reads the column directly, so a record changed only in memory is noticed. The user must not be
// null.
qint64 tst_ZemvoReceivedEdits::storedExpiration(ZemvoUser *user) const
{
    return ConvoTest::scalar(QStringLiteral("SELECT locationShareExpiration FROM Zemvo_User WHERE _id = ?"),
                             {user->id()});
}

// Only the index goes through the test data; the case itself, with its callable, is fetched from
// the static table by the test.
void tst_ZemvoReceivedEdits::editsOfStoredMessages_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases().size(); ++i)
        QTest::newRow(cases().at(i).name) << i;
}

void tst_ZemvoReceivedEdits::editsOfStoredMessages()
{
    QFETCH(int, index);
    const Case &c = cases().at(index);
    const QString target = targetId(index);
    // Must be read before apply, as it is the reference for "nothing changed".
    const MessageBody before = storedBody(target);
    MessageBody body;
    // No user here is called "someone". Accepted edits carry this name too, so the sender has to
    // be found through the hash of the received message.
    body.set_senderusername("someone");
    c.edit(body, target);
    // Picks the message type from the member that the case filled in, so a case need not state it.
    const int type = body.has_reactionmessage() ? ZemvoBodyContent::MsgType_ReactionEdit : ZemvoBodyContent::MsgType_Edit;
    ZemvoInbox *edit = received(c.editor, type, body, base + 1000 + index);
    // Drops whatever building and parsing the edit has logged; from here on the lines belong to
    // apply.
    StoreTest::LogCapture::instance().clear();

    QCOMPARE(ZemvoReceivedEdits::apply(edit), c.outcome);

    QStringList expectedLogs;
    // Only lines with a placeholder go through arg(), which would otherwise warn about a missing
    // one.
    for (const QString &line : c.logs)
        expectedLogs << (line.contains(QLatin1String("%1")) ? line.arg(target) : line);
    // The edit rules' own lines (loading the target logs lines of its own).
    QStringList logged = StoreTest::LogCapture::instance().lines();
    logged = logged.filter(QRegularExpression(QStringLiteral("^EDIT ")));
    QCOMPARE(logged, expectedLogs);

    const MessageBody after = storedBody(target);
    // An edit of a message that is gone must not create a row for it.
    if (c.target == Target::Missing)
        QCOMPARE(after.content_case(), MessageBody::CONTENT_NOT_SET);
    // Every outcome other than Applied, including Unchanged, must leave the stored body alone.
    // Both sides go through the same parse and serialise steps, so the bytes can be compared
    // directly.
    const bool changes = c.outcome == Outcome::Applied;
    if (!changes) // the stored row is left exactly as it was
        QCOMPARE(serialized(after), serialized(before));
    if (type == ZemvoBodyContent::MsgType_ReactionEdit && c.target != Target::Missing) {
        QCOMPARE(namedReactions(after), c.after.reactions);
        // The loaded message must agree with the store; a change written to only one of them fails
        // here.
        ZemvoMessage *row = m_convo->getMessageWithMsgID(target);
        QVERIFY(row);
        // A message without reactions holds no list at all.
        QCOMPARE(row->reactions ? row->reactions->rowCount() : 0, c.after.reactions.size());
        QCOMPARE(row->reactions == nullptr, c.after.reactions.isEmpty());
    }
    // Also covers refused edits, where the text must still be "helo" both in the store and in the
    // loaded message.
    if (!c.after.text.isNull()) {
        QCOMPARE(QString::fromStdString(after.text().text()), c.after.text);
        QCOMPARE(after.iscontentedited(), c.after.edited);
        ZemvoMessage *row = m_convo->getMessageWithMsgID(target);
        QVERIFY(row);
        QCOMPARE(row->bodyText, c.after.text);
        QCOMPARE(row->isContentEdited, c.after.edited);
        // A link preview changes the text without the edited mark, so its time is not compared
        // here.
        if (c.after.edited)
            QCOMPARE(after.edittimestamp(), ZemvoBodyContent::editTime(base + 1000 + index, 250));
    }
    if (!std::isnan(c.after.latitude)) {
        QCOMPARE(after.location().latitude(), c.after.latitude);
        // For a refused update only the old latitude, 10.0, is checked. An applied one must also
        // carry the new end and the edit's time.
        if (changes) {
            QCOMPARE(after.edittimestamp(), ZemvoBodyContent::editTime(base + 1000 + index, 250));
            // One expected value serves for both the message and the user's record, because an
            // applied update writes the same end to each.
            QCOMPARE(after.location().shareexpiration(), c.after.recordExpiration);
            ZemvoMessage *row = m_convo->getMessageWithMsgID(target);
            QVERIFY(row);
            QCOMPARE(row->latitude, c.after.latitude);
            QCOMPARE(row->editTimestamp, after.edittimestamp());
        }
    }
    // Independent of the outcome: carol's update of bob's location is refused for the message, yet
    // her own record must show base + 60.
    if (c.after.recordExpiration != LLONG_MIN) {
        ZemvoUser *editor = user(c.editor);
        QCOMPARE(editor->locationShareExpiration, c.after.recordExpiration);
        // The record points at the message being edited, not at the edit that brought the change.
        QCOMPARE(editor->locationShareMsgID, target);
        QCOMPARE(editor->locationShareEditTime, ZemvoBodyContent::editTime(base + 1000 + index, 250));
        QCOMPARE(storedExpiration(editor), c.after.recordExpiration);
    }
}

// Calls recordLocationShare directly with location messages, whose rule differs from that for
// edits: an earlier end does not shorten a running share, and an expiration of 0 leaves the record
// as it is.
void tst_ZemvoReceivedEdits::liveSharesKeepTheLaterEnd()
{
    ZemvoUser *carol = user(Who::Carol);
    struct Step
    {
        qint64 expiration;
        Outcome outcome;
        qint64 recorded;
    };
    // A share, a repeat with an earlier end, a one-time location, a later end.
    const QList<Step> steps = {{base + 500, Outcome::Applied, base + 500},
                               {base + 100, Outcome::Applied, base + 500},
                               {0, Outcome::Unchanged, base + 500},
                               {base + 900, Outcome::Applied, base + 900}};
    // Clears what the table's rows left in carol's record, so that the first step starts without a
    // share.
    carol->setLocationShare(QString(), QString(), 0, -1, 0, 0);
    for (int i = 0; i < steps.size(); ++i) {
        MessageBody body;
        // A different latitude for each step shows which message was recorded. In the second step
        // the end stays at base + 500, but the latitude must move from 30 to 31.
        body.mutable_location()->set_latitude(30 + i);
        body.mutable_location()->set_longitude(5);
        body.mutable_location()->set_shareexpiration(steps.at(i).expiration);
        ZemvoInbox *location = received(Who::Carol, ZemvoBodyContent::MsgType_Location, body, base + 2000 + i);
        QCOMPARE(ZemvoReceivedEdits::recordLocationShare(location), steps.at(i).outcome);
        QCOMPARE(carol->locationShareExpiration, steps.at(i).recorded);
        QCOMPARE(storedExpiration(carol), steps.at(i).recorded);
        if (steps.at(i).outcome == Outcome::Applied) {
            // For a plain location the record refers to that message itself, and moves to the
            // newest one even when the end is kept.
            QCOMPARE(carol->locationShareMsgID, location->getMsgID());
            QCOMPARE(carol->locationShareLatitude, double(30 + i));
            QCOMPARE(carol->locationShareAppID, QStringLiteral("app-of-sender"));
        }
    }
}

QTEST_GUILESS_MAIN(tst_ZemvoReceivedEdits)
#include "tst_zemvoreceivededits.moc"
