/*
 * Checks how a command line turns into process values and a result holding the URL and the data
 * location. Each case goes through parse(), which resets the process-wide values, runs
 * readCommandLine() on a hand-built argv and returns copies of both outcomes. Expected log lines
 * are announced before the parse that writes them, because QTest fails a test whose announced
 * message never comes. The cases also cover the expansion of environment variables inside
 * arguments.
 */
#include "ZemvoCommandLine.h"
#include "ZemvoProcessValues.h"

#include <QTemporaryDir>
#include <QTest>

#include <vector>

// Reads one command line against fresh process values.
struct Parsed {
    // Both members are copies, so a later parse() in the same test does not change an earlier
    // Parsed.
    ZemvoCommandLineResult result;
    ZemvoProcessValues values;
};

// The production flag and the edition are set before the reading, since they decide which switches
// count: the same -datalocation is skipped for edition 1 and taken for edition 2.
static Parsed parse(const QStringList &args, bool production, int edition)
{
    // The values are one process-wide object, so without this reset a switch read by one test
    // would still be set in the next.
    ZemvoProcessValues::instance() = ZemvoProcessValues();
    ZemvoProcessValues::instance().production = production;
    ZemvoProcessValues::instance().editionType = edition;
    ZemvoProcessValues::instance().productName = QStringLiteral("Zemvo Enterprise");
    std::vector<QByteArray> storage{"zemvo"};
    for (const QString &a : args)
        storage.push_back(a.toLocal8Bit());
    // The pointers are taken only after storage has its last element, because a growing vector may
    // move its elements. storage has to outlive the call, as argv points into its bytes.
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    // The closing null is not counted: for two arguments argc is 3, the program name included, and
    // argv[3] is null, as in main().
    argv.push_back(nullptr);
    Parsed parsed;
    parsed.result = readCommandLine(int(storage.size()), argv.data());
    parsed.values = ZemvoProcessValues::instance();
    return parsed;
}

class TestZemvoCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void productionIgnoresDevelopmentSwitches();
    void developmentSwitches();
    void missingSwitchArguments_data();
    void missingSwitchArguments();
    void dataLocationNeedsEnterprise();
    void dataLocationExpandsAndTakesTheUrl();
    void dataLocationOverFiveHundredCharactersIsRefused();
    void lastPlainArgumentIsTheUrl();
    void expandEnvironment_data();
    void expandEnvironment();
};

void TestZemvoCommandLine::productionIgnoresDevelopmentSwitches()
{
    // All three switches are ones a development parse recognises. Here they leave the defaults
    // alone, and the URL after them is still found.
    const Parsed p = parse({"-nocrypt", "-user=bob", "-dbdump", "zemvoent://open"}, true, 2);
    QCOMPARE(p.result.url, QStringLiteral("zemvoent://open"));
    QVERIFY(p.values.userSwitchName.isEmpty());
    QVERIFY(!p.values.databaseDump);
    QVERIFY(p.values.databaseEncryption);
}

void TestZemvoCommandLine::developmentSwitches()
{
    // -cdump and -usercaptest take the next argument as their value, while -user carries its value
    // after the equals sign. The final -unknown is passed over and does not become the URL.
    const Parsed p = parse({"-nocrypt", "-user=bob", "-dbdump", "-vdump", "-cdump", "g1", "-usercaptest", "12",
                            "-debugsyncingconvos", "-debugcontactbackup", "-noexclusive", "-unknown"},
                           false, 2);
    QVERIFY(p.values.databaseEncryption); // -nocrypt never turns it off
    QCOMPARE(p.values.userSwitchName, QStringLiteral("bob"));
    QVERIFY(p.values.databaseDump && p.values.validationDump);
    QVERIFY(p.values.convoDump);
    QCOMPARE(p.values.convoDumpGroupId, QStringLiteral("g1"));
    QVERIFY(p.values.capacityTest);
    QCOMPARE(p.values.capacityTestUsers, 12);
    QVERIFY(p.values.debugSyncingConvos && p.values.debugContactBackup);
    QVERIFY(!p.values.databaseExclusiveLocking);
    QVERIFY(p.result.url.isEmpty());
}

void TestZemvoCommandLine::missingSwitchArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("cdump at the end") << QStringList{"-cdump"} << "Invalid syntax for -cdump, missing <vgroupId>, ignoring.";
    // A following switch is not swallowed as the group id: -vdump is left to be read in its own
    // right.
    QTest::newRow("cdump before a switch") << QStringList{"-cdump", "-vdump"}
                                           << "Invalid syntax for -cdump, missing <vgroupId>, ignoring.";
    QTest::newRow("usercaptest") << QStringList{"-usercaptest"}
                                 << "Invalid syntax for -usercaptest, missing <num users>, ignoring.";
}

void TestZemvoCommandLine::missingSwitchArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
    const Parsed p = parse(args, false, 2);
    QVERIFY(!p.values.convoDump && !p.values.capacityTest);
    QCOMPARE(p.values.validationDump, args.contains("-vdump")); // the parse goes on
}

void TestZemvoCommandLine::dataLocationNeedsEnterprise()
{
    // Edition 1 refuses the switch, yet its argument has to be consumed with it, or the path would
    // end up as the URL.
    Parsed p = parse({"-datalocation", "/srv/data"}, true, 1);
    QVERIFY(!p.values.dataLocationGiven);
    QVERIFY(p.values.dataLocation.isEmpty());
    QVERIFY(p.result.url.isEmpty()); // skipped, not taken as the URL

    QTest::ignoreMessage(QtCriticalMsg, "Invalid syntax for -datalocation, missing <datadir>, ignoring.");
    p = parse({"-datalocation"}, true, 2);
    QVERIFY(!p.values.dataLocationGiven);
    QVERIFY(p.values.dataLocation.isEmpty());
}

void TestZemvoCommandLine::dataLocationExpandsAndTakesTheUrl()
{
    // The variable holds the temporary folder, so the expected location is that folder followed by
    // /Zemvo/ and the product name that parse() sets. The result keeps the argument both as typed
    // and as expanded, without that suffix.
    QTemporaryDir dir;
    qputenv("ZEMVO_TEST_DATA", dir.path().toLocal8Bit());
    const QString expected = dir.path() + "/Zemvo/Zemvo Enterprise";
    QTest::ignoreMessage(QtInfoMsg, qPrintable("DATA DIRECTORY: " + expected));
    const Parsed p = parse({"-datalocation", "%ZEMVO_TEST_DATA%", "zemvoent://join/1"}, true, 2);
    QVERIFY(p.values.dataLocationGiven);
    QCOMPARE(p.values.dataLocation, expected);
    QCOMPARE(p.result.dataLocationGiven, QStringLiteral("%ZEMVO_TEST_DATA%"));
    QCOMPARE(p.result.dataLocationExpanded, dir.path());
    QCOMPARE(p.result.url, QStringLiteral("zemvoent://join/1"));
}

// The expanded path may hold 500 characters; one more refuses the switch
// (and its argument is not taken as the URL).
void TestZemvoCommandLine::dataLocationOverFiveHundredCharactersIsRefused()
{
    // The five characters of the base and the 495 from the variable make exactly 500, the longest
    // path accepted. The suffix added afterwards does not count towards the limit.
    const QString base = QStringLiteral("/srv/");
    qputenv("ZEMVO_TEST_LONG", QByteArray(495, 'd'));
    const QString longest = base + QString(495, 'd');
    QTest::ignoreMessage(QtInfoMsg, qPrintable("DATA DIRECTORY: " + longest + "/Zemvo/Zemvo Enterprise"));
    Parsed p = parse({"-datalocation", "/srv/$ZEMVO_TEST_LONG"}, true, 2);
    QVERIFY(p.values.dataLocationGiven);
    QCOMPARE(p.result.dataLocationExpanded.size(), 500);

    QTest::ignoreMessage(QtCriticalMsg,
                         "Invalid syntax for -datalocation, expanded path longer than 500 characters, ignoring.");
    // The trailing slash brings the expanded path to 501 characters. The typed argument is far
    // shorter, so the limit must apply after expansion.
    p = parse({"-datalocation", "/srv/$ZEMVO_TEST_LONG/", "zemvoent://join/1"}, true, 2);
    QVERIFY(!p.values.dataLocationGiven);
    QVERIFY(p.values.dataLocation.isEmpty());
    QVERIFY(p.result.dataLocationExpanded.isEmpty());
    QCOMPARE(p.result.url, QStringLiteral("zemvoent://join/1"));
}

// A later plain argument replaces an earlier one.
void TestZemvoCommandLine::lastPlainArgumentIsTheUrl()
{
    QCOMPARE(parse({"first", "second"}, true, 2).result.url, QStringLiteral("second"));
}

void TestZemvoCommandLine::expandEnvironment_data()
{
    // Both variables are fixed here so that the rows do not depend on the environment the test is
    // started from.
    qputenv("ZEMVO_X", "/x");
    qunsetenv("ZEMVO_UNSET");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("percent") << "%ZEMVO_X%/a" << "/x/a";
    QTest::newRow("dollar") << "$ZEMVO_X/a" << "/x/a";
    // Braces end the name, so a letter can follow directly: /x and b give /xb.
    QTest::newRow("braces") << "${ZEMVO_X}b" << "/xb";
    QTest::newRow("unset stays") << "%ZEMVO_UNSET%/$ZEMVO_UNSET" << "%ZEMVO_UNSET%/$ZEMVO_UNSET";
    QTest::newRow("plain") << "/srv/data" << "/srv/data";
}

void TestZemvoCommandLine::expandEnvironment()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The leading colons reach the free function, which this test method of the same name would
    // otherwise hide.
    QCOMPARE(::expandEnvironment(text), expected);
}

QTEST_GUILESS_MAIN(TestZemvoCommandLine)
#include "tst_ZemvoCommandLine.moc"
