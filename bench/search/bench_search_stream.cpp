// Message search over a signed-in store of 10,000 messages in 50
// conversations: the time from queuing a search to its first row on the
// GUI thread and to its last (from the service, and in the list model
// after "show all" of its messages), against the same statement prepared,
// run and read to its end bare on the same SQLCipher file (the store's
// connection on this thread). Rounds are interleaved; medians and ratios
// are printed.
#include "BenchTiming.h"
#include "SearchModel.h"
#include "SearchStoreFixture.h"
#include "ZemvoSearchService.h"
#include "ZemvoSearchThread.h"

#include "EnvironmentMgr.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QSqlRecord>

#include <cstdio>
#include <vector>

namespace {

constexpr int rounds = 21;

struct Times
{
    qint64 first = -1, last = -1;
    int rows = 0;
};

// Microseconds to the first row and to the end of the batch.
Times streamed(ZemvoSearchService &service, const SearchAction &action)
{
    Times t;
    QEventLoop loop;
    QElapsedTimer timer;
    const auto row = QObject::connect(&service, &ZemvoSearchService::signalSearchResult, &loop, [&] {
        if (t.first < 0)
            t.first = timer.nsecsElapsed() / 1000;
        ++t.rows;
    });
    const auto done = QObject::connect(&service, &ZemvoSearchService::signalSearchComplete, &loop, [&] {
        t.last = timer.nsecsElapsed() / 1000;
        loop.quit();
    });
    timer.start();
    service.queueActions({action});
    loop.exec();
    QObject::disconnect(row);
    QObject::disconnect(done);
    return t;
}

// Microseconds from "show all" of the messages of the model's first page to
// the first and the last row of the rest in the model, and to the end of
// the search; the section goes back to its first page afterwards.
Times shownAll(SearchModel &model)
{
    Times t;
    QEventLoop loop;
    QElapsedTimer timer;
    const auto rows = QObject::connect(&model, &QAbstractItemModel::rowsInserted, &loop, [&] {
        t.last = timer.nsecsElapsed() / 1000;
        if (t.first < 0)
            t.first = t.last;
        ++t.rows;
    });
    const auto done = QObject::connect(&model, &SearchModel::searchingChanged, &loop, [&] {
        if (!model.searching())
            loop.quit();
    });
    timer.start();
    model.fetchMoreResults(SearchModel::Messages);
    loop.exec();
    QObject::disconnect(rows);
    QObject::disconnect(done);
    model.compactResults(SearchModel::Messages);
    return t;
}

// The model's first page of a search, waited for.
void firstPage(SearchModel &model, const QString &text)
{
    QEventLoop loop;
    QObject::connect(&model, &SearchModel::searchingChanged, &loop, [&] {
        if (!model.searching())
            loop.quit();
    });
    model.initialSearchKeywords(text);
    loop.exec();
}

// The same statement, bare: prepared, bound, run and every column of every
// row read; microseconds.
Times bare(const SearchAction &action, const QString &selfHash)
{
    Times t;
    QVariantList binds;
    const QString sql = ZemvoSearchThread::buildSearchQuery(action.kind, action.text, action.limit, action.offset,
                                                            selfHash, &binds);
    QElapsedTimer timer;
    timer.start();
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &b : binds)
        query.addBindValue(b);
    if (!query.exec())
        return t;
    const int columns = query.record().count();
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            query.value(c);
        if (t.first < 0)
            t.first = timer.nsecsElapsed() / 1000;
        ++t.rows;
    }
    t.last = timer.nsecsElapsed() / 1000;
    return t;
}

// Interleaved rounds of one streamed way of running `action` against the
// bare statement; prints the medians and ratios; false when the row counts
// differ.
template <typename Run>
bool compare(const char *name, Run streamedRun, const SearchAction &action, const QString &selfHash)
{
    std::vector<qint64> first, last, bareLast;
    int rows = 0, bareRows = 0;
    streamedRun();
    bare(action, selfHash);
    for (int i = 0; i < rounds; ++i) {
        const Times s = streamedRun();
        const Times b = bare(action, selfHash);
        first.push_back(s.first);
        last.push_back(s.last);
        bareLast.push_back(b.last);
        rows = s.rows;
        bareRows = b.rows;
    }
    const double base = double(bench::median(bareLast));
    std::printf("%s (%d rows): first row %lld us, last %lld us; bare statement %.0f us; ratios %.2f "
                "(aim <= 0.2) and %.2f (aim <= 1.5)\n",
                name, rows, static_cast<long long>(bench::median(first)), static_cast<long long>(bench::median(last)),
                base, double(bench::median(first)) / base, double(bench::median(last)) / base);
    if (rows == bareRows)
        return true;
    std::fprintf(stderr, "bench_search_stream: %d rows streamed, %d bare\n", rows, bareRows);
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zemvo.store.debug=false\nzemvo.store.info=false"));
    QTemporaryDir dir;
    EnvironmentMgr environment(ZemvoEditionEnterprise, true);
    SearchFixture::Store store;
    if (!store.open(dir.path(), &environment)) {
        std::fprintf(stderr, "bench_search_stream: cannot create the store\n");
        return 1;
    }
    int status = 0;
    {
        ZemvoSearchService service;
        const struct {
            const char *name;
            SearchAction action;
        } cases[] = {
            {"search \"budget\", every match", {true, QStringLiteral("budget"), SearchKind::TextMessages, -1, 0}},
            {"search \"meeting\" in file names, every match",
             {true, QStringLiteral("meeting"), SearchKind::FileNames, -1, 0}},
        };
        for (const auto &c : cases) {
            if (!compare(c.name, [&] { return streamed(service, c.action); }, c.action, store.selfHash))
                status = 1;
        }
    }
    {
        // "Show all" fetches the section's rows from the sixth on.
        const SearchAction rest{true, QStringLiteral("budget"), SearchKind::TextMessages, -1, 5};
        SearchModel model(nullptr, nullptr);
        firstPage(model, rest.text);
        if (!compare("search \"budget\" in the list model, show all messages", [&] { return shownAll(model); }, rest,
                     store.selfHash))
            status = 1;
    }
    store.close();
    return status;
}
