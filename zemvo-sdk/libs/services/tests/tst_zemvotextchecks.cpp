#include "ZemvoAddressChecks.h"
#include "ZemvoCrockfordBase32.h"

#include <QElapsedTimer>
#include <QtTest>

class TstZemvoTextChecks : public QObject
{
    Q_OBJECT

private slots:
    void base32KnownValues_data();
    void base32KnownValues();
    void base32RoundTripsEveryLength();
    void base32LowerCaseReadsAsCapitals();
    void base32RefusesCharactersOutsideAlphabet_data();
    void base32RefusesCharactersOutsideAlphabet();
    void base32PartialGroups_data();
    void base32PartialGroups();

    void emailAddresses_data();
    void emailAddresses();
    void emailHostileInputAnswersQuickly_data();
    void emailHostileInputAnswersQuickly();

    void domainNames_data();
    void domainNames();
};

void TstZemvoTextChecks::base32KnownValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("five bytes") << QByteArray::fromHex("0001020304") << QByteArray("000G40R4");
    QTest::newRow("single FF") << QByteArray::fromHex("ff") << QByteArray("ZW");
    QTest::newRow("all ones") << QByteArray::fromHex("ffffffffff") << QByteArray("ZZZZZZZZ");
    QTest::newRow("ten bytes") << QByteArray::fromHex("00010203040506070809") << QByteArray("000G40R40M30E209");
}

void TstZemvoTextChecks::base32KnownValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QCOMPARE(crockfordBase32Encode(bytes), text);
    bool ok = false;
    QCOMPARE(crockfordBase32Decode(text, &ok), bytes);
    QVERIFY(ok);
}

void TstZemvoTextChecks::base32RoundTripsEveryLength()
{
    QByteArray data;
    for (int n = 0; n <= 41; ++n) {
        const QByteArray text = crockfordBase32Encode(data);
        QCOMPARE(text.size(), (8 * n + 4) / 5);
        QCOMPARE(crockfordBase32Decode(text), data);
        data.append(static_cast<char>((n * 37 + 11) & 0xff));
    }
    const QByteArray sixteen(16, '\xa5');
    QCOMPARE(crockfordBase32Encode(sixteen).size(), 26);
}

void TstZemvoTextChecks::base32LowerCaseReadsAsCapitals()
{
    const QByteArray bytes = QByteArray::fromHex("deadbeefcafe0123456789");
    const QByteArray upper = crockfordBase32Encode(bytes);
    QVERIFY(upper != upper.toLower());
    bool ok = false;
    QCOMPARE(crockfordBase32Decode(upper.toLower(), &ok), bytes);
    QVERIFY(ok);
}

void TstZemvoTextChecks::base32RefusesCharactersOutsideAlphabet_data()
{
    QTest::addColumn<QByteArray>("text");
    for (const char *bad : { "000G40R-", "I0000000", "0L", "O0", "U0", "000g40r4 ", "ZW=", "\xc3\x80Z" })
        QTest::newRow(bad) << QByteArray(bad);
}

void TstZemvoTextChecks::base32RefusesCharactersOutsideAlphabet()
{
    QFETCH(QByteArray, text);
    bool ok = true;
    QCOMPARE(crockfordBase32Decode(text, &ok), QByteArray());
    QVERIFY(!ok);
}

void TstZemvoTextChecks::base32PartialGroups_data()
{
    QTest::addColumn<int>("symbols");
    QTest::addColumn<int>("bytes");
    const int expected[] = { 0, 0, 1, 1, 2, 3, 3, 4, 5, 5 };
    for (int m = 0; m < 10; ++m)
        QTest::addRow("%d symbols", m) << m << expected[m];
}

void TstZemvoTextChecks::base32PartialGroups()
{
    QFETCH(int, symbols);
    QFETCH(int, bytes);
    bool ok = false;
    QCOMPARE(crockfordBase32Decode(QByteArray(symbols, 'Z'), &ok).size(), bytes);
    QVERIFY(ok);
}

void TstZemvoTextChecks::emailAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    const QString local64(64, QLatin1Char('a'));
    const QString label63(63, QLatin1Char('b'));
    struct Case { const char *name; QString text; bool valid; };
    const Case cases[] = {
        { "plain", "alice@example.com", true },
        { "blanks trimmed", "  alice@example.com\t", true },
        { "upper case", "Alice.Smith@Example.COM", true },
        { "atom characters", "a!#$%&'*+-/=?^_`{|}~z@example.org", true },
        { "dotted local", "first.middle.last@mail.example.co", true },
        { "quoted local", "\"john doe\"@example.com", false },
        { "quoted local no blank", "\"john.doe@home\"@example.com", true },
        { "quoted escape", "\"a\\\"b\"@example.com", true },
        { "international label", "user@xn--bcher-kva.example", true },
        { "last label xn", "user@example.xn--p1ai", true },
        { "hyphen runs", "user@my--host.ex-ample", true },
        { "ipv4 literal", "user@[192.168.0.1]", true },
        { "ipv4 octet too big", "user@[256.1.1.1]", false },
        { "ipv4 leading zero", "user@[01.1.1.1]", false },
        { "ipv6 full", "user@[IPv6:2001:db8:0:0:0:0:0:1]", true },
        { "ipv6 compressed", "user@[IPv6:2001:db8::1]", true },
        { "ipv6 only colons", "user@[IPv6:::]", true },
        { "ipv6 lower prefix", "user@[ipv6:FE80::1]", true },
        { "ipv6 too many groups", "user@[IPv6:1:2:3:4:5:6:7:8:9]", false },
        { "ipv6 compressed too long", "user@[IPv6:1:2:3:4::5:6:7]", false },
        { "ipv6 group too wide", "user@[IPv6:12345::1]", false },
        { "ipv6 with ipv4", "user@[IPv6:0:0:0:0:0:ffff:1.2.3.4]", true },
        { "ipv6 compressed with ipv4", "user@[IPv6:::ffff:1.2.3.4]", true },
        { "ipv6 compressed ipv4 too long", "user@[IPv6:1:2:3::4:5:1.2.3.4]", false },
        { "ipv6 without prefix", "user@[2001:db8::1]", false },
        { "empty", "", false },
        { "no at", "alice.example.com", false },
        { "no local", "@example.com", false },
        { "single label domain", "alice@localhost", false },
        { "domain ends in dot", "alice@example.com.", false },
        { "last label digit first", "alice@example.1com", false },
        { "label hyphen end", "alice@exa-.com", false },
        { "double dot local", "a..b@example.com", false },
        { "trailing dot local", "a.@example.com", false },
        { "blank inside", "al ice@example.com", false },
        { "two at signs", "a@b@example.com", false },
        { "unclosed quote", "\"abc@example.com", false },
        { "non-ascii local", QString::fromUtf8("j\xc3\xb6rg@example.com"), false },
        { "local 64", local64 + "@example.com", true },
        { "local 65", local64 + "a@example.com", false },
        { "label 63", "a@" + label63 + ".com", true },
        { "label 64", "a@" + label63 + "b.com", false },
        { "address 254", "a@" + QString(label63 + '.').repeated(3) + QString(56, 'c') + ".com", true },
        { "address 255", "a@" + QString(label63 + '.').repeated(3) + QString(57, 'c') + ".com", false },
    };
    for (const Case &c : cases)
        QTest::newRow(c.name) << c.text << c.valid;
}

void TstZemvoTextChecks::emailAddresses()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidEmailAddress(text), valid);
}

void TstZemvoTextChecks::emailHostileInputAnswersQuickly_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes and letters") << QString("\"a").repeated(5000);
    QTest::newRow("escapes") << QString("\"\\a\"").repeated(2500);
    QTest::newRow("labels then bang") << QString("a-").repeated(5000) + "@a.b!";
    QTest::newRow("long domain") << "a@" + QString("a.").repeated(5000) + "1";
    QTest::newRow("ipv6 colons") << "a@[IPv6:" + QString("1:").repeated(5000) + "]";
    QTest::newRow("dots") << QString(".").repeated(10000);
}

// A backtracking matcher spends exponential time here; the scanner is
// linear, so even a sanitizer build answers well inside the bound.
void TstZemvoTextChecks::emailHostileInputAnswersQuickly()
{
    QFETCH(QString, text);
    QVERIFY(text.size() >= 10000);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!isValidEmailAddress(text));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

void TstZemvoTextChecks::domainNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("looks");
    QTest::newRow("name dot com") << "example.com" << true;
    QTest::newRow("with path") << "my-site.org/a/b?c" << true;
    QTest::newRow("dot before suffix") << "a.example.com" << false;
    QTest::newRow("www with dots") << "www.a.example.com" << true;
    QTest::newRow("www any suffix place") << "www.x.netflix" << true;
    QTest::newRow("capital suffix") << "example.COM" << false;
    QTest::newRow("letters after suffix") << "example.comet" << false;
    QTest::newRow("empty name") << ".com" << false;
    QTest::newRow("first occurrences fail") << "ab.comx.org" << false;
    QTest::newRow("no suffix") << "hello" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("non ascii name") << QString::fromUtf8("caf\xc3\xa9.fr") << false;
    QTest::newRow("country") << "shop.de" << true;
}

void TstZemvoTextChecks::domainNames()
{
    QFETCH(QString, text);
    QFETCH(bool, looks);
    QCOMPARE(looksLikeDomainName(text), looks);
}

QTEST_GUILESS_MAIN(TstZemvoTextChecks)
#include "tst_zemvotextchecks.moc"
