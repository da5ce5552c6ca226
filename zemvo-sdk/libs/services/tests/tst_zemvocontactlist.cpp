/*
 * Tests the contact type and the shared contact list: how ids are given out, what description()
 * and clear() do with the two lists, and which entries removeContactsBySource() takes away. The
 * removal test fills the one list that ZemvoContactList::instance() returns, so its entries can
 * outlive a test function. cleanup() therefore runs after each test, removes the kinds used here
 * and sets the destruction count back to zero.
 */
#include "Contact.h"
#include "ZemvoContactList.h"

#include <QtTest>

namespace {

// Counts destructions, so a test sees that removed entries are destroyed.
int g_destroyed = 0;

class CountedContact : public Contact
{
public:
    explicit CountedContact(int kind) { source = kind; }
    ~CountedContact() override { ++g_destroyed; }
};

QList<int> sourcesOf(const QList<Contact *> &entries)
{
    QList<int> sources;
    for (const Contact *c : entries)
        sources.append(c->source);
    return sources;
}

} // namespace

class TstZemvoContactList : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void idsCountUpAndAreNeverReused();
    void descriptionListsNumbersThenAddresses();
    void clearEmptiesBothLists();
    void removeBySource_data();
    void removeBySource();
};

void TstZemvoContactList::cleanup()
{
    // The range covers the kinds 0 to 4 that the rows use; a row with a kind outside -5 to 5 would
    // leave entries behind for the next row.
    for (int kind = -5; kind <= 5; ++kind)
        removeContactsBySource(kind);
    // Reset last, since the removals above destroy leftover entries and so raise the count.
    g_destroyed = 0;
}

void TstZemvoContactList::idsCountUpAndAreNeverReused()
{
    qulonglong first = 0;
    {
        // This contact is gone before the next two are made, so a reused id would show as first
        // instead of first + 1.
        Contact a;
        first = a.id.toULongLong();
        QVERIFY(first >= 1);
    }
    Contact b;
    Contact c;
    QCOMPARE(b.id.toULongLong(), first + 1);
    QCOMPARE(c.id.toULongLong(), first + 2);
}

void TstZemvoContactList::descriptionListsNumbersThenAddresses()
{
    Contact c;
    QVERIFY(c.name.isEmpty());
    c.name = QStringLiteral("Ada");
    c.emails = QStringList{ "ada@example.com", "a@example.org" };
    c.phoneNumbers = QStringList{ "+15550001" };
    QCOMPARE(c.description(), QStringLiteral("Ada (+15550001) (ada@example.com) (a@example.org)"));
}

void TstZemvoContactList::clearEmptiesBothLists()
{
    Contact c;
    c.name = QStringLiteral("Bo");
    c.emails << "bo@example.com";
    c.phoneNumbers << "1";
    c.clear();
    QVERIFY(c.emails.isEmpty());
    QVERIFY(c.phoneNumbers.isEmpty());
    QCOMPARE(c.name, QStringLiteral("Bo"));
}

void TstZemvoContactList::removeBySource_data()
{
    QTest::addColumn<QList<int>>("sources");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QList<int>>("left");
    QTest::newRow("empty list") << QList<int>{} << 1 << QList<int>{};
    QTest::newRow("all match") << QList<int>{ 1, 1, 1 } << 1 << QList<int>{};
    QTest::newRow("adjacent matches") << QList<int>{ 2, 1, 1, 3, 1 } << 1 << QList<int>{ 2, 3 };
    QTest::newRow("none match") << QList<int>{ 2, 3 } << 1 << QList<int>{ 2, 3 };
    QTest::newRow("first and last") << QList<int>{ 4, 0, 4 } << 4 << QList<int>{ 0 };
}

void TstZemvoContactList::removeBySource()
{
    QFETCH(QList<int>, sources);
    QFETCH(int, removed);
    QFETCH(QList<int>, left);
    ZemvoContactList &list = ZemvoContactList::instance();
    for (int kind : sources)
        list.append(new CountedContact(kind));
    removeContactsBySource(removed);
    QCOMPARE(sourcesOf(list.entries()), left);
    // For "adjacent matches" 5 entries go in and 2 stay, so 3 must have been destroyed.
    QCOMPARE(g_destroyed, sources.size() - left.size());
}

QTEST_GUILESS_MAIN(TstZemvoContactList)
#include "tst_zemvocontactlist.moc"
