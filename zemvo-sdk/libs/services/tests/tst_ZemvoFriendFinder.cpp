// The contact finder's service and worker on their own thread: a read runs
// once at a time, a stop during a read drops what it found, and the next
// start reads again; what a read finds joins the contact list as address
// book entries. The address book is one the test holds back until it lets
// the read go on.
#include "Contact.h"
#include "ZemvoContactList.h"
#include "ZemvoFriendFinderService.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>

namespace {
constexpr int kWait = 30000;

// An address book whose every read waits until the test releases it.
struct HeldAddressBook {
    QSemaphore entered;
    QSemaphore release;
    AddressBookEntries entries;

    AddressBookEntries read(QString *)
    {
        entered.release();
        release.acquire();
        return entries;
    }
};

QStringList addressBookNames()
{
    QStringList names;
    for (const Contact *contact : ZemvoContactList::instance().entries())
        if (contact->source == ZemvoFriendFinderService::kAddressBookSource)
            names.append(contact->name);
    return names;
}
} // namespace

class TestZemvoFriendFinder : public QObject
{
    Q_OBJECT

private slots:
    void stopDropsTheReadUnderWay();
};

void TestZemvoFriendFinder::stopDropsTheReadUnderWay()
{
    HeldAddressBook book;
    book.entries = {{"Dora Marsh", {"dora@example.org"}, {}}, {"Sam", {}, {"+15550199"}}};
    ZemvoFriendFinderService finder([&book](QString *error) { return book.read(error); });

    QVERIFY(finder.start());
    QVERIFY(book.entered.tryAcquire(1, kWait));
    QVERIFY(!finder.start()); // one read at a time
    QVERIFY(finder.stop());
    book.release.release();

    // The stopped read brings nothing; a start once it has ended reads again.
    QElapsedTimer waited;
    waited.start();
    bool restarted = false;
    while (!(restarted = finder.start()) && waited.elapsed() < kWait)
        QTest::qWait(10);
    QVERIFY(restarted);
    QVERIFY(book.entered.tryAcquire(1, kWait));
    QVERIFY(!finder.start());
    QVERIFY(addressBookNames().isEmpty());
    book.release.release();
    QTRY_COMPARE_WITH_TIMEOUT(addressBookNames(), (QStringList{"Dora Marsh", "Sam"}), kWait);
    ZemvoContactList::instance().removeBySource(ZemvoFriendFinderService::kAddressBookSource);
}

QTEST_GUILESS_MAIN(TestZemvoFriendFinder)
#include "tst_ZemvoFriendFinder.moc"
