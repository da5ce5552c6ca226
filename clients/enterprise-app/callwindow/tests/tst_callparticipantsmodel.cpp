// The participants model driven the way the calling adapter drives it:
// every scenario's requests are emitted from a worker thread, in order, and
// applied on the GUI thread, with QAbstractItemModelTester watching and the
// clock injected. The worker is a standard thread, joined before the queued
// requests run, so that ThreadSanitizer sees the hand-over (Qt's own event
// queue is not built for it).

#include "CallParticipantsModel.h"
#include "CallParticipantsModelItem.h"

#include <ZemvoUser.h>

#include <QAbstractItemModelTester>
#include <QtTest>

#include <map>
#include <memory>
#include <thread>

namespace {

// The model's time in milliseconds. Advance steps change it from a queued call on the GUI thread,
// and init sets it back so that one scenario's time doesn't carry over into the next.
qint64 fakeNow = 1'000'000;
qint64 fakeClock()
{
    return fakeNow;
}

// One request to the model. What value means depends on kind: a share state, a visibility flag, a
// quality level or a number of milliseconds; the other kinds leave it at 0. An empty who stands
// for nobody, as in a speaker or sharer request that clears the role.
struct Step
{
    enum Kind { Join, Leave, Hero, Speaker, Sharer, ShareState, HeroVisible, Quality, Frame, Avatar, Advance };
    Kind kind;
    QString who;
    int value = 0;
};
using Steps = QVector<Step>;

const QString alice = QStringLiteral("alice@example.org");
const QString bob = QStringLiteral("bob@example.org");
const QString carol = QStringLiteral("carol@example.org");
const QString dave = QStringLiteral("dave@example.org");
// The ID of the stage tile in row 0. It mirrors a participant but isn't one itself, so userCount
// leaves it out.
const QString hero = QStringLiteral(":hero");

Step join(const QString &who) { return {Step::Join, who}; }
Step leave(const QString &who) { return {Step::Leave, who}; }
Step heroTo(const QString &who) { return {Step::Hero, who}; }
Step speaker(const QString &who) { return {Step::Speaker, who}; }
Step sharer(const QString &who) { return {Step::Sharer, who}; }
Step shareState(int state) { return {Step::ShareState, {}, state}; }
Step heroVisible(bool visible) { return {Step::HeroVisible, {}, visible}; }
Step quality(const QString &who, int level) { return {Step::Quality, who, level}; }
Step frame(const QString &who) { return {Step::Frame, who}; }
Step avatar(const QString &who) { return {Step::Avatar, who}; }
Step advance(int ms) { return {Step::Advance, {}, ms}; }

} // namespace

// Needed to pass Steps through a test data column with addColumn and QFETCH. The macro specialises
// a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Steps)

class tst_CallParticipantsModel : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init before and cleanup after each test function, and for data-driven tests
    // around each data row, so every scenario starts with a new model.
    void init();
    void cleanup();
    void resetLeavesHeroAndSelf();
    void logoutEmptiesAndSilences();
    void addUserRefusesBadInput();
    void initials_data();
    void initials();
    void scenarios_data();
    void scenarios();
    void connectionQuality_data();
    void connectionQuality();
    void selfHostAndMuteFollowTheSelfTile();
    void hostMutesEveryoneElse();
    void avatarRequestWithoutFlagChangesNothing();
    void participantsByHash();

private:
    ZemvoCore::ZemvoUser *makeUser(const QString &id, const QString &name);
    void runFromWorker(const Steps &steps);
    void runStep(const Step &step);
    QStringList rowIds() const;
    QStringList avatarTiles() const;
    int statusOf(const QString &id) const;

    // Owns the users whose raw pointers are handed to the model. Members are destroyed in reverse
    // order, so the tester goes first, then the model, and the users last.
    std::map<QString, std::unique_ptr<ZemvoCore::ZemvoUser>> users;
    std::unique_ptr<CallParticipantsModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// The returned pointer stays owned by the users map. Calling this again with the same ID destroys
// the earlier user, so do that only when the model no longer refers to it. The hash is derived
// from the ID, which makes it the same in every run and lets tests look rows up by it.
ZemvoCore::ZemvoUser *tst_CallParticipantsModel::makeUser(const QString &id, const QString &name)
{
    auto user = std::make_unique<ZemvoCore::ZemvoUser>();
    user->userID = id;
    user->serverIDHash = QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex());
    user->userCustomName = name;
    auto *raw = user.get();
    users[id] = std::move(user);
    return raw;
}

void tst_CallParticipantsModel::init()
{
    // The previous model was destroyed in cleanup, so no model is left holding pointers to the
    // users deleted here.
    users.clear();
    makeUser(alice, QStringLiteral("Alice Archer"));
    makeUser(bob, QStringLiteral("Bob Baker"));
    makeUser(carol, QStringLiteral("Carol Cole"));
    makeUser(dave, QStringLiteral("Dave Dunn"));
    fakeNow = 1'000'000;
    model = std::make_unique<CallParticipantsModel>();
    model->setClock(&fakeClock);
    // Attached before reset, so the insertion of the first two rows is checked as well.
    tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->reset(users[alice].get(), users[alice]->serverIDHash);
}

void tst_CallParticipantsModel::cleanup()
{
    // The tester goes before the model it watches. These calls are unique_ptr::reset and destroy
    // the objects; model->reset(...) with an arrow is the model's own method.
    tester.reset();
    model.reset();
}

// Runs on the worker thread. Signals emitted here reach the model as queued calls, because it
// lives on the GUI thread, and they take effect only when runFromWorker delivers the posted
// events. No case may therefore expect an earlier step to have been applied already.
void tst_CallParticipantsModel::runStep(const Step &step)
{
    CallParticipantsModel &m = *model;
    // operator[] adds an empty entry for an ID that isn't in the map, so an unknown who gives a
    // null user. Join and Quality dereference the pointer and need one of the IDs created in init.
    ZemvoCore::ZemvoUser *user = step.who.isEmpty() ? nullptr : users[step.who].get();
    switch (step.kind) {
    case Step::Join:
        emit m.sigSetParticipantsJoined(true);
        emit m.sigAddUser(user, user->serverIDHash, QString());
        break;
    case Step::Leave:
        emit m.sigRemoveUser(user);
        break;
    case Step::Hero:
        emit m.sigSetHeroUserId(step.who);
        break;
    case Step::Speaker:
        emit m.sigSetActiveSpeaker(step.who, true);
        break;
    case Step::Sharer:
        emit m.sigSetRemoteScreenSharer(step.who);
        break;
    case Step::ShareState:
        emit m.sigSetScreenShareState(CallParticipantsModel::ScreenShareState(step.value));
        break;
    case Step::HeroVisible:
        // There is no signal for this request in use here, so the method call itself is queued to
        // keep its place among the other steps. The step is captured by value, since the worker's
        // copy may be gone when the call runs.
        QMetaObject::invokeMethod(&m, [&m, step] { m.setHeroWindowVisible(step.value); }, Qt::QueuedConnection);
        break;
    case Step::Quality:
        // As the hub reports levels: by the first 6 characters of the hash.
        emit m.sigSetProperty(user->serverIDHash.left(6), CallParticipantsModel::serverIdHashShort,
                              CallParticipantsModel::connectionStatusRole, step.value);
        break;
    case Step::Frame: {
        // A 16 by 16 I420 picture: the Y plane needs 16 * 16 = 256 bytes, and U and V need 8 * 8 =
        // 64 each, so one buffer of 256 can serve as all three. It lives only until the end of
        // this case, which means the pixels are valid only during the call. Unlike the other
        // steps, this is a direct call on the worker thread.
        const std::vector<quint8> planes(16 * 16, 100);
        m.deliverI420Frame(step.who, planes.data(), planes.data(), planes.data(), 16, 8, 8, 16, 16,
                           VideoModel::I420Frame);
        break;
    }
    case Step::Avatar:
        emit m.sigSetAvatarView(step.who, true);
        break;
    case Step::Advance:
        // Queued too, so the clock moves in order with the requests.
        QMetaObject::invokeMethod(&m, [ms = step.value] { fakeNow += ms; }, Qt::QueuedConnection);
        break;
    }
}

// Issues all steps first and applies them afterwards: the join guarantees that every request is in
// the queue before sendPostedEvents starts to deliver them in order on this thread. No event loop
// is needed, and on return the model can be compared at once.
void tst_CallParticipantsModel::runFromWorker(const Steps &steps)
{
    std::thread worker([this, steps] {
        for (const Step &step : steps)
            runStep(step);
    });
    worker.join();
    QCoreApplication::sendPostedEvents();
}

QStringList tst_CallParticipantsModel::rowIds() const
{
    QStringList ids;
    for (int row = 0; row < model->rowCount(); ++row)
        ids << model->index(row).data(CallParticipantsModel::userIdRole).toString();
    return ids;
}

// Starts at row 1 because row 0 is the stage tile. The result names the small tiles that show an
// avatar; the ones left out show video.
QStringList tst_CallParticipantsModel::avatarTiles() const
{
    QStringList ids;
    for (int row = 1; row < model->rowCount(); ++row) {
        if (model->index(row).data(CallParticipantsModel::avatarViewRole).toBool())
            ids << model->index(row).data(CallParticipantsModel::userIdRole).toString();
    }
    return ids;
}

// Gives -1 when the participant has no row, a value outside the 0 to 4 scale the model reports.
int tst_CallParticipantsModel::statusOf(const QString &id) const
{
    const int row = int(rowIds().indexOf(id));
    return row < 0 ? -1 : model->index(row).data(CallParticipantsModel::connectionStatusRole).toInt();
}

// With the self user alone there are two rows but one user, since the stage tile has a row without
// being a participant.
void tst_CallParticipantsModel::resetLeavesHeroAndSelf()
{
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->count(), 2);
    QCOMPARE(model->userCount(), 1);
    const QModelIndex heroRow = model->index(0);
    QCOMPARE(heroRow.data(CallParticipantsModel::userIdRole).toString(), hero);
    QCOMPARE(heroRow.data(CallParticipantsModel::hashKeyRole).toString(), QString());
    QVERIFY(heroRow.data(CallParticipantsModel::heroWindowRole).toBool());
    const QModelIndex selfRow = model->index(1);
    QCOMPARE(selfRow.data(CallParticipantsModel::userIdRole).toString(), alice);
    QVERIFY(selfRow.data(CallParticipantsModel::mirroredRole).toBool());
    // The self tile's sort key begins with 0 and that of a remote participant with 1, as the
    // initials test shows, so the self tile comes before all of them whatever their names are.
    QVERIFY(selfRow.data(CallParticipantsModel::sortKeyRole).toString().startsWith(QLatin1Char('0')));
    QCOMPARE(selfRow.data(CallParticipantsModel::displayNameShortRole).toString(), QStringLiteral("AA"));
    QVERIFY(!model->index(2).data(CallParticipantsModel::userIdRole).isValid());
    QVERIFY(!selfRow.data(Qt::DisplayRole).isValid());
    // The sort key can be read through data() but has no role name, so it can't be reached by name
    // from QML.
    QVERIFY(!model->roleNames().contains(CallParticipantsModel::sortKeyRole));

    // A reset after a call empties everything but the two tiles again.
    runFromWorker({join(bob), speaker(bob), sharer(bob)});
    // Attached after bob has joined, so it counts only the second reset, which must announce the
    // change from three rows to two once.
    QSignalSpy counted(model.get(), &CallParticipantsModel::countChanged);
    model->reset(users[alice].get(), users[alice]->serverIDHash);
    QCOMPARE(rowIds(), (QStringList{hero, alice}));
    QCOMPARE(model->heroUserId(), QString());
    QCOMPARE(model->activeSpeakerUserId(), QString());
    QCOMPARE(counted.count(), 1);
}

void tst_CallParticipantsModel::logoutEmptiesAndSilences()
{
    runFromWorker({join(bob)});
    // The third argument makes this a logout: the stage and self tiles go too, unlike the plain
    // reset in init.
    model->reset(nullptr, QString(), true);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->userCount(), 0);
    // The join step also sends sigSetParticipantsJoined(true), and even that must not bring the
    // model back to life after a logout.
    runFromWorker({join(carol), speaker(carol)});
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->activeSpeakerUserId(), QString());
}

// Tries a user without a hash, a hash without a user, a user together with a special tile ID, and
// a second stage tile. None of them may add a row. A screen tile without a user is accepted, and
// it raises the row count but not userCount.
void tst_CallParticipantsModel::addUserRefusesBadInput()
{
    ZemvoCore::ZemvoUser *b = users[bob].get();
    model->addUser(b, QString(), QString());
    model->addUser(nullptr, QStringLiteral("abc"), QString());
    model->addUser(b, b->serverIDHash, QStringLiteral(":stage"));
    model->addUser(nullptr, QString(), hero);
    QCOMPARE(rowIds(), (QStringList{hero, alice}));
    model->addUser(nullptr, QString(), QStringLiteral(":screen"));
    QCOMPARE(rowIds(), (QStringList{hero, alice, QStringLiteral(":screen")}));
    QCOMPARE(model->userCount(), 1);
}

void tst_CallParticipantsModel::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("two words") << "ada lovelace" << "AL";
    // Each single space separates, so the second piece here is empty and gives no letter, and
    // "lovelace" would be the third. Only the first two pieces count, as the "AK" for three words
    // shows.
    QTest::newRow("two spaces between") << "ada  lovelace" << "A";
    QTest::newRow("one word") << "ada" << "A";
    QTest::newRow("three words") << "ada king lovelace" << "AK";
}

void tst_CallParticipantsModel::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, initials);
    ZemvoCore::ZemvoUser *user = makeUser(QStringLiteral("ada@example.org"), name);
    model->addUser(user, user->serverIDHash, QString());
    // Rows 0 and 1 are the stage and the self tile, so the user just added is in row 2.
    QCOMPARE(model->index(2).data(CallParticipantsModel::displayNameShortRole).toString(), initials);
    QCOMPARE(model->index(2).data(CallParticipantsModel::sortKeyRole).toString(),
             QStringLiteral("1") + name + QStringLiteral("ada@example.org"));
}

// Each row gives the steps and then the full state expected after the last one. The name is read
// from the stage tile and the ID from heroUserId, because the two can differ. The avatars column
// lists small tiles only.
void tst_CallParticipantsModel::scenarios_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("heroId");
    QTest::addColumn<QString>("heroName");
    QTest::addColumn<QString>("speakerId");
    QTest::addColumn<QString>("sharerId");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("avatars");

    const QString none;
    // Stored as int because the state column is an int column, and QtTest rejects data streamed in
    // with another type.
    const int noShare = CallParticipantsModel::NoScreenShare;
    const int remoteShare = CallParticipantsModel::RemoteScreenShare;
    using L = QStringList;
    // clang-format off
    QTest::newRow("join: the first remote takes the stage")
        << Steps{join(bob), join(carol)} << L{hero, alice, bob, carol} << bob << "Bob Baker" << none << none << noShare << L{alice, bob, carol};
    QTest::newRow("join: twice is once")
        << Steps{join(bob), join(bob)} << L{hero, alice, bob} << bob << "Bob Baker" << none << none << noShare << L{alice, bob};
    QTest::newRow("leave: a listener")
        << Steps{join(bob), join(carol), leave(carol)} << L{hero, alice, bob} << bob << "Bob Baker" << none << none << noShare << L{alice, bob};
    // The successor also becomes the active speaker, although carol sent no speaker request.
    QTest::newRow("leave: the hero, the next remote takes the stage")
        << Steps{join(bob), join(carol), leave(bob)} << L{hero, alice, carol} << carol << "Carol Cole" << carol << none << noShare << L{alice, carol};
    // Dave spoke before bob and is the latest speaker still in the call, so he is chosen ahead of
    // carol, whose row comes first but who hasn't spoken.
    QTest::newRow("leave: the hero, the latest speaker takes the stage")
        << Steps{join(bob), join(carol), join(dave), speaker(dave), speaker(bob), leave(bob)}
        << L{hero, alice, carol, dave} << dave << "Dave Dunn" << dave << none << noShare << L{alice, carol, dave};
    QTest::newRow("leave: the last remote, an empty stage")
        << Steps{join(bob), leave(bob)} << L{hero, alice} << none << "" << none << none << noShare << L{alice};
    QTest::newRow("hero: another participant")
        << Steps{join(bob), join(carol), heroTo(carol)} << L{hero, alice, bob, carol} << carol << "Carol Cole" << none << none << noShare << L{alice, bob, carol};
    // The self user isn't put on the stage. The request falls back to carol, the last other
    // participant to speak, even though bob was the hero when it came.
    QTest::newRow("hero: the self user gives the latest other speaker")
        << Steps{join(bob), join(carol), speaker(carol), heroTo(bob), heroTo(alice)}
        << L{hero, alice, bob, carol} << carol << "Carol Cole" << carol << none << noShare << L{alice, bob, carol};
    // The hero ID is cleared, but the stage tile keeps the name it showed last. When the last
    // remote leaves, in the row above for the empty stage, the name is cleared as well.
    QTest::newRow("hero: the self user with nobody speaking clears the stage")
        << Steps{join(bob), heroTo(alice)} << L{hero, alice, bob} << none << "Bob Baker" << none << none << noShare << L{alice, bob};
    QTest::newRow("speaker: takes the stage")
        << Steps{join(bob), join(carol), speaker(carol)} << L{hero, alice, bob, carol} << carol << "Carol Cole" << carol << none << noShare << L{alice, bob, carol};
    QTest::newRow("speaker: the self user leaves the stage as it is")
        << Steps{join(bob), speaker(alice)} << L{hero, alice, bob} << bob << "Bob Baker" << alice << none << noShare << L{alice, bob};
    QTest::newRow("speaker: empty clears only the speaker")
        << Steps{join(bob), join(carol), speaker(carol), speaker(none), speaker(none)}
        << L{hero, alice, bob, carol} << carol << "Carol Cole" << none << none << noShare << L{alice, bob, carol};
    // The speaker request is still recorded, so the active speaker is bob while carol keeps the
    // stage. Only the change of hero is held back.
    QTest::newRow("sharer: holds the stage against hero and speaker requests")
        << Steps{join(bob), join(carol), sharer(carol), heroTo(bob), speaker(bob)}
        << L{hero, alice, bob, carol} << carol << "Carol Cole" << bob << carol << remoteShare << L{alice, bob, carol};
    QTest::newRow("sharer: the share ends, the speaker returns")
        << Steps{join(bob), join(carol), speaker(bob), sharer(carol), sharer(none)}
        << L{hero, alice, bob, carol} << bob << "Bob Baker" << bob << none << noShare << L{alice, bob, carol};
    // Ending the share this way resets the state as well as the sharer, and bob becomes both hero
    // and active speaker, just as when a hero leaves.
    QTest::newRow("sharer: leaves, the share ends")
        << Steps{join(bob), join(carol), sharer(carol), leave(carol)}
        << L{hero, alice, bob} << bob << "Bob Baker" << bob << none << noShare << L{alice, bob};
    // The visibility step has to stay in second place, since scenarios() looks for it there to
    // decide what visibility to expect.
    QTest::newRow("sharer: the stage hidden before the share is hidden again after it")
        << Steps{join(bob), heroVisible(false), sharer(bob), sharer(none)}
        << L{hero, alice, bob} << bob << "Bob Baker" << none << none << noShare << L{alice, bob};
    // Dave hasn't joined, so the request leaves the state, the sharer and the stage unchanged.
    QTest::newRow("sharer: nobody of that name")
        << Steps{join(bob), sharer(dave)} << L{hero, alice, bob} << bob << "Bob Baker" << none << none << noShare << L{alice, bob};
    // All three send a frame, yet bob's small tile stays on its avatar because he is on the stage.
    // Carol and alice switch to video and drop out of the list.
    QTest::newRow("frames: the small tile of the hero keeps its avatar")
        << Steps{join(bob), join(carol), frame(bob), frame(carol), frame(alice)}
        << L{hero, alice, bob, carol} << bob << "Bob Baker" << none << none << noShare << L{bob};
    // The switch to the avatar happens at 1,000,000 and the next frame is applied at 1,000,150.
    // That is inside the 200 ms, so a late frame doesn't undo the switch.
    QTest::newRow("frames: within 200 ms of the avatar switch, the avatar stays")
        << Steps{join(bob), join(carol), frame(carol), avatar(carol), advance(150), frame(carol)}
        << L{hero, alice, bob, carol} << bob << "Bob Baker" << none << none << noShare << L{alice, bob, carol};
    // Here the frame comes at 1,000,250, past the 200 ms, so carol's tile returns to video and
    // leaves the list.
    QTest::newRow("frames: after 200 ms, video returns")
        << Steps{join(bob), join(carol), frame(carol), avatar(carol), advance(250), frame(carol)}
        << L{hero, alice, bob, carol} << bob << "Bob Baker" << none << none << noShare << L{alice, bob};
    // Alice is still listed as an avatar after the second frame. The step of 1000 ms is well
    // beyond the 200 ms hold, so that hold can't be the reason and only the share state can.
    QTest::newRow("frames: the self view freezes while sharing the own screen")
        << Steps{join(bob), frame(alice), shareState(CallParticipantsModel::SelfScreenShare), advance(1000), frame(alice)}
        << L{hero, alice, bob} << bob << "Bob Baker" << none << none << int(CallParticipantsModel::SelfScreenShare) << L{alice, bob};
    // clang-format on
}

void tst_CallParticipantsModel::scenarios()
{
    QFETCH(Steps, steps);
    QFETCH(QStringList, rows);
    QFETCH(QString, heroId);
    QFETCH(QString, heroName);
    QFETCH(QString, speakerId);
    QFETCH(QString, sharerId);
    QFETCH(int, state);
    QFETCH(QStringList, avatars);
    runFromWorker(steps);
    QCOMPARE(rowIds(), rows);
    QCOMPARE(model->count(), rows.size());
    // One less than the rows because of the stage tile. This holds while no scenario adds a screen
    // tile or logs out.
    QCOMPARE(model->userCount(), rows.size() - 1);
    QCOMPARE(model->heroUserId(), heroId);
    QCOMPARE(model->index(0).data(CallParticipantsModel::displayNameRole).toString(), heroName);
    QCOMPARE(model->activeSpeakerUserId(), speakerId);
    QCOMPARE(model->remoteScreenSharerUserId(), sharerId);
    QCOMPARE(int(model->screenShareState()), state);
    QCOMPARE(avatarTiles(), avatars);
    // Finds the hiding scenario by its second step. A new row that hides the stage at another
    // position would be expected to end with it visible.
    const bool hidden = steps.size() > 1 && steps[1].kind == Step::HeroVisible;
    QCOMPARE(model->heroWindowVisible(), !hidden);
}

// The banner follows the self user's level crossing between 1 and 2. The bobStatus column is
// compared only in rows where bob has joined; elsewhere its 4 has no effect.
void tst_CallParticipantsModel::connectionQuality_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<int>("selfStatus");
    QTest::addColumn<int>("bobStatus");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("hidden");
    QTest::newRow("above the scale is 4") << Steps{quality(alice, 7)} << 4 << 4 << 0 << 0;
    // The level is raised from -1 to 0. The banner appears at the first report, so a new self tile
    // counts as being on the good side.
    QTest::newRow("below the scale is 0") << Steps{quality(alice, -1)} << 0 << 4 << 1 << 0;
    // The step from 3 to 1 crosses the limit and shows the banner; from 1 to 0 stays below it and
    // must not show it again.
    QTest::newRow("falling below 2 shows the banner once")
        << Steps{quality(alice, 3), quality(alice, 1), quality(alice, 0)} << 0 << 4 << 1 << 0;
    // 1 shows the banner, 2 already hides it, and 4 adds no second hide signal.
    QTest::newRow("rising to 2 hides it")
        << Steps{quality(alice, 1), quality(alice, 2), quality(alice, 4)} << 4 << 4 << 1 << 1;
    QTest::newRow("staying on one side shows nothing")
        << Steps{quality(alice, 3), quality(alice, 2), quality(alice, 4)} << 4 << 4 << 0 << 0;
    QTest::newRow("another participant's level shows no banner")
        << Steps{join(bob), quality(bob, 0)} << 4 << 0 << 0 << 0;
}

void tst_CallParticipantsModel::connectionQuality()
{
    QFETCH(Steps, steps);
    QFETCH(int, selfStatus);
    QFETCH(int, bobStatus);
    QFETCH(int, shown);
    QFETCH(int, hidden);
    // Both spies are created after init has reset the model, so they count only what the steps
    // cause.
    QSignalSpy show(model.get(), &CallParticipantsModel::showPoorConnectionBanner);
    QSignalSpy hide(model.get(), &CallParticipantsModel::hidePoorConnectionBanner);
    runFromWorker(steps);
    QCOMPARE(statusOf(alice), selfStatus);
    if (rowIds().contains(bob)) {
        QCOMPARE(statusOf(bob), bobStatus);
        // The hero tile mirrors its hero.
        QCOMPARE(model->index(0).data(CallParticipantsModel::connectionStatusRole).toInt(), bobStatus);
    }
    QCOMPARE(show.count(), shown);
    QCOMPARE(hide.count(), hidden);
}

// Calls setProperty directly on the GUI thread, finding the self tile once by user ID and once by
// hash.
void tst_CallParticipantsModel::selfHostAndMuteFollowTheSelfTile()
{
    QSignalSpy hostChanged(model.get(), &CallParticipantsModel::isHostChanged);
    QSignalSpy muteChanged(model.get(), &CallParticipantsModel::selfUserAudioMuteChanged);
    model->setProperty(alice, CallParticipantsModel::userId, CallParticipantsModel::isHostRole, true);
    // Repeating the same value must not emit isHostChanged a second time.
    model->setProperty(alice, CallParticipantsModel::userId, CallParticipantsModel::isHostRole, true);
    model->setProperty(users[alice]->serverIDHash, CallParticipantsModel::serverIdHash,
                       CallParticipantsModel::audioMutedRole, true);
    // No row has this hash, so the call changes nothing: the self user stays muted and no further
    // signal is sent.
    model->setProperty(QStringLiteral("unknown"), CallParticipantsModel::serverIdHash,
                       CallParticipantsModel::audioMutedRole, false);
    QVERIFY(model->isHost());
    QVERIFY(model->selfUserAudioMute());
    QCOMPARE(hostChanged.count(), 1);
    QCOMPARE(muteChanged.count(), 1);
}

void tst_CallParticipantsModel::hostMutesEveryoneElse()
{
    runFromWorker({join(bob), join(carol)});
    // Emitted on the model's own thread, so it is applied before the next line and needs no event
    // delivery. Bob is the host passed in and is spared; everyone else is muted, the self user
    // included.
    emit model->sigUpdateAllUserExceptHost(users[bob].get(), true);
    QVERIFY(model->selfUserAudioMute());
    QCOMPARE(model->index(rowIds().indexOf(bob)).data(CallParticipantsModel::audioMutedRole).toBool(), false);
    QCOMPARE(model->index(rowIds().indexOf(carol)).data(CallParticipantsModel::audioMutedRole).toBool(), true);
    QCOMPARE(model->index(rowIds().indexOf(alice)).data(CallParticipantsModel::audioMutedRole).toBool(), true);
}

void tst_CallParticipantsModel::avatarRequestWithoutFlagChangesNothing()
{
    // After the two joins the rows are stage, alice, bob and carol, which puts carol in row 3. Her
    // frame switches that tile to video.
    runFromWorker({join(bob), join(carol), frame(carol)});
    const int frameNumber = model->index(3).data(CallParticipantsModel::frameNumberRole).toInt();
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // A false flag isn't a request to go back to video: it emits no dataChanged and keeps the
    // frame number. In the scenarios it is an arriving frame that ends the avatar.
    model->setAvatarView(carol, false);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model->index(3).data(CallParticipantsModel::frameNumberRole).toInt(), frameNumber);
    QVERIFY(!model->index(3).data(CallParticipantsModel::avatarViewRole).toBool());
}

void tst_CallParticipantsModel::participantsByHash()
{
    runFromWorker({join(bob)});
    // The list holds hashes, not user IDs, with the self user first and the stage tile left out.
    QCOMPARE(model->participants(), (QStringList{users[alice]->serverIDHash, users[bob]->serverIDHash}));
    QVERIFY(model->participantInCall(users[bob]->serverIDHash));
    QVERIFY(!model->participantInCall(users[carol]->serverIDHash));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_CallParticipantsModel)
#include "tst_callparticipantsmodel.moc"
