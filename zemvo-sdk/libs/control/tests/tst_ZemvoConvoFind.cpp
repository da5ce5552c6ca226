// The conversation finder over a real SQLCipher store and a real core
// session: one-to-one conversations found again by their derived id, names
// that are not users, and rooms and groups made with fresh ids.
#include "ConvoTestStart.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoFind.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QTemporaryDir>
#include <QtTest>

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

namespace {

int convoRows()
{
    return int(ConvoTest::scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Convo")));
}

}

class tst_ZemvoConvoFind : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void addUserNameCountsRepeats();
    void oneToOneIsFoundAgain();
    void unknownNameFindsNothing();
    void roomsAndGroupsGetFreshIds_data();
    void roomsAndGroupsGetFreshIds();

private:
    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
};

void tst_ZemvoConvoFind::initTestCase()
{
    if (!ConvoTest::signIn(m_dir, ZemvoEditionEnterprise, m_environment, QStringLiteral("ann"),
                           [](EnvironmentMgr &environment) { environment.setMaxMessageTTL(604800); }))
        return;
    QVERIFY(ZemvoCore::getSelfUser());
    QVERIFY(ConvoTest::user(QStringLiteral("bob")));
    QVERIFY(ConvoTest::user(QStringLiteral("cat")));
}

void tst_ZemvoConvoFind::cleanupTestCase()
{
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

void tst_ZemvoConvoFind::addUserNameCountsRepeats()
{
    ZemvoConvoFind find;
    QVERIFY(find.addUserName(QStringLiteral("bob")));
    QVERIFY(!find.addUserName(QStringLiteral("bob")));
    QVERIFY(find.addUserName(QStringLiteral("ann")));
    QCOMPARE(find.userNames.size(), 2);
    QCOMPARE(find.userNames.value(QStringLiteral("bob")), 2);
    // In name order, and only names that are users.
    find.addUserName(QStringLiteral("nobody"));
    const QList<ZemvoUser *> users = find.resolvedUsers();
    QCOMPARE(users.size(), 2);
    QCOMPARE(users.at(0)->getUserID(), QStringLiteral("ann"));
    QCOMPARE(users.at(1)->getUserID(), QStringLiteral("bob"));
}

void tst_ZemvoConvoFind::oneToOneIsFoundAgain()
{
    const int before = convoRows();
    ZemvoConvoFind first;
    first.createIfMissing = true;
    first.ttl = 3600;
    first.addUserName(QStringLiteral("cat"));
    ZemvoConvo *made = first.serviceExecute();
    QVERIFY(made);
    QCOMPARE(first.result, made);
    QVERIFY(made->vGroupID.startsWith('O'));
    QCOMPARE(made->convoType, int(ZemvoConvo::OneToOne));
    QCOMPARE(made->membership().memberSnapshot().size(), 1);
    QCOMPARE(made->membership().memberSnapshot().first()->getUserID(), QStringLiteral("cat"));
    QCOMPARE(made->destructTime, 3600);
    QCOMPARE(convoRows(), before + 1);

    ZemvoConvoFind second;
    second.createIfMissing = true;
    second.addUserName(QStringLiteral("cat"));
    QCOMPARE(second.serviceExecute(), made);
    QCOMPARE(convoRows(), before + 1);
}

void tst_ZemvoConvoFind::unknownNameFindsNothing()
{
    const int before = convoRows();
    ZemvoConvoFind find;
    find.createIfMissing = true;
    find.addUserName(QStringLiteral("bob"));
    find.addUserName(QStringLiteral("nobody"));
    QVERIFY(!find.serviceExecute());
    // Nor does a one-to-one finder without a name.
    ZemvoConvoFind empty;
    empty.createIfMissing = true;
    QVERIFY(!empty.serviceExecute());
    QCOMPARE(convoRows(), before);
}

void tst_ZemvoConvoFind::roomsAndGroupsGetFreshIds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QChar>("prefix");
    QTest::addColumn<QString>("tag");
    QTest::newRow("room with a title") << 1 << "Planning" << QChar('S') << "Planning";
    QTest::newRow("room with a blank title") << 1 << "   " << QChar('S') << "";
    QTest::newRow("group, its title ignored") << 2 << "Ignored" << QChar('G') << "";
}

void tst_ZemvoConvoFind::roomsAndGroupsGetFreshIds()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QChar, prefix);
    QFETCH(QString, tag);
    auto make = [&] {
        ZemvoConvoFind find;
        find.createIfMissing = true;
        find.convoType = type;
        find.title = title;
        // Names are not members of a room or group made here.
        find.addUserName(QStringLiteral("bob"));
        return find.serviceExecute();
    };
    ZemvoConvo *first = make();
    ZemvoConvo *second = make();
    QVERIFY(first && second);
    QVERIFY(first != second);
    QVERIFY(first->vGroupID.startsWith(prefix));
    QCOMPARE(first->convoType, type);
    QVERIFY(first->membership().memberSnapshot().isEmpty());
    QCOMPARE(first->getVGroupTag(), tag);
    QVERIFY(ZemvoCore::getConvoWithVGroupID(first->vGroupID) == first);
}

QTEST_GUILESS_MAIN(tst_ZemvoConvoFind)
#include "tst_ZemvoConvoFind.moc"
