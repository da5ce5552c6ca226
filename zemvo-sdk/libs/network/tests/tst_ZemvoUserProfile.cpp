// Profiles against the test server over real TLS, between users registered
// the way the client registers them, each with its own SQLCipher store: a
// profile job completes exactly once with what answered stored, and a
// picture one user sets is what another user's client fetches.
#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "TaskServiceFixture.h"

#include "ZemvoContactCreateContext.h"
#include "ZemvoProfileJobContext.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUserProfileSetContext.h"

#include <QImage>

using namespace nettest;
using ZemvoCore::ZemvoUser;

namespace {

// These addresses serve as user ids in the accounts file, as both arguments when a client
// registers, and as the name and password-like pair given to signIn, so one constant has to match
// in all three places.
const QString kAlice = QStringLiteral("alice.profile@example.org");
const QString kBob = QStringLiteral("bob.profile@example.org");
const QString kCarol = QStringLiteral("carol.profile@example.org");
const QString kNobody = QStringLiteral("nobody.profile@example.org"); // never registered
const QString kErin = QStringLiteral("erin.profile@example.org");

// Counts the backup requests that profile changes trigger. One instance is installed for the whole
// run and its count carries over between tests, so a test sets marks to 0 just before the step it
// measures.
class BackupMarks : public ZemvoCore::ZemvoUserEnvironment
{
public:
    void markContactsForBackup() override { ++marks; }
    int marks = 0;
};

// The accounts file names the registered users.
QJsonObject accounts()
{
    QJsonObject all = defaultAccounts();
    QJsonArray list = all.value("accounts").toArray();
    // The spaces around this first name matter: the job of three expects the stored name to be
    // "Bob", so the test fails if the name reaches the row untrimmed.
    list.append(QJsonObject{{"userId", kBob}, {"firstName", " Bob "}, {"lastName", "Builder"}});
    list.append(QJsonObject{{"userId", kCarol}, {"firstName", "Carol"}, {"lastName", "Bot"}, {"isBot", true}});
    list.append(QJsonObject{{"userId", kErin}, {"firstName", "Erin"}, {"lastName", "Example"}});
    all.insert("accounts", list);
    return all;
}

// A contact of the signed-in user, eligible for a profile fetch.
ZemvoUser *contact(const QString &userId)
{
    int status = 0;
    // The status is dropped here; a failed creation shows up as a null return, which callers check
    // before using the row.
    ZemvoUser *user = ZemvoCore::createUserWithUsername(userId, status);
    // A row without a signing key is excluded from profile fetches, so it gets a made-up one,
    // different for each user. A key that is already there is kept.
    if (user && user->userSigningKey.isEmpty())
        user->setSigningKey(QByteArray("signing key of ") + userId.toUtf8(), false);
    return user;
}

// True means the job completed exactly once, not that it succeeded: a job with a failed fetch
// still returns true, so callers check job.failed separately. The spy is attached before the job
// is handed over, so even an immediate completion is counted.
bool runJob(ZemvoTaskService &service, ZemvoProfileJobContext &job)
{
    QSignalSpy done(&job, &ZemvoProfileJobContext::signalJobCompleted);
    service.makeJob(&job, false);
    if (!waitForCount(done, 1, 20000))
        return false;
    // Keeps the event loop running a little longer, so that a second completion would be counted
    // and turn the result false.
    QTest::qWait(100);
    return done.count() == 1;
}

// Keeps the parts in the order they were sent, so comparing the list checks their order as well as
// their names. A request without parts gives an empty list.
QStringList partNames(const QJsonObject &request)
{
    QStringList names;
    for (const QJsonValue &part : request.value("parts").toArray())
        names << part.toObject().value("name").toString();
    return names;
}

} // namespace

class TestZemvoUserProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void jobCompletesOnceAndIgnoresLaterAnswers();
    void excludedUsersAreNotFetched();
    void jobOfThreeWithOneFailingStoresTheOthers();
    void pictureSetByOneUserIsSeenByAnother();
    void contactCreationStopsAtTheFirstFailure_data();
    void contactCreationStopsAtTheFirstFailure();

private:
    nettest::TaskServiceFixture m_net;
    // Built from the server and service inside m_net, so it is declared after it and released
    // before m_net stops.
    std::unique_ptr<RegisteredClients> m_clients;
    BackupMarks m_marks;
};

void TestZemvoUserProfile::initTestCase()
{
    QString why;
    QVERIFY2(m_net.start(&why, accounts(), false, false), qPrintable(why));
    m_clients = std::make_unique<RegisteredClients>(*m_net.server, *m_net.service);
    // kNobody is left out on purpose of this list: the job of three needs one user the server
    // cannot answer for.
    for (const QString &user : {kAlice, kBob, kCarol, kErin})
        QVERIFY2(m_clients->registerUser(user, user), qPrintable(user));
    ZemvoCore::ZemvoUserEnvironment::install(&m_marks);
}

void TestZemvoUserProfile::cleanupTestCase()
{
    // The installed pointer refers to a member of this test object, so it is taken back before
    // that object goes away.
    ZemvoCore::ZemvoUserEnvironment::install(nullptr);
    m_clients.reset();
    m_net.stop();
}

// Whatever order answers and failures come in, the job completes on the
// last expected one and never again.
void TestZemvoUserProfile::jobCompletesOnceAndIgnoresLaterAnswers()
{
    QVERIFY(m_clients->signIn(kAlice, kAlice));
    ZemvoUser *bob = contact(kBob);
    ZemvoUser *carol = contact(kCarol);
    QVERIFY(bob && carol);
    struct Case {
        const char *name;
        QList<bool> answers; // true: answered, false: failed
        bool failed;
    };
    // Two users mean two expected answers. In "failure first" the answers false, true complete the
    // job as failed, and the third is refused. In "failure after completion" true, true complete
    // it, so the later false is not counted and failed stays false.
    for (const Case &c : {Case{"failure first", {false, true, true}, true},
                          Case{"all answered", {true, true, true, true}, false},
                          Case{"failure after completion", {true, true, false}, false}}) {
        // This job is never handed to the service; the answers are fed in directly on the test
        // thread, which fixes their order.
        ZemvoProfileJobContext job({bob, carol}, false);
        QCOMPARE(job.expectedCount(), 2);
        QSignalSpy done(&job, &ZemvoProfileJobContext::signalJobCompleted);
        QList<bool> counted;
        for (bool ok : c.answers)
            counted << job.countAnswer(ok, QStringLiteral("refused"));
        // The job is already complete here, so this must neither signal again nor turn a
        // successful job into a failed one.
        job.completeUnsent(QStringLiteral("too late"));
        QVERIFY2(done.count() == 1, c.name);
        QCOMPARE(counted.mid(0, 2), (QList<bool>{true, true}));
        QVERIFY2(!counted.mid(2).contains(true), c.name);
        QCOMPARE(job.failed, c.failed);
        QCOMPARE(job.answeredCount(), 2);
    }
    m_clients->signOut();
}

void TestZemvoUserProfile::excludedUsersAreNotFetched()
{
    QVERIFY(m_clients->signIn(kAlice, kAlice));
    ZemvoUser *bob = contact(kBob);
    QVERIFY(bob);
    struct Case {
        const char *name;
        std::function<void(ZemvoUser *)> change;
    };
    // Unlisted rows, so the changes reach no store.
    const Case cases[] = {
        {"blocked", [](ZemvoUser *u) { u->isBlocked = true; }},
        {"inactive", [](ZemvoUser *u) { u->isInactiveFlag = true; }},
        {"no signing key", [](ZemvoUser *u) { u->userSigningKey.clear(); }},
    };
    for (const Case &c : cases) {
        // Each case starts from a new row that passes the filter with Bob's key, so the exclusion
        // checked below can only come from the one change made.
        ZemvoUser probe;
        probe.userSigningKey = bob->userSigningKey;
        QVERIFY(!ZemvoProfileJobContext::excludeFromProfileFetch(&probe));
        c.change(&probe);
        QVERIFY2(ZemvoProfileJobContext::excludeFromProfileFetch(&probe), c.name);
        // The constructor applies the same filter: the excluded user is dropped, leaving the job
        // with no users.
        ZemvoProfileJobContext job(&probe, false);
        QVERIFY2(job.users.isEmpty(), c.name);
    }
    QVERIFY(!ZemvoProfileJobContext::excludeFromProfileFetch(bob));
    QVERIFY(ZemvoProfileJobContext::excludeFromProfileFetch(nullptr));
    // Nothing to fetch: the worker completes the job without a request.
    ZemvoProfileJobContext empty(QList<ZemvoUser *>{}, false);
    // Clears the request log, so the empty log checked below shows that this job sent nothing.
    QVERIFY(m_net.server->reset());
    QVERIFY(runJob(*m_net.service, empty));
    // A job with nobody to fetch counts as failed, with a text saying why, rather than as an empty
    // success.
    QVERIFY(empty.failed);
    QCOMPARE(empty.resultText, QStringLiteral("No qualifying users to refresh."));
    QVERIFY(m_net.server->requests().isEmpty());
    m_clients->signOut();
}

void TestZemvoUserProfile::jobOfThreeWithOneFailingStoresTheOthers()
{
    QVERIFY(m_clients->signIn(kAlice, kAlice));
    ZemvoUser *bob = contact(kBob);
    ZemvoUser *carol = contact(kCarol);
    // Has a local row and a made-up key, so it passes the filter and is requested; the failure
    // comes from the fetch itself.
    ZemvoUser *nobody = contact(kNobody);
    QVERIFY(bob && carol && nobody);
    m_marks.marks = 0;
    ZemvoProfileJobContext job({bob, carol, nobody}, true);
    QCOMPARE(job.expectedCount(), 3);
    QVERIFY(runJob(*m_net.service, job));
    QVERIFY(job.failed);
    QVERIFY(!job.resultText.isEmpty());
    // The failed fetch counts as an answer too, which is how the job reaches its expected three
    // while saving only two rows.
    QCOMPARE(job.answeredCount(), 3);
    QCOMPARE(job.rowsSaved, 2);
    QCOMPARE(bob->firstName, QStringLiteral("Bob"));
    QCOMPARE(bob->lastName, QStringLiteral("Builder"));
    QVERIFY(!bob->isBot);
    QVERIFY(bob->profileTimeStamp > 0);
    QVERIFY(carol->isBot);
    QCOMPARE(carol->firstName, QStringLiteral("Carol"));
    // The failed row keeps its zero time stamp and empty name, so the failure leaves no trace of a
    // fetch on it.
    QCOMPARE(nobody->profileTimeStamp, 0);
    QVERIFY(nobody->firstName.isEmpty());
    QCOMPARE(m_marks.marks, 1); // a person's name changed

    // Stored: another sign-in reads the rows back from the store.
    m_clients->signOut();
    QVERIFY(m_clients->signIn(kAlice, kAlice));
    ZemvoUser *stored = ZemvoCore::getUserWithUserID(kBob);
    // A different object from the one used before signing out shows that the row was loaded anew,
    // not kept in memory.
    QVERIFY(stored && stored != bob);
    QCOMPARE(stored->firstName, QStringLiteral("Bob"));
    const int stamp = stored->profileTimeStamp;
    QVERIFY(stamp > 0);

    // Unchanged since its time stamp: the answer is empty and changes
    // nothing, and no backup is due.
    m_marks.marks = 0;
    ZemvoProfileJobContext again(stored, true);
    QVERIFY(runJob(*m_net.service, again));
    QVERIFY(!again.failed);
    QCOMPARE(again.rowsSaved, 0);
    QCOMPARE(stored->profileTimeStamp, stamp);
    QCOMPARE(m_marks.marks, 0);
    m_clients->signOut();
}

void TestZemvoUserProfile::pictureSetByOneUserIsSeenByAnother()
{
    // Wide and of a single colour: the size check below then shows that the picture came back
    // square, and the colour can be sampled without regard to how it was fitted.
    QImage picture(320, 120, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    QVERIFY(m_clients->signIn(kAlice, kAlice));
    QVERIFY(m_net.server->reset());
    ZemvoUserProfileSetContext set(picture, 1);
    QVERIFY(!set.imageBytes.isEmpty());
    QVERIFY(runOnce(*m_net.service, set));
    QCOMPARE(set.result, 1);
    const QJsonArray log = m_net.server->requests();
    QCOMPARE(log.size(), 1);
    QCOMPARE(partNames(log.at(0).toObject()), (QStringList{"json_secure", "json_id", "blob"}));
    m_clients->signOut();

    QVERIFY(m_clients->signIn(kBob, kBob));
    ZemvoUser *alice = contact(kAlice);
    QVERIFY(alice);
    ZemvoProfileJobContext fetch(alice, false);
    QVERIFY(runJob(*m_net.service, fetch));
    QVERIFY(!fetch.failed);
    const QImage seen = alice->getUserImage();
    QCOMPARE(seen.size(), QSize(200, 200));
    const QColor middle = seen.pixelColor(100, 100);
    // The colour is compared with a margin, not exactly: red, for example, passes from 189 to 211.
    QVERIFY2(qAbs(middle.red() - 200) < 12 && qAbs(middle.green() - 30) < 12 && qAbs(middle.blue() - 40) < 12,
             qPrintable(middle.name()));
    m_clients->signOut();

    // A null image removes the picture, and the other side loses it too.
    QVERIFY(m_clients->signIn(kAlice, kAlice));
    QVERIFY(m_net.server->reset());
    ZemvoUserProfileSetContext reset{QImage(), 2};
    QVERIFY(reset.imageBytes.isEmpty());
    QVERIFY(runOnce(*m_net.service, reset));
    QCOMPARE(reset.result, 1);
    // Removal still sends the blob part, though there are no image bytes; the additional
    // reset_image part sets it apart from an upload.
    QCOMPARE(partNames(m_net.server->requests().at(0).toObject()),
             (QStringList{"json_secure", "json_id", "blob", "reset_image"}));
    m_clients->signOut();

    QVERIFY(m_clients->signIn(kBob, kBob));
    ZemvoUser *again = ZemvoCore::getUserWithUserID(kAlice);
    // Bob's row still has the picture from his earlier sign-in, so its absence after the refetch
    // is due to that fetch and not to an empty row.
    QVERIFY(again && !again->getUserImage().isNull());
    ZemvoProfileJobContext refetch(again, false);
    QVERIFY(runJob(*m_net.service, refetch));
    QVERIFY(again->getUserImage().isNull());
    m_clients->signOut();
}

void TestZemvoUserProfile::contactCreationStopsAtTheFirstFailure_data()
{
    QTest::addColumn<bool>("fetchProfile");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QStringList>("paths");
    // In this order: the names arrive only with the last row.
    QTest::newRow("validation refused") << true << QJsonObject{{"path", "/getUserInfo.php"}, {"apiStatus", 5}} << false
                                        << QStringList{"/117/src/getUserInfo.php"};
    // Success here means the keys alone: the profile is not requested, so the name must still be
    // unset at the end.
    QTest::newRow("keys only") << false << QJsonObject() << true << QStringList{"/117/src/getUserInfo.php"};
    QTest::newRow("keys and profile") << true << QJsonObject() << true
                                      << QStringList{"/117/src/getUserInfo.php", "/117/src/getUserProfile.php"};
}

void TestZemvoUserProfile::contactCreationStopsAtTheFirstFailure()
{
    QFETCH(bool, fetchProfile);
    QFETCH(QJsonObject, script);
    QFETCH(bool, succeeds);
    QFETCH(QStringList, paths);
    QVERIFY(m_clients->signIn(kAlice, kAlice));
    QVERIFY(m_net.server->reset());
    // A row with an empty script leaves the server to its usual answers.
    if (!script.isEmpty())
        QVERIFY(m_net.server->script(script));
    ZemvoContactCreateContext create(kErin, false, fetchProfile, 3, m_net.service.get());
    QVERIFY(create.user);
    QVERIFY(runOnce(*m_net.service, create));
    // Status and text must agree: success has status 0 and no text, failure has a non-zero status
    // and some text.
    QCOMPARE(create.apiStatus == 0, succeeds);
    QCOMPARE(create.resultText.isEmpty(), succeeds);
    QStringList asked;
    for (const QJsonValue &request : m_net.server->requests())
        asked << request.toObject().value("target").toString();
    // Compares the whole request log in order, so a profile request sent after a refused
    // validation would fail the first row.
    QCOMPARE(asked, paths);
    // The name is expected only when both values are true: refused gives false, keys only gives
    // false, and keys with profile gives true.
    QCOMPARE(create.user->firstName == QStringLiteral("Erin"), succeeds && fetchProfile);
    m_clients->signOut();
}

// Runs without a GUI application, which is enough because QImage, unlike QPixmap, does not need
// one.
QTEST_GUILESS_MAIN(TestZemvoUserProfile)
#include "tst_ZemvoUserProfile.moc"
