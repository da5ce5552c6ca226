// The hand-off of result rows between the search worker and the GUI
// thread: an action's first and last rows are asked for at once, the rows
// between wait for a full batch or the time gate, a waiting delivery takes
// every row pushed before it runs, and across two threads every row
// arrives once and in order.
#include "SearchRowHandoff.h"

#include <QtTest>

#include <QThread>

namespace {

SearchResultRow rowOf(int currentRow, int maxRows)
{
    SearchResultRow row;
    row.item.msgID = QString::number(currentRow);
    row.currentRow = currentRow;
    row.maxRows = maxRows;
    return row;
}

} // namespace

class tst_SearchRowHandoff : public QObject
{
    Q_OBJECT

private slots:
    void deliveriesAreAskedForAtTheEdgesAndPerBatch_data();
    void deliveriesAreAskedForAtTheEdgesAndPerBatch();
    void everyRowArrivesOnceInOrderAcrossThreads();
};

// Each step: "p<row>/<max>@<ms>" pushes a row and gives whether it asked
// for a delivery (1) or not (0); "t<n>" takes the rows and expects n.
void tst_SearchRowHandoff::deliveriesAreAskedForAtTheEdgesAndPerBatch_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("first row at once, the next waits")
        << QStringList{"p1/0@0=1", "t1", "p2/0@1=0", "p3/0@2=0"};
    QTest::newRow("last row at once, taking what waited")
        << QStringList{"p1/0@0=1", "t1", "p2/0@1=0", "p3/3@2=1", "t2"};
    QTest::newRow("rows pushed while a delivery waits go with it")
        << QStringList{"p1/0@0=1", "p2/0@1=0", "p3/3@2=0", "t3"};
    QTest::newRow("the time gate sends what waited")
        << QStringList{"p1/0@0=1", "t1", "p2/0@5=0", "p3/0@16=1", "t2"};
    QTest::newRow("a stopped action's one row")
        << QStringList{"p1/1@0=1", "t1"};
    QTest::newRow("the next action's first row at once")
        << QStringList{"p1/2@0=1", "t1", "p2/2@1=1", "t1", "p1/0@2=1", "t1"};
    QStringList full{"p1/0@0=1", "t1"};
    for (int row = 2; row < SearchRowHandoff::batchRows + 1; ++row)
        full << QStringLiteral("p%1/0@1=0").arg(row);
    full << QStringLiteral("p%1/0@1=1").arg(SearchRowHandoff::batchRows + 1)
         << QStringLiteral("t%1").arg(SearchRowHandoff::batchRows);
    QTest::newRow("a full batch") << full;
}

void tst_SearchRowHandoff::deliveriesAreAskedForAtTheEdgesAndPerBatch()
{
    QFETCH(QStringList, steps);
    SearchRowHandoff handoff;
    for (const QString &step : qAsConst(steps)) {
        if (step.startsWith(QLatin1Char('t'))) {
            const SearchResultRows rows = handoff.takeAll();
            QCOMPARE(rows.size(), step.mid(1).toInt());
            continue;
        }
        const QStringList parts = step.mid(1).split(QRegularExpression(QStringLiteral("[/@=]")));
        QCOMPARE(handoff.push(rowOf(parts.at(0).toInt(), parts.at(1).toInt()), parts.at(2).toLongLong()),
                 parts.at(3) == QLatin1String("1"));
    }
}

// A producer thread pushes and, when asked, wakes the consumer with a
// queued call, as the worker does; the consumer takes on each wake.
void tst_SearchRowHandoff::everyRowArrivesOnceInOrderAcrossThreads()
{
    constexpr int total = 20000;
    SearchRowHandoff handoff;
    QObject consumer;
    QList<int> arrived;
    int deliveries = 0;
    QThread *producer = QThread::create([&] {
        QElapsedTimer clock;
        clock.start();
        for (int row = 1; row <= total; ++row) {
            if (handoff.push(rowOf(row, row == total ? total : 0), clock.elapsed()))
                QMetaObject::invokeMethod(
                    &consumer,
                    [&] {
                        ++deliveries;
                        for (const SearchResultRow &r : handoff.takeAll())
                            arrived << r.currentRow;
                    },
                    Qt::QueuedConnection);
        }
    });
    producer->start();
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), total, 60000);
    QVERIFY(producer->wait(60000));
    delete producer;
    for (int i = 0; i < total; ++i)
        QCOMPARE(arrived.at(i), i + 1);
    // Batched: far fewer wakes than rows.
    QVERIFY2(deliveries <= total / 8, qPrintable(QString::number(deliveries)));
}

QTEST_GUILESS_MAIN(tst_SearchRowHandoff)
#include "tst_SearchRowHandoff.moc"
