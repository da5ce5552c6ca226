// The quick-response list: replacing, numbering for the digit keys, and
// the signals QML counts on.
#include "QuickResponseHelper.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// texts(3) gives reply0, reply1 and reply2: the number is the row index, so a test can work out
// the text expected in any row.
QStringList texts(int n, const QString &prefix = QStringLiteral("reply"))
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << prefix + QString::number(i);
    return list;
}

// Reads the row as the view would, through the role that carries a DString, and flattens it to
// plain text for comparing.
QString shown(const QuickResponseHelper &model, int row)
{
    const DString display =
        model.data(model.index(row), QuickResponseHelper::DisplayMessageRole).value<DString>();
    return DString::toString(display, 1);
}

} // namespace

class tst_QuickResponseHelper : public QObject
{
    Q_OBJECT
private slots:
    void replacing_data();
    void replacing();
    void numberedUpToTen_data();
    void numberedUpToTen();
    void readsOutOfRange();
};

void tst_QuickResponseHelper::replacing_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("countSignals");
    QTest::addColumn<int>("rows");

    // An equal list must leave the model untouched: no signal at all, not a removal followed by an
    // insertion.
    QTest::newRow("same list again") << texts(3) << texts(3) << 0 << 3;
    QTest::newRow("empty on empty") << QStringList() << QStringList() << 0 << 0;
    // Emptying through setQuickResponses counts two signals, like a replacement, while a first
    // fill counts one.
    QTest::newRow("emptied") << texts(3) << QStringList() << 2 << 0;
    QTest::newRow("three by two others") << texts(3) << texts(2, "other") << 2 << 2;
    QTest::newRow("first fill") << QStringList() << texts(2) << 1 << 2;
}

void tst_QuickResponseHelper::replacing()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, countSignals);
    QFETCH(int, rows);

    QuickResponseHelper model;
    // Attached before the first fill, so it checks the model's row signals and indexes through
    // both changes and reports a breach as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setQuickResponses(before);
    // Created after the first fill, so only the signals of the second call are counted.
    QSignalSpy counted(&model, &QuickResponseHelper::countChanged);
    model.setQuickResponses(after);
    QCOMPARE(counted.count(), countSignals);
    QCOMPARE(model.count(), rows);
    for (int i = 0; i < rows; ++i)
        QCOMPARE(model.getQR(i), after.at(i));
}

void tst_QuickResponseHelper::numberedUpToTen_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("numbered");
    // Ten rows are the last size that gets numbers; with eleven, no row checked below has one.
    QTest::newRow("ten") << 10 << true;
    QTest::newRow("eleven") << 11 << false;
}

void tst_QuickResponseHelper::numberedUpToTen()
{
    QFETCH(int, n);
    QFETCH(bool, numbered);
    QuickResponseHelper model;
    model.setQuickResponses(texts(n));
    // The number shown is the row plus one: row 2 holds reply2 and reads "3. reply2".
    QCOMPARE(shown(model, 2), numbered ? QStringLiteral("3. reply2") : QStringLiteral("reply2"));
    QCOMPARE(shown(model, 9), numbered ? QStringLiteral("10. reply9") : QStringLiteral("reply9"));
    // The plain text stays without a number in both cases.
    QCOMPARE(model.data(model.index(2), QuickResponseHelper::MessageRole).toString(), QStringLiteral("reply2"));
    QCOMPARE(model.roleNames().value(QuickResponseHelper::DisplayMessageRole), QByteArray("qrh_displayMessage"));
}

void tst_QuickResponseHelper::readsOutOfRange()
{
    QuickResponseHelper model;
    model.setQuickResponses(texts(2));
    QVERIFY(model.getQR(-1).isEmpty());
    QVERIFY(model.getQR(2).isEmpty());
    // A valid row asked for a role the model does not serve gives an invalid QVariant.
    QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    // Two rows are cleared with one signal; clearing the empty model again adds none.
    QSignalSpy counted(&model, &QuickResponseHelper::countChanged);
    model.clear();
    model.clear();
    QCOMPARE(counted.count(), 1);
}

QTEST_MAIN(tst_QuickResponseHelper)
#include "tst_quickresponsehelper.moc"
