// The personal address book read from the desktop's address book service:
// the people with an address, in the book's order; without the service,
// nothing, and why.
#include "EdsAddressBook.h"
#include "EdsAddressBookMock.h"

#include <QTest>

// Both tests steer the reader through DBUS_SESSION_BUS_ADDRESS, which it looks up on each call, so
// the variable can change between them.
class TestEdsAddressBook : public QObject
{
    Q_OBJECT

private slots:
    void readsThePeopleWithAnAddress();
    void withoutTheServiceNothingIsRead();
};

void TestEdsAddressBook::readsThePeopleWithAnAddress()
{
    // The second card has neither e-mail nor phone and must be missing from the result; the third
    // has no FN, so its name comes from N.
    EdsAddressBookMock book;
    QVERIFY(book.start({"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora Marsh\r\nEMAIL:dora@example.org\r\nEND:VCARD\r\n",
                        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Address\r\nEND:VCARD\r\n",
                        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Okafor;Ben;;;\r\nTEL:+15550100\r\nEND:VCARD\r\n"}));
    qputenv("DBUS_SESSION_BUS_ADDRESS", book.address().toUtf8());
    QString error;
    const AddressBookEntries entries = EdsAddressBook::readSystemAddressBook(&error);
    // Emptied before the checks, because a failing QVERIFY2 or QCOMPARE returns at once and would
    // leave the address set for the next test.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(entries, (AddressBookEntries{{"Dora Marsh", {"dora@example.org"}, {}}, {"Ben Okafor", {}, {"+15550100"}}}));
}

void TestEdsAddressBook::withoutTheServiceNothingIsRead()
{
    // The bus runs but nobody offers the address book on it, so connecting works and the first
    // call fails, which the prefix of the error shows.
    PrivateBus bus;
    QVERIFY(bus.start());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QString error;
    const AddressBookEntries entries = EdsAddressBook::readSystemAddressBook(&error);
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    QVERIFY(entries.isEmpty());
    QVERIFY2(error.startsWith("OpenAddressBook: "), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestEdsAddressBook)
#include "tst_EdsAddressBook.moc"
