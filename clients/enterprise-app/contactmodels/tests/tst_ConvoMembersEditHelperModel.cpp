// The members of a conversation by kind (the mention lists) and the member
// edit model over a real SQLCipher store: the rows and counts of
// an existing room, what an edit hands back to the controller (added,
// removed, moderators; never the self user), who cannot be added, and a
// person not known here, added once their contact exists.
#include "ConvoListTestSupport.h"

#include "ConvoMembersEditHelperModel.h"

#include "ZemvoContactCreateContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace ZemvoCore;

class tst_ConvoMembersEditHelperModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void membersByKind_data();
    void membersByKind();
    void editOfAnExistingRoom();
    void whoCannotBeAdded_data();
    void whoCannotBeAdded();
    void typedNames();
    void aPersonNotKnownHereIsMadeAContactFirst();

private:
    static QStringList split(const QVariant &text)
    {
        QStringList parts = text.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        parts.sort();
        return parts;
    }
    static QStringList rowHashes(const ConvoMembersEditHelperModel &model)
    {
        QStringList hashes;
        for (int i = 0; i < model.rowCount(); ++i)
            hashes << model.index(i).data(ConvoMembersEditHelperModel::HashKeyRole).toString();
        return hashes;
    }

    ConvoListTest::Store m_store;
    ZemvoUser *m_carl = nullptr;
    ZemvoUser *m_dana = nullptr;
    ZemvoUser *m_erin = nullptr;
};

void tst_ConvoMembersEditHelperModel::initTestCase()
{
    QVERIFY(m_store.open(QStringLiteral("ann")));
    m_carl = ConvoTest::user(QStringLiteral("carl"));
    m_dana = ConvoTest::user(QStringLiteral("dana"));
    m_erin = ConvoTest::user(QStringLiteral("erin"));
    QVERIFY(m_carl && m_dana && m_erin);
    m_dana->firstName = QStringLiteral("Dana");
    m_dana->lastName = QStringLiteral("Ray");
}

void tst_ConvoMembersEditHelperModel::cleanup()
{
    ConvoMembersEditHelperModel::setRequestQueue({});
    m_erin->Verified = ZemvoUser::StateUnverified;
    ZemvoConvo::releaseAllConvos();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_ConvoMembersEditHelperModel::cleanupTestCase()
{
    m_store.close();
}

void tst_ConvoMembersEditHelperModel::membersByKind_data()
{
    QTest::addColumn<bool>("allUsersRow");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("everyone") << false << int(ConvoMembersModel::AllMembers)
                              << QStringList({"carl", "erin", "ann"});
    QTest::newRow("people to mention") << true << int(ConvoMembersModel::People)
                                       << QStringList({"all", "carl", "ann"});
    QTest::newRow("bots to mention") << false << int(ConvoMembersModel::Bots) << QStringList({"erin"});
}

void tst_ConvoMembersEditHelperModel::membersByKind()
{
    QFETCH(bool, allUsersRow);
    QFETCH(int, kind);
    m_erin->isBot = true;
    const QString vgroupID = QStringLiteral("room-") + QLatin1String(QTest::currentDataTag());
    ConvoListTest::room(vgroupID, QStringLiteral("Ops"), {m_carl, m_erin});
    ConvoMembersModel model(nullptr, allUsersRow, kind);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy loaded(&model, &ConvoMembersModel::convoChanged);
    model.setZemvoConvo(nullptr);
    QCOMPARE(loaded.count(), 0);
    for (int twice = 0; twice < 2; ++twice)
        model.setConvo(vgroupID);
    QStringList names;
    for (int i = 0; i < model.rowCount(); ++i) {
        names << model.index(i).data(ConvoMembersModel::UserNameRole).toString().section(QLatin1Char('@'), 0, 0);
        QCOMPARE(model.index(i).data(ConvoMembersModel::ParticipantRole).toBool(), names.last() != "all");
    }
    QTEST(names, "rows");
    QCOMPARE(loaded.count(), 2);
    m_erin->isBot = false;
}

void tst_ConvoMembersEditHelperModel::editOfAnExistingRoom()
{
    ZemvoUser *self = getSelfUser();
    ZemvoConvo *convo = ConvoListTest::room(QStringLiteral("room-1"), QStringLiteral("Launch"), {m_carl, m_dana});
    QVERIFY(convo);
    convo->addModerator(m_dana, false);
    convo->addModerator(self, false);

    ConvoMembersEditHelperModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.memberCount(), 1);
    QCOMPARE(model.getGroupModHashes().toString(), self->getServerIDHash());
    model.setConvo(QStringLiteral("room-1"));
    QCOMPARE(rowHashes(model), QStringList({m_carl->getServerIDHash(), m_dana->getServerIDHash(),
                                             self->getServerIDHash()}));
    QCOMPARE(model.memberCount(), 3);
    QCOMPARE(model.getModeratorHashes().toString(), m_dana->getServerIDHash());
    QCOMPARE(model.moderatorCount(), 2);
    QCOMPARE(model.index(1).data(ConvoMembersEditHelperModel::DisplayNameRole).toString(), QStringLiteral("Dana Ray"));
    QVERIFY(model.index(1).data(ConvoMembersEditHelperModel::MasterRole).toBool());
    QCOMPARE(model.getAddedUserHashs().toString(), QString());

    // Carl leaves and comes back, Erin joins and leaves within the edit.
    model.removeMember(m_carl->getServerIDHash());
    QCOMPARE(model.memberCount(), 2);
    QCOMPARE(model.getRemovedUserHashs().toString(), m_carl->getServerIDHash());
    QCOMPARE(model.addMember(QStringLiteral("carl"), m_carl->getServerIDHash(), false, true, false, false),
             ConvoMembersEditHelperModel::NoError);
    QCOMPARE(model.getRemovedUserHashs().toString(), QString());
    QCOMPARE(model.getAddedUserHashs().toString(), m_carl->getServerIDHash());
    const int before = model.memberCount();
    model.addMember(QStringLiteral("erin"), m_erin->getServerIDHash(), false, true, false, false);
    QCOMPARE(model.memberCount(), before + 1);
    model.removeMember(m_erin->getServerIDHash());
    QCOMPARE(split(model.getAddedUserHashs()), QStringList({m_carl->getServerIDHash()}));
    QCOMPARE(model.getRemovedUserHashs().toString(), QString());

    // Promoting Carl: a moderator of the room, and of no one twice.
    QSignalSpy moderators(&model, &ConvoMembersEditHelperModel::moderatorsChanged);
    QVERIFY(model.setModeratorOfRoom(m_carl->getServerIDHash(), true));
    QVERIFY(!model.setModeratorOfRoom(m_carl->getServerIDHash(), true));
    QCOMPARE(moderators.count(), 1);
    QCOMPARE(split(model.getModeratorHashes()), split(m_carl->getServerIDHash() + "," + m_dana->getServerIDHash()));
    QCOMPARE(model.moderatorCount(), 3);

    model.saveComplete();
    QCOMPARE(model.getAddedUserHashs().toString(), QString());
    QCOMPARE(model.rowCount(), 3);
    model.reset();
    QCOMPARE(model.rowCount(), 0);
}

void tst_ConvoMembersEditHelperModel::whoCannotBeAdded_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("keyChanged");
    QTest::addColumn<bool>("isRoom");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("refusals");
    QTest::newRow("the self user") << "self" << false << true << int(ConvoMembersEditHelperModel::NoError) << 0 << 0;
    QTest::newRow("changed key, room") << "erin" << true << true
                                       << int(ConvoMembersEditHelperModel::VerificationError) << 0 << 1;
    QTest::newRow("changed key, group") << "erin" << true << false << int(ConvoMembersEditHelperModel::NoError) << 1
                                        << 0;
    QTest::newRow("a person") << "erin" << false << true << int(ConvoMembersEditHelperModel::NoError) << 1 << 0;
}

void tst_ConvoMembersEditHelperModel::whoCannotBeAdded()
{
    QFETCH(QString, who);
    QFETCH(bool, keyChanged);
    QFETCH(bool, isRoom);
    ZemvoUser *user = who == "self" ? getSelfUser() : m_erin;
    if (keyChanged)
        user->Verified = ZemvoUser::StateKeyChanged;
    ConvoMembersEditHelperModel model;
    QSignalSpy refused(&model, &ConvoMembersEditHelperModel::verifiedFailedUser);
    QTEST(int(model.addMember(user->getUserID(), user->getServerIDHash(), false, isRoom, false, false)), "result");
    QTEST(model.rowCount(), "rows");
    QTEST(int(refused.count()), "refusals");
    QCOMPARE(model.getAddedUserHashs().toString(), model.rowCount() ? user->getServerIDHash() : QString());
}

void tst_ConvoMembersEditHelperModel::typedNames()
{
    ConvoMembersEditHelperModel model;
    QCOMPARE(model.addMemberByName(QStringLiteral(" dana "), false), int(ConvoMembersEditHelperModel::NoError));
    QCOMPARE(rowHashes(model), QStringList({m_dana->getServerIDHash()}));
    QCOMPARE(model.addMemberByName(QStringLiteral("nobody-here"), false), ConvoMembersEditHelperModel::kUserNotFound);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.getUserNames().toString(), m_dana->getUserID());
}

// No user has the hash: the contact is made first (a request), and when it
// ends without such a user only the edit's record of the hash remains.
void tst_ConvoMembersEditHelperModel::aPersonNotKnownHereIsMadeAContactFirst()
{
    QList<ZemvoRequestContext *> queued;
    ConvoMembersEditHelperModel::setRequestQueue([&](ZemvoRequestContext *context) {
        queued << context;
        return true;
    });
    ConvoMembersEditHelperModel model;
    QSignalSpy added(&model, &ConvoMembersEditHelperModel::memberAdded);
    QCOMPARE(model.addMember(QStringLiteral("finn"), QStringLiteral("hash-of-no-one"), false, true, false, false),
             ConvoMembersEditHelperModel::NoError);
    QCOMPARE(queued.size(), 1);
    auto *context = qobject_cast<ZemvoContactCreateContext *>(queued.first());
    QVERIFY(context);
    QCOMPARE(model.getAddedUserHashs().toString(), QString());
    emit context->signalRequestCompleted(context);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(added.count(), 0);
    QCOMPARE(model.getAddedUserHashs().toString(), QStringLiteral("hash-of-no-one"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(tst_ConvoMembersEditHelperModel)
#include "tst_ConvoMembersEditHelperModel.moc"
