/*
 * Each test gets a fresh search model over the emoji data in the program's resources, with a model
 * tester attached, so a row change that breaks Qt's model rules fails the test that caused it. The
 * tests drive the model through filterQuerySet, whose flag hides skin tones, and read the result
 * back as short codes in row order. Order and content are compared with known codes, which ties
 * these tests to the shipped data file.
 */
#include "EmojiSearchModel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QtTest>

// The short-code search over the data the program ships, watched by Qt's
// model tester through every query change.
class tst_EmojiSearchModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void holdsTheShippedCodesAndTheAddedOnes();
    void answersTheShortcodeOfAnEmoji_data();
    void answersTheShortcodeOfAnEmoji();
    void ranksExactThenPrefixThenTheRest_data();
    void ranksExactThenPrefixThenTheRest();
    void hidesSkinTones();
    void sameQueryKeepsTheRows();

private:
    QStringList codes() const;

    EmojiSearchModel *m_model = nullptr;
    QAbstractItemModelTester *m_tester = nullptr;
};

void tst_EmojiSearchModel::init()
{
    m_model = new EmojiSearchModel;
    // The tester has to be attached before the first query to see its row changes. In this mode it
    // reports a broken rule as a failure of the running test.
    m_tester = new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void tst_EmojiSearchModel::cleanup()
{
    // The tester goes first, so it is not left watching a model that is being destroyed.
    delete m_tester;
    delete m_model;
}

QStringList tst_EmojiSearchModel::codes() const
{
    QStringList found;
    for (int row = 0; row < m_model->rowCount(); ++row)
        found << m_model->index(row, 0).data(EmojiSearchSourceModel::EmojiShortcodeRole).toString();
    return found;
}

void tst_EmojiSearchModel::holdsTheShippedCodesAndTheAddedOnes()
{
    QFile data(QStringLiteral(":/images/twemojis/emojidata.txt"));
    QVERIFY(data.open(QIODevice::ReadOnly));
    // Each CRLF counts as one entry, so a last line without one would not be counted. The model
    // must hold these entries and five more besides.
    const int lines = data.readAll().count("\r\n");
    QVERIFY(lines > 3000);
    QCOMPARE(m_model->rowCount(), lines + 5);
    QCOMPARE(m_model->roleNames().value(EmojiSearchSourceModel::EmojiUnicodeRole), QByteArray("esm_Unicode"));
    // The role's number is pinned as well as its name, so moving it within the enum fails here.
    QCOMPARE(int(EmojiSearchSourceModel::EmojiShortcodeRole), int(Qt::UserRole) + 400);
}

void tst_EmojiSearchModel::answersTheShortcodeOfAnEmoji_data()
{
    QTest::addColumn<QString>("unicode");
    QTest::addColumn<QString>("shortcode");
    QTest::newRow("thumbs up: the added +1") << "1f44d" << "+1";
    QTest::newRow("sunglasses: the added cool") << "1f60e" << "cool";
    QTest::newRow("grinning") << "1f600" << "grinning";
    // An emoji that is not in the data answers with an empty string.
    QTest::newRow("no such emoji") << "abcdef" << "";
}

void tst_EmojiSearchModel::answersTheShortcodeOfAnEmoji()
{
    QFETCH(QString, unicode);
    QTEST(m_model->shortcodeFromUnicode(unicode), "shortcode");
}

void tst_EmojiSearchModel::ranksExactThenPrefixThenTheRest_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("prefix: whole word first") << "gri" << "grimacing" << "grin" << "grinning";
    QTest::newRow("exact match first") << "grin" << "grin" << "grinning" << "smiley_cat";
    // The sort forms hold spaces, so no row matches exactly or as a prefix.
    QTest::newRow("underscore ranks all in the rest") << "face_with" << "face_with_head_bandage"
                                                      << "face_with_thermometer" << "smiling_face_with_three_hearts";
}

void tst_EmojiSearchModel::ranksExactThenPrefixThenTheRest()
{
    QFETCH(QString, query);
    QFETCH(QString, before);
    QFETCH(QString, after);
    m_model->filterQuerySet(query, true);
    const QStringList found = codes();
    QVERIFY2(!found.isEmpty(), qPrintable(query));
    for (const QString &code : found)
        QVERIFY2(code.contains(query), qPrintable(code));
    QTEST(found.first(), "first");
    // The later code may be absent from the result: "smiley_cat" does not contain "grin", so that
    // row only asks that "grinning" was found.
    if (found.contains(after))
        QVERIFY2(found.indexOf(before) < found.indexOf(after), qPrintable(found.join(',')));
    else
        QVERIFY(found.contains(before));
    // Matching is case-sensitive: "GRIN" finds nothing although "grin" has rows.
    m_model->filterQuerySet(query.toUpper(), true);
    QCOMPARE(m_model->rowCount(), 0);
}

void tst_EmojiSearchModel::hidesSkinTones()
{
    const int all = m_model->rowCount();
    // The detour through "x" makes the empty query a change of text. Repeating a text with only
    // the flag changed keeps the rows, as sameQueryKeepsTheRows shows, and the tones could then
    // stay in.
    m_model->filterQuerySet(QStringLiteral("x"), true);
    m_model->filterQuerySet(QString(), true);
    const QStringList shown = codes();
    QVERIFY(shown.size() < all);
    for (const QString &code : shown)
        QVERIFY(!code.contains(QLatin1String("skin_tone")));
}

void tst_EmojiSearchModel::sameQueryKeepsTheRows()
{
    m_model->filterQuerySet(QStringLiteral("thumbs"), false);
    const int withTones = m_model->rowCount();
    m_model->filterQuerySet(QStringLiteral("thumbs"), true);
    QCOMPARE(m_model->rowCount(), withTones);
    // One more character makes it a new query, so the flag set before now takes effect and the
    // count drops.
    m_model->filterQuerySet(QStringLiteral("thumbs_"), true);
    QVERIFY(m_model->rowCount() < withTones);
}

QTEST_MAIN(tst_EmojiSearchModel)
#include "tst_EmojiSearchModel.moc"
