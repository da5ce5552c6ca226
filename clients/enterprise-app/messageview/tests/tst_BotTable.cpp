// A bot's table of choices as its widget pages it: the header row on every
// page, eight data rows a page, paging that stops at both ends, rows that
// carry nothing left out, and the columns any row fills.
#include "BotListModel.h"
#include "TableWidgetModel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// A table of `count` rows named "row 1" ... with a response each.
void fill(BotListModel &list, int count)
{
    list.setHeader(QStringLiteral("Flight"), QStringLiteral("Time"), QStringLiteral("Book"), QString());
    for (int i = 1; i <= count; ++i)
        list.addRow(QStringLiteral("row %1").arg(i), QStringLiteral("10:%1").arg(i), QStringLiteral("Select"),
                    QStringLiteral("/book %1").arg(i));
}

QStringList shownFirstColumn(const TableWidgetModel &table)
{
    QStringList shown;
    for (int r = 0; r < table.rowCount(); ++r)
        shown << table.index(r, 0).data(BotListModel::TableDataRole).toString();
    return shown;
}

} // namespace

class tst_BotTable : public QObject
{
    Q_OBJECT

private slots:
    void pages_data();
    void pages();
    void rowsThatCarryNothing();
};

void tst_BotTable::pages_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("lastPage");
    QTest::newRow("empty") << 0 << 0 << QStringList{"Flight"};
    QTest::newRow("eight") << 8 << 1
                           << QStringList{"Flight", "row 1", "row 2", "row 3", "row 4", "row 5", "row 6", "row 7",
                                          "row 8"};
    QTest::newRow("nine") << 9 << 2 << QStringList{"Flight", "row 9"};
    QTest::newRow("seventeen") << 17 << 3 << QStringList{"Flight", "row 17"};
}

// Forward to the last page and past it, then back to the first and past
// it: each end holds.
void tst_BotTable::pages()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(QStringList, lastPage);
    BotListModel list;
    fill(list, rows);
    TableWidgetModel table(&list);
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(table.noPages(), pages);
    QCOMPARE(table.pageNo(), 1);
    QCOMPARE(table.index(0, 0).data(BotListModel::HeaderRole).toBool(), true);
    QSignalSpy changed(&table, &TableWidgetModel::item_changed);
    for (int i = 0; i < pages + 1; ++i)
        table.nextPage();
    QCOMPARE(table.pageNo(), std::max(1, pages));
    QCOMPARE(shownFirstColumn(table), lastPage);
    for (int i = 0; i < pages + 1; ++i)
        table.prevPage();
    QCOMPARE(table.pageNo(), 1);
    QCOMPARE(shownFirstColumn(table).mid(0, 2),
             rows ? QStringList({"Flight", "row 1"}) : QStringList{"Flight"});
    QVERIFY(!changed.isEmpty() || pages == 0);
}

void tst_BotTable::rowsThatCarryNothing()
{
    BotListModel list;
    list.setHeader(QStringLiteral("Item"), QString(), QString(), QString());
    QCOMPARE(list.index(0, 0).data(BotListModel::DataColumnsRole).toInt(), 0);
    list.addRow(QString(), QString(), QStringLiteral("Select"), QString());
    QCOMPARE(list.rowCount(), 1); // nothing to show or send: no row
    list.addRow(QString(), QString(), QStringLiteral("Select"), QStringLiteral("/help"));
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.index(1, 0).data(BotListModel::TableDataRole).toString(), QStringLiteral(" "));
    QCOMPARE(list.index(1, 0).data(BotListModel::ResponseRole).toString(), QStringLiteral("/help"));
    QCOMPARE(list.index(1, 0).data(BotListModel::DataColumnsRole).toInt(), 4);
    list.addRow(QString(), QStringLiteral("later"), QStringLiteral("Select"), QString());
    list.addRow(QStringLiteral("first"), QString(), QStringLiteral("Select"), QString());
    // Every row ever added counts, on every page and row.
    QCOMPARE(list.index(0, 0).data(BotListModel::DataColumnsRole).toInt(), 7);
    QCOMPARE(list.index(3, 0).data(BotListModel::TableDataRole).toString(), QStringLiteral("first"));
    QCOMPARE(list.index(2, 1).data(BotListModel::TableDataRole).toString(), QStringLiteral("later"));
}

QTEST_GUILESS_MAIN(tst_BotTable)
#include "tst_BotTable.moc"
