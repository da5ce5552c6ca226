// Resident memory of a signed-in session's conversations: the stored
// messages read back at sign-in as the program reads them (users, the
// conversations with their unread messages, the conversation list models),
// measured as the growth of the resident set from signed out to ready,
// for 100,000 messages over 50 conversations against 1,000 over the same
// 50, in the same process, interleaved, medians. Freed heap is handed back before each reading,
// so what remains is what the session holds.
#include "BenchTiming.h"
#include "ConvoListTestSupport.h"
#include "ModelTestSupport.h"

#include "ActiveConvoController.h"
#include "ConvoModelMgr.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ZemvoCore;

namespace {

constexpr int conversations = 50;
constexpr int unreadEach = 10;
constexpr qint64 base = 1700000000;

// Kilobytes of the resident set, once freed heap is returned.
qint64 residentKiB()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool fill(int perConversation)
{
    ZemvoUser *bob = ConvoTest::user(QStringLiteral("bob"));
    if (!bob)
        return false;
    for (int c = 0; c < conversations; ++c) {
        ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("mem-%1").arg(c), bob);
        QList<ConvoTest::Row> rows;
        rows.reserve(perConversation);
        for (int i = 0; i < perConversation; ++i) {
            ConvoTest::Row r =
                ConvoTest::row(convo->vGroupID + QString::number(i), convo->id(), convo->vGroupID, base + i);
            r.isRead = i < perConversation - unreadEach;
            r.senderUserID = bob->userIDHash;
            r.bodyData = ModelTest::textBody(
                QStringLiteral("Message %1 of the conversation, a line of ordinary length.").arg(i));
            rows << r;
        }
        if (!ConvoTest::storeRows(rows))
            return false;
    }
    return true;
}

// Kilobytes the session holds once ready, or -1.
qint64 sessionKiB(int perConversation)
{
    ConvoListTest::Store store;
    if (!store.open(QStringLiteral("ann")) || !fill(perConversation))
        return -1;
    RowTest::signOut();
    const qint64 before = residentKiB();
    if (!RowTest::signIn())
        return -1;
    loadAllUsers(false);
    ZemvoConvo::loadAllConvos(true, false);
    qint64 after = -1;
    {
        QQmlEngine engine;
        ActiveConvoController controller;
        ConvoModelMgr manager(store.settings.get());
        manager.setRootContext(engine.rootContext());
        manager.setupModels(&controller);
        manager.attachConvos(&ZemvoConvoList::instance());
        controller.setConvoModelMgr(&manager);
        QCoreApplication::processEvents();
        after = residentKiB();
    }
    store.close();
    return before < 0 || after < 0 ? -1 : after - before;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zemvo.*.debug=false\nzemvo.*.info=false"));
    // The first session of the process also sets up what every later one
    // shares: it is not counted.
    sessionKiB(20);
    std::vector<qint64> smalls, bigs;
    for (int round = 0; round < 3; ++round) {
        smalls.push_back(sessionKiB(20));
        bigs.push_back(sessionKiB(2000));
    }
    const qint64 small = bench::median(smalls);
    const qint64 big = bench::median(bigs);
    if (*std::min_element(smalls.begin(), smalls.end()) < 0 || *std::min_element(bigs.begin(), bigs.end()) < 0) {
        std::fprintf(stderr, "bench_window_memory: cannot make or read the store\n");
        return 1;
    }
    const double perMessage = double(big - small) * 1024.0 / double(conversations * (2000 - 20));
    std::printf("window: resident memory signed in, 100000 messages over 50 conversations: %.1f MiB; baseline "
                "1000 messages: %.1f MiB; ratio %.2f; %.0f bytes per stored message\n",
                big / 1024.0, small / 1024.0, small > 0 ? double(big) / double(small) : 0.0, perMessage);
    return 0;
}
