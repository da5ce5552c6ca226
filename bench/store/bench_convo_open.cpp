// Opening a conversation: loading its row, showing its first page of
// messages and knowing its unread count, for a conversation of 100,000
// stored messages against one of 100 on the same keyed store. Runs are
// interleaved; the medians and their ratio are printed.
#include "BenchTiming.h"
#include "ConvoTestSupport.h"

#include "ZemvoConvo.h"
#include "ZemvoMessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ZemvoCore;

namespace {

// The two sizes differ by a factor of 1,000, while both conversations get the same 12 unread
// messages, so the ratio shows what the stored history adds to an opening.
constexpr int bigCount = 100000;
constexpr int smallCount = 100;
constexpr int unreadCount = 12;
constexpr int rounds = 41;

// Stores count messages one second apart, the last 12 of them unread, then moves the row's
// lastReadTimestamp to the newest read message. Needs count above unreadCount, as the last read
// index is count - unreadCount - 1.
bool fill(ZemvoConvo *convo, int count)
{
    QList<ConvoTest::Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        ConvoTest::Row r;
        r.msgID = convo->vGroupID + QString::number(i);
        r.convo = convo->id();
        r.vGroupID = convo->vGroupID;
        r.seconds = 1700000000 + i;
        r.usec = i % 1000;
        // With 100 messages, indexes 0 to 87 are read and 88 to 99 are unread.
        r.isRead = i < count - unreadCount;
        rows << r;
    }
    // Seconds and microseconds of the last read row joined into one microsecond value. For 100
    // messages that row is index 87, giving 1700000087000087. The LL suffix keeps the product in
    // 64 bits.
    const qint64 lastRead = (1700000000LL + count - unreadCount - 1) * 1000000 + (count - unreadCount - 1) % 1000;
    // The update changes the stored row, not the object passed in; openOnce sees the value because
    // it builds a new object from the row id.
    return ConvoTest::storeRows(rows)
           && ConvoTest::exec(QStringLiteral("UPDATE Zemvo_Convo SET lastReadTimestamp = ? WHERE _id = ?"),
                              {lastRead, convo->id()});
}

// One opening; returns the microseconds it took.
qint64 openOnce(int rowId, int &shown, int &unread)
{
    // The clock covers construction, activation and the unread query, and stops before the
    // counting and deleting below.
    QElapsedTimer timer;
    timer.start();
    auto *convo = new ZemvoConvo(rowId);
    convo->prepareActivation(false);
    // Uses the timestamp held by the object just built, so it has to follow the constructor.
    unread = ZemvoDBAdapter::queryUnreadCount(uint(convo->id()), convo->lastReadTimestamp);
    const qint64 elapsed = timer.nsecsElapsed() / 1000;
    shown = convo->messages.count();
    // Messages are taken out of the collection and deleted one by one while the conversation that
    // holds it still exists.
    for (const QString &key : convo->messages.getKeys())
        delete convo->messages.removeItem(key);
    delete convo;
    return elapsed;
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The store's own lines would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("zemvo.store.debug=false\nzemvo.store.info=false"));
    QTemporaryDir dir;
    StoreTest::useDataDirectory(dir.path());
    EnvironmentMgr environment(ZemvoEditionEnterprise, true);
    ConvoTest::installHooks(&environment);
    if (!RowTest::createStore(RowTest::generateAccount(QStringLiteral("ann"))) || !RowTest::signIn()) {
        std::fprintf(stderr, "bench_convo_open: cannot create the store\n");
        return 1;
    }
    ZemvoUser *bob = ConvoTest::user(QStringLiteral("bob"));
    ZemvoUser *cat = ConvoTest::user(QStringLiteral("cat"));
    auto *big = new ZemvoConvo(QStringLiteral("bench-big"), QString(), {bob}, 3600, ZemvoConvo::OneToOne, true, 0, false);
    auto *small = new ZemvoConvo(QStringLiteral("bench-small"), QString(), {cat}, 3600, ZemvoConvo::OneToOne, true, 0,
                                 false);
    if (!fill(big, bigCount) || !fill(small, smallCount)) {
        std::fprintf(stderr, "bench_convo_open: cannot store the messages\n");
        return 1;
    }
    std::vector<qint64> bigTimes, smallTimes;
    int shown = 0, unread = 0;
    for (int round = 0; round < rounds; ++round) {
        bigTimes.push_back(openOnce(big->id(), shown, unread));
        // A time counts only if the opening gave a full page and the 12 unread messages that fill
        // left behind.
        if (shown != ZemvoConvo::pageSize || unread != unreadCount) {
            std::fprintf(stderr, "bench_convo_open: opened %d messages, %d unread\n", shown, unread);
            return 1;
        }
        smallTimes.push_back(openOnce(small->id(), shown, unread));
    }
    const qint64 figure = bench::median(bigTimes);
    const qint64 baseline = bench::median(smallTimes);
    // The aim is printed, not enforced: the exit code stays 0 whatever the ratio. A baseline of 0
    // us prints 0.00 instead of dividing by zero.
    std::printf("convo open, 100000 stored messages: %lld us; baseline 100 stored messages: %lld us; ratio %.2f "
                "(aim <= 1.5)\n",
                static_cast<long long>(figure), static_cast<long long>(baseline),
                baseline > 0 ? double(figure) / double(baseline) : 0.0);
    RowTest::signOut();
    ConvoTest::removeHooks();
    return 0;
}
