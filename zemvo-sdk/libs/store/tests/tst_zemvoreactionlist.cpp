// The reaction models of a message over a signed-in store (voters are user
// rows found by server ID hash): votes added and removed in either
// identifier form, the body written and read back, both sorted views and
// the voters' text. Every model here runs under QAbstractItemModelTester,
// which checks each change the models announce.
#include "ConvoTestStart.h"

#include "ZemvoReactionItem.h"
#include "ZemvoReactionList.h"
#include "ZemvoReactionUser.h"
#include "ZemvoReactionUserList.h"

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

using namespace ZemvoCore;

namespace {

// Written as UTF-8 bytes so the strings do not depend on the encoding of the source. The tests
// also address three of them in decimal: 10084 for kHeart, 128077 for kUp and 128514 for kJoy.
const QString kHeart = QString::fromUtf8("\xE2\x9D\xA4");
const QString kUp = QString::fromUtf8("\xF0\x9F\x91\x8D");
const QString kDown = QString::fromUtf8("\xF0\x9F\x91\x8E");
const QString kJoy = QString::fromUtf8("\xF0\x9F\x98\x82");
const QString kPout = QString::fromUtf8("\xF0\x9F\x98\xA1");

// A list with testers on it and on both sorted views.
struct Watched
{
    // Takes ownership of the model, which must not be null because its sorted views are requested
    // at once.
    explicit Watched(ZemvoReactionList *model) : list(model)
    {
        using Mode = QAbstractItemModelTester::FailureReportingMode;
        // The casts give the braced list one common element type, without which the loop would not
        // compile.
        for (QAbstractItemModel *m : {static_cast<QAbstractItemModel *>(list.get()),
                                      static_cast<QAbstractItemModel *>(list->sortedByType()),
                                      static_cast<QAbstractItemModel *>(list->sortedByVotes())})
            testers.emplace_back(std::make_unique<QAbstractItemModelTester>(m, Mode::QtTest));
    }
    ~Watched()
    {
        // The testers observe the list and its views, so they have to go while those still exist.
        testers.clear();
    }
    // Watches the voters of every reaction as well.
    void watchVoters()
    {
        using Mode = QAbstractItemModelTester::FailureReportingMode;
        // Covers only the reactions present at the time of the call, so tests call it once their
        // reactions are in; a reaction added later has no voter testers.
        for (int row = 0; row < list->rowCount(); ++row) {
            testers.emplace_back(std::make_unique<QAbstractItemModelTester>(list->at(row)->voters(), Mode::QtTest));
            testers.emplace_back(
                std::make_unique<QAbstractItemModelTester>(list->at(row)->voters()->sortedModel(), Mode::QtTest));
        }
    }

    std::unique_ptr<ZemvoReactionList> list;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// The list as (emoji, voters by user ID in the voters' sorted view) in
// model order.
using Votes = QList<QPair<QString, QStringList>>;

// Reads everything through model roles, so the same helper serves the list itself and either of
// its sorted views, and comparing two results compares their row order.
Votes votesOf(const QAbstractItemModel *model)
{
    Votes votes;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row, 0);
        auto *voters = at.data(ZemvoReactionList::SortedModelRole).value<QSortFilterProxyModel *>();
        QStringList names;
        // A row without a voters model yields an empty name list instead of a null access.
        for (int v = 0; voters && v < voters->rowCount(); ++v)
            names << voters->index(v, 0).data(ZemvoReactionUserList::UserNameRole).toString();
        votes.append({at.data(ZemvoReactionList::UnicodeIDRole).toString(), names});
    }
    return votes;
}

} // namespace

// All tests share one signed-in store in which "ann" is the signed-in user. User rows persist from
// test to test, so a test that alters one has to restore it.
class tst_ZemvoReactionList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void votesInEitherForm_data();
    void votesInEitherForm();
    void bodyReadAndWritten();
    void sortedViews();
    void votersText_data();
    void votersText();
    void userSortKeys();
    void builtOnAWorkerLivesOnTheMainThread();

private:
    QString hash(const QString &userID) const;

    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
};

void tst_ZemvoReactionList::initTestCase()
{
    StoreTest::LogCapture::instance().install();
    if (!ConvoTest::signIn(m_dir, ZemvoEditionEnterprise, m_environment))
        return;
    // These rows must exist up front, because hash() only looks users up and never creates them.
    for (const char *name : {"bob", "carol", "dave"})
        QVERIFY(ConvoTest::user(QString::fromLatin1(name)));
    QVERIFY(getSelfUser());
}

void tst_ZemvoReactionList::cleanupTestCase()
{
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

// An unknown user gives a non-empty placeholder, so tests can tell a voter nobody knows from an
// empty voter string.
QString tst_ZemvoReactionList::hash(const QString &userID) const
{
    ZemvoUser *user = userID == QLatin1String("ann") ? getSelfUser() : getUserWithUserID(userID);
    return user ? user->getServerIDHash() : QStringLiteral("no-such-user");
}

void tst_ZemvoReactionList::votesInEitherForm_data()
{
    // Steps: "+" adds and "-" removes the vote of the user for the
    // identifier; each with the result the list must give.
    struct Step
    {
        char op;
        QString identifier;
        QString user;
        bool changes;
    };
    QTest::addColumn<QVariantList>("steps");
    QTest::addColumn<QVariant>("after");
    QTest::addColumn<bool>("selfVotedHeart");
    auto steps = [](std::initializer_list<Step> list) {
        QVariantList out;
        // Each step is wrapped in a QVariant of its own, because appending a bare QVariantList
        // would splice its four values into the outer list.
        for (const Step &s : list)
            out.append(QVariant(QVariantList{QChar(s.op), s.identifier, s.user, s.changes}));
        return out;
    };
    // Votes passes through the test table as a QVariant and is unpacked again with value<Votes>().
    auto after = [](const Votes &v) { return QVariant::fromValue(v); };
    // Both forms name one reaction: carol joins the one bob started, and bob's second vote, given
    // in decimal, is a duplicate and returns false.
    QTest::newRow("decimal form joins the emoji")
        << steps({{'+', kHeart, "bob", true}, {'+', "10084", "carol", true}, {'+', "10084", "bob", false}})
        << after({{kHeart, {"bob", "carol"}}}) << false;
    // Ann was the only heart voter, so taking back her vote removes the whole reaction and the
    // self vote with it.
    QTest::newRow("removal in decimal form")
        << steps({{'+', "10084", "ann", true}, {'+', kUp, "bob", true}, {'-', "10084", "ann", true}})
        << after({{kUp, {"bob"}}}) << false;
    // Removing another user's vote must leave the self vote standing.
    QTest::newRow("self vote follows adds and removals")
        << steps({{'+', kHeart, "ann", true}, {'+', kHeart, "bob", true}, {'-', kHeart, "bob", true}})
        << after({{kHeart, {"ann"}}}) << true;
    // The first removal takes the last vote and the reaction with it, so the second finds nothing
    // to remove and returns false.
    QTest::newRow("the last vote drops the reaction")
        << steps({{'+', kJoy, "bob", true}, {'-', "128514", "bob", true}, {'-', kJoy, "bob", false}})
        << after({}) << false;
    // Refused are the heart followed by a variation selector, and "2764", which is 10084 in
    // hexadecimal: bare digits are read as decimal only. A refused vote must not leave an empty
    // reaction behind, so the result holds only kUp with bob.
    QTest::newRow("unsupported and unknown are refused")
        << steps({{'+', kHeart + QChar(0xFE0F), "bob", false}, {'+', "2764", "bob", false},
                  {'+', kUp, "nobody", false}, {'+', kUp, "", false}, {'-', kDown, "bob", false},
                  {'+', kUp, "bob", true}, {'-', kUp, "carol", false}})
        << after({{kUp, {"bob"}}}) << false;
}

void tst_ZemvoReactionList::votesInEitherForm()
{
    QFETCH(QVariantList, steps);
    QFETCH(QVariant, after);
    QFETCH(bool, selfVotedHeart);
    // Without a body the builder returns an empty list to fill, whereas a body with no usable
    // reaction gives null.
    Watched w(buildReactionList());
    for (const QVariant &entry : steps) {
        const QVariantList s = entry.toList();
        const QString identifier = s.at(1).toString();
        const QString user = s.at(2).toString();
        // An empty user skips hash(), so the list really receives an empty string and not the
        // placeholder for unknown users.
        const QString who = user.isEmpty() ? QString() : hash(user);
        const bool changed = s.at(0).toChar() == QLatin1Char('+') ? w.list->addReaction("m1", identifier, who)
                                                                  : w.list->removeReaction("m1", identifier, who);
        // A data row runs several steps, so the message names the operation, identifier and user
        // of the one that failed.
        QVERIFY2(changed == s.at(3).toBool(), qPrintable(s.at(0).toString() + identifier + " " + user));
    }
    QCOMPARE(votesOf(w.list.get()), after.value<Votes>());
    QCOMPARE(w.list->hasSelfVoted(kHeart), selfVotedHeart);
    // The query accepts both identifier forms as well and must answer alike.
    QCOMPARE(w.list->hasSelfVoted("10084"), selfVotedHeart);
}

void tst_ZemvoReactionList::bodyReadAndWritten()
{
    MessageBody body;
    // Captures the body by reference, so the later "stale" entry lands in the same body the list
    // was built from.
    auto add = [&body](const QString &identifier, const QStringList &hashes) {
        MessageBody_Reaction *r = body.add_reactions();
        r->set_identifier(identifier.toStdString());
        for (const QString &h : hashes)
            r->add_userids(h.toStdString());
    };
    add("128077", {hash("carol"), hash("bob"), hash("carol")}); // decimal, a repeated voter
    add(kHeart, {"unknown-1", "unknown-2"});                    // nobody known: dropped
    add("1f602", {hash("bob")});                                // not an accepted form: dropped
    // One known voter is enough to keep a reaction; only the unknown one is left out.
    add(kPout, {"unknown-3", hash("ann")});
    // Emptied first so that the message looked for below can only come from this build.
    StoreTest::LogCapture::instance().clear();
    Watched w(buildReactionList(&body));
    QVERIFY(w.list);
    w.watchVoters();
    // Voters as the sorted view shows them; the body keeps their order.
    QCOMPARE(votesOf(w.list.get()), (Votes{{kUp, {"bob", "carol"}}, {kPout, {"ann"}}}));
    QVERIFY(StoreTest::LogCapture::instance().lines().contains("FROM PROTOBUF: could not load reaction, invalid."));
    QVERIFY(w.list->hasSelfVoted(kPout));

    QVERIFY(w.list->addReaction("m2", "10084", hash("dave")));
    MessageBody written;
    // The target starts with five reactions, the four above and this one. Ending with three shows
    // that writeToBody() replaces what was there instead of appending.
    add("stale", {"x"});
    written.CopyFrom(body);
    w.list->writeToBody(&written);
    QCOMPARE(written.reactions_size(), 3);
    // Voters are written in arrival order, carol before bob, although the sorted view shows bob
    // first, and the repeated carol appears once. Identifiers given in decimal are written as the
    // emoji itself.
    const QList<QPair<QString, QStringList>> expected = {
        {kUp, {hash("carol"), hash("bob")}}, {kPout, {hash("ann")}}, {kHeart, {hash("dave")}}};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(QString::fromStdString(written.reactions(i).identifier()), expected.at(i).first);
        QStringList hashes;
        for (const std::string &h : written.reactions(i).userids())
            hashes << QString::fromStdString(h);
        QCOMPARE(hashes, expected.at(i).second);
    }

    // A body without (valid) reactions gives no list at all.
    MessageBody none;
    QVERIFY(!buildReactionList(&none));
    // A supported identifier without any voter still does not count as a reaction, so the result
    // stays null.
    none.add_reactions()->set_identifier(kUp.toStdString());
    QVERIFY(!buildReactionList(&none));
}

void tst_ZemvoReactionList::sortedViews()
{
    Watched w(buildReactionList());
    // Arrival order: pout, joy, up, heart; votes 1, 2, 1, 3.
    QVERIFY(w.list->addReaction("m3", kPout, hash("bob")));
    QVERIFY(w.list->addReaction("m3", kJoy, hash("bob")));
    QVERIFY(w.list->addReaction("m3", kUp, hash("carol")));
    QVERIFY(w.list->addReaction("m3", kHeart, hash("carol")));
    // A further vote for an existing reaction raises its count but does not move it in the list's
    // own order.
    QVERIFY(w.list->addReaction("m3", kJoy, hash("carol")));
    for (const char *who : {"bob", "dave"})
        QVERIFY(w.list->addReaction("m3", kHeart, hash(who)));
    // Called once all four reactions exist, so the votes added to up further down are checked as
    // well.
    w.watchVoters();
    auto order = [](const QAbstractItemModel *m) {
        QStringList ids;
        for (const auto &entry : votesOf(m))
            ids << entry.first;
        return ids;
    };
    QCOMPARE(order(w.list.get()), (QStringList{kPout, kJoy, kUp, kHeart}));
    // This order ignores both arrival and votes: up with one vote stands before joy with two, and
    // pout, which arrived first, comes last.
    QCOMPARE(order(w.list->sortedByType()), (QStringList{kHeart, kUp, kJoy, kPout}));
    // Equal counts (pout and up, one each) keep the list's order.
    QCOMPARE(order(w.list->sortedByVotes()), (QStringList{kHeart, kJoy, kPout, kUp}));
    // The views follow a change: up overtakes joy.
    QVERIFY(w.list->addReaction("m3", kUp, hash("bob")));
    // Up now goes from one vote to four, passing joy with two and heart with three. This vote is
    // ann's, which is what turns the self-voted role true.
    QVERIFY(w.list->addReaction("m3", kUp, hash("ann")));
    QVERIFY(w.list->addReaction("m3", kUp, hash("dave")));
    QCOMPARE(order(w.list->sortedByVotes()), (QStringList{kUp, kHeart, kJoy, kPout}));
    // Fetched after the last vote, because up only reaches row 0 of this view once it leads.
    const QModelIndex up = w.list->sortedByVotes()->index(0, 0);
    QCOMPARE(up.data(ZemvoReactionList::TotalVotedRole).toUInt(), 4u);
    QCOMPARE(up.data(ZemvoReactionList::SelfVotedRole).toBool(), true);
    // The display ID is lower-case hexadecimal, a form that is given out here but not accepted as
    // an identifier when a body is read.
    QCOMPARE(up.data(ZemvoReactionList::DisplayIDRole).toString(), QStringLiteral("1f44d"));
    QCOMPARE(up.data(ZemvoReactionList::ShortcutRole).toString(), QStringLiteral(":+1:"));
    QCOMPARE(up.data(ZemvoReactionList::SortKeyRole).toInt(), int(ZemvoReactionItem::THUMBS_UP));
    QCOMPARE(up.data(ZemvoReactionList::IsValidRole).toBool(), true);
    QVERIFY(!up.data(Qt::DisplayRole).isValid());
    // The list has four rows, so row 9 gives an invalid index, and reading data from that yields
    // an invalid value.
    QVERIFY(!w.list->index(9, 0).data(ZemvoReactionList::UnicodeIDRole).isValid());
}

void tst_ZemvoReactionList::votersText_data()
{
    QTest::addColumn<int>("voters");
    QTest::addColumn<QString>("text");
    // A single name stands alone, without the closing full stop that every longer text has.
    QTest::newRow("one") << 1 << "voter00";
    QTest::newRow("two") << 2 << "voter00, and voter01.";
    QTest::newRow("three") << 3 << "voter00, voter01, and voter02.";
    QStringList twenty;
    // Padding to two digits keeps text order equal to number order; unpadded, voter10 would sort
    // before voter2.
    for (int i = 0; i < 20; ++i)
        twenty << QStringLiteral("voter%1").arg(i, 2, 10, QLatin1Char('0'));
    const QString first20 = twenty.mid(0, 19).join(", ") + ", and voter19.";
    QTest::newRow("twenty") << 20 << first20;
    // At most 20 names are written out. With 21 voters the sentence for the first 20 is kept
    // whole, full stop included, and the remaining 21 - 20 = 1 is appended as a count.
    QTest::newRow("twenty-one") << 21 << first20 + " + 1 others.";
}

void tst_ZemvoReactionList::votersText()
{
    QFETCH(int, voters);
    QFETCH(QString, text);
    ZemvoReactionItem item;
    QVERIFY(item.setReactionCode(kUp));
    // Voting in reverse order: the text follows the sort keys.
    for (int i = voters - 1; i >= 0; --i) {
        const QString id = QStringLiteral("voter%1").arg(i, 2, 10, QLatin1Char('0'));
        // Users made for an earlier data row are still in the store, so they are looked up first
        // and created only when absent.
        ZemvoUser *user = getUserWithUserID(id);
        if (!user)
            user = ConvoTest::user(id);
        QVERIFY(user);
        QVERIFY(item.addUser(user->getServerIDHash()));
    }
    QAbstractItemModelTester tester(item.voters()->sortedModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(item.voters()->votersText(), text);
}

void tst_ZemvoReactionList::userSortKeys()
{
    ZemvoUser *bob = getUserWithUserID("bob");
    ZemvoUser *carol = getUserWithUserID("carol");
    ZemvoUser *dave = getUserWithUserID("dave");
    // The surrounding spaces must vanish from both the sort key and the displayed name.
    bob->userCustomName = QStringLiteral(" boss ");
    carol->firstName = QStringLiteral("Carol");
    carol->lastName = QStringLiteral("Ng");
    dave->userCustomName = QStringLiteral("42nd");
    const struct
    {
        ZemvoUser *user;
        // The key is a group digit, the trimmed name in upper case, then the user ID in upper
        // case: "5" + "BOSS" + "BOB". The signed-in user is just "0" and so comes first, and a
        // name starting with a digit gets "6", which puts 42nd after the names starting with a
        // letter.
        QString key;
    } cases[] = {{getSelfUser(), "0"}, {bob, "5BOSSBOB"}, {carol, "5CAROL NGCAROL"}, {dave, "642NDDAVE"}};
    ZemvoReactionItem item;
    QVERIFY(item.setReactionCode(kHeart));
    for (const auto &c : cases) {
        QCOMPARE(ZemvoReactionUser(c.user).userSortKey(), c.key);
        QVERIFY(item.addUser(c.user->getServerIDHash()));
    }
    QCOMPARE(item.voters()->votersText(), QStringLiteral("ann, boss, Carol Ng, and 42nd."));
    // The rows are shared by the whole run, and leftover names would change the voter order and
    // texts that other tests expect.
    bob->userCustomName.clear();
    carol->firstName.clear();
    carol->lastName.clear();
    dave->userCustomName.clear();
}

void tst_ZemvoReactionList::builtOnAWorkerLivesOnTheMainThread()
{
    MessageBody body;
    MessageBody_Reaction *r = body.add_reactions();
    r->set_identifier("10084");
    r->add_userids(hash("bob").toStdString());
    ZemvoReactionList *built = nullptr;
    // The lambda writes to locals by reference; built may be read only after wait() has returned,
    // which also makes the worker's write visible here.
    std::unique_ptr<QThread> worker(QThread::create([&] { built = buildReactionList(&body); }));
    worker->start();
    QVERIFY(worker->wait(10000));
    QVERIFY(built);
    // A QObject belongs to the thread that creates it, and this worker has already finished. Left
    // there, the list would get no events, so the builder has to move it, and the voters model of
    // each reaction must end up on the main thread too.
    QCOMPARE(built->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(built->at(0)->voters()->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(built->at(0)->unicodeID(), kHeart);
    // Turns null when the list is destroyed, which shows that the main thread's event loop, run by
    // QTRY_VERIFY, really carried out the deferred delete.
    QPointer<ZemvoReactionList> alive(built);
    built->deleteLater();
    QTRY_VERIFY(alive.isNull());
}

Q_DECLARE_METATYPE(Votes)

QTEST_GUILESS_MAIN(tst_ZemvoReactionList)
#include "tst_zemvoreactionlist.moc"
