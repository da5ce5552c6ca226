// The newest release of a feed: its title, date, version and package.
#include "AppcastReader.h"

#include <QTest>

// Qt Test pairs the two slots by name: read_data supplies the rows and read runs once for each.
class TestAppcastReader : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
};

namespace {

// Two complete items, newest first. They differ in title, date, URL, signature and length, so a
// value taken from the second item shows up in the comparison.
const char kPretty[] = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="urn:test:sparkle">
  <channel>
    <title>Releases</title>
    <item>
      <title>Release (5.98.5 002)</title>
      <pubDate>Mon, 28 Dec 2026 10:00:00 +0000</pubDate>
      <enclosure url="https://updates.test/new.pkg" sparkle:edSignature="c2ln" length="12"/>
    </item>
    <item>
      <title>Release (5.98.4 001)</title>
      <pubDate>Sun, 01 Nov 2026 10:00:00 +0000</pubDate>
      <enclosure url="https://updates.test/old.pkg" sparkle:edSignature="b2xk" length="10"/>
    </item>
  </channel>
</rss>
)";

} // namespace

void TestAppcastReader::read_data()
{
    // Each row streams its values in this column order and with exactly these types, which is why
    // lengths are written as qint64 and absent texts as QString().
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<bool>("readOk");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("packageUrl");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<qint64>("length");

    // The blank text between an item's elements is not the title's.
    QTest::newRow("indented feed, first item only")
        << QByteArray(kPretty) << true << true << "5.98.5 002" << "Release (5.98.5 002)"
        << "https://updates.test/new.pkg" << "c2ln" << qint64(12);
    // An undeclared prefix does not make the feed unreadable.
    QTest::newRow("enclosure before the date")
        << QByteArray("<rss><channel><item><enclosure url=\"https://u.test/a\" sparkle:edSignature=\"eA==\"/>"
                      "<title>R (2.0)</title><pubDate>d</pubDate></item></channel></rss>")
        << true << true << "2.0" << "R (2.0)" << "https://u.test/a" << "eA==" << qint64(-1);
    // The second item does have a package; its URL must not be credited to the first, whose URL
    // and signature stay empty and whose length stays -1.
    QTest::newRow("item without a package")
        << QByteArray("<rss><channel><item><title>R (2.0)</title><pubDate>d</pubDate></item>"
                      "<item><title>R (1.0)</title><pubDate>d</pubDate><enclosure url=\"https://u.test/old\"/>"
                      "</item></channel></rss>")
        << true << true << "2.0" << "R (2.0)" << QString() << QString() << qint64(-1);
    // Without parentheses in the title the release still counts as found, but its version is
    // empty.
    QTest::newRow("title without a version")
        << QByteArray("<rss><channel><item><title>Release</title><pubDate>d</pubDate></item></channel></rss>")
        << true << true << QString() << "Release" << QString() << QString() << qint64(-1);
    // The text ends inside the closing guid tag, after the first item's title, date and enclosure
    // are complete. The release is kept and the read succeeds, though an error text is set.
    QTest::newRow("broken after the first release")
        << QByteArray("<rss><channel><item><title>R (3.1)</title><pubDate>d</pubDate>"
                      "<enclosure url=\"https://u.test/p\"/><guid>p</gu")
        << true << true << "3.1" << "R (3.1)" << "https://u.test/p" << QString() << qint64(-1);
    // The channel's own title must not be taken for a release: the feed reads without error and
    // nothing is found.
    QTest::newRow("no release") << QByteArray("<rss><channel><title>Empty</title></channel></rss>") << true << false
                                << QString() << QString() << QString() << QString() << qint64(-1);
    QTest::newRow("not XML") << QByteArray("{\"version\": \"9.0\"}") << false << false << QString() << QString()
                             << QString() << QString() << qint64(-1);
}

void TestAppcastReader::read()
{
    QFETCH(QByteArray, feed);
    QFETCH(bool, readOk);
    QFETCH(bool, found);
    AppcastReader reader;
    QCOMPARE(reader.read(feed), readOk);
    QCOMPARE(reader.found(), found);
    // The row's name is part of the test: a tag starting with "broken" expects an error text
    // although the read succeeds. Renaming that row would make the next comparison fail.
    const bool broken = QByteArray(QTest::currentDataTag()).startsWith("broken");
    QCOMPARE(reader.errorText().isEmpty(), readOk && !broken);
    // QTEST compares with the named column of the current row, so the value's type has to match
    // the column's; the URL is therefore turned into a string below.
    QTEST(reader.release().version, "version");
    QTEST(reader.release().title, "title");
    QTEST(reader.release().packageUrl.toString(), "packageUrl");
    QTEST(reader.release().signature, "signature");
    QTEST(reader.release().length, "length");
}

// The reader needs no window system, so the test runs on a core application. The moc include
// follows because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestAppcastReader)
#include "tst_AppcastReader.moc"
