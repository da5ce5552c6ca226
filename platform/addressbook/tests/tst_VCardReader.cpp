// What the contact finder takes from an address book's vCards: the name
// and the addresses, whatever the card's version, folding and groups.
#include "VCardReader.h"

#include <QTest>

// Table-driven: each row gives a card and the name, e-mails and phones expected from it, so a new
// case needs only a new row.
class TestVCardReader : public QObject
{
    Q_OBJECT

private slots:
    void readsNameAndAddresses_data();
    void readsNameAndAddresses();
};

void TestVCardReader::readsNameAndAddresses_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("emails");
    QTest::addColumn<QStringList>("phones");
    // Both e-mails are kept in card order, and their TYPE parameters leave no trace.
    QTest::newRow("3.0 as the address book writes it")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:pas-id-1\r\nFN:Dora Marsh\r\nN:Marsh;Dora;;;\r\n"
           "EMAIL;TYPE=WORK:dora@example.org\r\nEMAIL;TYPE=HOME:dora@home.example\r\n"
           "TEL;TYPE=CELL:+1 555 0100\r\nEND:VCARD\r\n"
        << "Dora Marsh" << QStringList{"dora@example.org", "dora@home.example"} << QStringList{"+1 555 0100"};
    // The fold falls inside the address: the line break and the one space after it vanish, joining
    // "exa" and "mple.org". The escaped comma comes back as a plain one, and the X-ABLabel line of
    // the same group is ignored.
    QTest::newRow("folded lines, groups and escapes")
        << "BEGIN:VCARD\nVERSION:3.0\nFN:Smith\\, Jo\nitem1.EMAIL;type=INTERNET:jo.smith@exa\n mple.org\n"
           "item1.X-ABLabel:work\nEND:VCARD\n"
        << "Smith, Jo" << QStringList{"jo.smith@example.org"} << QStringList();
    // Without FN the name is built from N, given name first. The number loses its "tel:" and
    // ";ext=2" but keeps its hyphens.
    QTest::newRow("4.0 telephone URI, name from N")
        << "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Okafor;Ben;;;\r\nTEL;VALUE=uri;TYPE=cell:tel:+44-20-7946-0000;ext=2\r\n"
           "END:VCARD\r\n"
        << "Ben Okafor" << QStringList() << QStringList{"+44-20-7946-0000"};
    // This card also ends without a line break, so the last line has to be handled without one.
    QTest::newRow("repeated and empty addresses count once")
        << "BEGIN:VCARD\nFN:Ann\nEMAIL:ann@example.org\nEMAIL:ann@example.org\nEMAIL:\nTEL:\nEND:VCARD"
        << "Ann" << QStringList{"ann@example.org"} << QStringList();
    // The second colon belongs to the value of NOTE, a property the reader does not collect.
    QTest::newRow("no addresses") << "BEGIN:VCARD\nFN:Nobody\nNOTE:a: b\nEND:VCARD"
                                  << "Nobody" << QStringList() << QStringList();
    // No line has a colon, so every field stays empty.
    QTest::newRow("not a card") << "garbage without colons" << "" << QStringList() << QStringList();
}

void TestVCardReader::readsNameAndAddresses()
{
    QFETCH(QString, card);
    QFETCH(QString, name);
    QFETCH(QStringList, emails);
    QFETCH(QStringList, phones);
    const AddressBookEntry entry = VCardReader::read(card);
    QCOMPARE(entry.name, name);
    QCOMPARE(entry.emails, emails);
    QCOMPARE(entry.phoneNumbers, phones);
}

QTEST_GUILESS_MAIN(TestVCardReader)
#include "tst_VCardReader.moc"
