// The conversation list and its sorted view stay consistent for their
// views while a worker thread takes conversations out of the list, puts
// them back and reports them changed, and the GUI thread meanwhile moves
// conversations, collapses and expands every section and switches the
// search on and off. QAbstractItemModelTester aborts on the first
// notification that disagrees with the rows.
//
// GoogleTest, not QtTest: QtTest's watchdog thread waits in uninstrumented
// Qt code, which ThreadSanitizer reports as a race.
#include "ConvoListTestSupport.h"

#include "ConvoModel.h"
#include "SortedFilteredConvoModel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ZemvoCore;

namespace {

using Visibility = ConvoModel::ConvoSectionVisibility;

// One step of the GUI thread's side, chosen by the step number.
void guiStep(int step, ConvoModel &model, SortedFilteredConvoModel &view, const QList<ZemvoConvo *> &convos)
{
    ZemvoConvo *convo = convos.at(step % convos.size());
    const Visibility cycle[] = {ConvoModel::None, ConvoModel::All, ConvoModel::Some, ConvoModel::None,
                                ConvoModel::Some, ConvoModel::All};
    switch (step % 7) {
    case 0:
        model.setRoomSectionVisibility(cycle[(step / 7) % 6]);
        break;
    case 1:
        model.setDmSectionVisibility(step % 2 ? ConvoModel::None : ConvoModel::All);
        break;
    case 2:
        model.setPinnedSectionVisibility(step % 3 ? ConvoModel::All : ConvoModel::None);
        model.setDmBotSectionVisibility(step % 2 ? ConvoModel::All : ConvoModel::None);
        break;
    case 3:
        view.filterQuerySet(step % 2 ? QStringLiteral("r") : QString());
        break;
    case 4: // newer, and unread now and then: it changes section
        ConvoListTest::setSortTime(convo, 1700000000 + step);
        convo->unreadMessages = step % 3 == 0 ? 1 : 0;
        model.slotConvoChanged(convo);
        break;
    case 5:
        model.ensureVisibilityOfConvo(convo->vGroupID);
        break;
    default:
        view.filterQuerySet(QString());
        break;
    }
}

} // namespace

TEST(ConvoModelThreads, ViewsStayConsistentWhileAWorkerChangesTheList)
{
    int argc = 1;
    char name[] = "test_ConvoModelThreads";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ConvoListTest::Store store;
    ASSERT_TRUE(store.open(QStringLiteral("ann")));
    ZemvoUser *bot = ConvoTest::user(QStringLiteral("bob"));
    ZemvoUser *carl = ConvoTest::user(QStringLiteral("carl"));
    ASSERT_TRUE(bot && carl);
    bot->isBot = true;

    QList<ZemvoConvo *> convos;
    for (int i = 0; i < 8; ++i)
        convos << ConvoListTest::room(QStringLiteral("room-%1").arg(i), QStringLiteral("Room %1").arg(i), {carl});
    convos << ConvoListTest::group(QStringLiteral("group"), {carl, bot});
    for (int i = 0; i < 3; ++i) {
        ZemvoUser *peer = ConvoTest::user(QStringLiteral("peer%1").arg(i));
        ASSERT_TRUE(peer);
        convos << ConvoListTest::oneToOne(QStringLiteral("dm-%1").arg(i), peer);
    }
    convos << ConvoListTest::oneToOne(QStringLiteral("dm-bot"), bot);
    convos.first()->setPinned(true);
    for (int i = 0; i < convos.size(); ++i)
        ConvoListTest::setSortTime(convos.at(i), 1600000000 + i);

    ConvoListTest::Activator activator;
    {
        ConvoModel model(nullptr, 0, &activator, ConvoModel::UnreadModelType, store.settings.get());
        SortedFilteredConvoModel view;
        view.setSourceConvoModel(&model);
        view.setDynamicSortFilter(true);
        view.sort(0);
        QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester viewTester(&view, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.attachConvoList(&ZemvoConvoList::instance());
        activator.setCurrent(model.findByVGroupId(QStringLiteral("room-6")));

        // The worker only touches the list (under its lock); conversation
        // fields are written on the GUI thread alone.
        QList<QString> keys;
        for (ZemvoConvo *convo : qAsConst(convos))
            keys << convo->vGroupID;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            ZemvoConvoList &list = ZemvoConvoList::instance();
            for (int i = 0; i < 150; ++i) {
                const int k = (i * 5) % convos.size();
                if (i % 3 == 0) {
                    list.removeItem(keys.at(k));
                    list.insertItem(keys.at(k), convos.at(k));
                } else {
                    list.notifyChangedItem(convos.at(k), true);
                }
                if (i % 20 == 0)
                    std::this_thread::yield();
            }
            done = true;
        });
        for (int step = 0; !done || step < 120; ++step) {
            QCoreApplication::processEvents();
            guiStep(step, model, view, convos);
        }
        worker.join();
        QCoreApplication::processEvents();

        view.filterQuerySet(QString());
        model.setRoomSectionVisibility(ConvoModel::All);
        model.setDmSectionVisibility(ConvoModel::All);
        model.setPinnedSectionVisibility(ConvoModel::All);
        model.setDmBotSectionVisibility(ConvoModel::All);
        int conversations = 0;
        for (const QPointer<ConvoItem> &item : model.allItems())
            conversations += item && item->getConvo() ? 1 : 0;
        EXPECT_EQ(conversations, convos.size());
        EXPECT_EQ(view.rowCount(), convos.size()); // every conversation, no section row
        EXPECT_EQ(model.rowCount(), model.count());
        model.detachConvoList();
    }
    ConvoModel::deleteAllConvoItems();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    store.close();
}
