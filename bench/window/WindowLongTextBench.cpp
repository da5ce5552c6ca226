// The window's longest stall while a very long text arrives in the open
// conversation and shows, against a short text, in the same engine and the
// same run, interleaved, medians compared. The program's own message list
// QML over its models and a real keyed store; the texts arrive as received
// messages join the conversation's list. Two long texts: 2 MiB of words,
// and 2 MiB of line breaks. Then one "show more" step on the long text.
//
// The stall is the longest gap between the beats of a 5 ms timer on the GUI
// thread, from the arrival until the row has shown and 300 ms have passed:
// a frame that takes long shows as a long gap, and so does any work the
// arrival does on the GUI thread. The aim is a stall under 100 ms.
// The scene graph renders in software on the offscreen platform unless a
// display is named, so the figures do not depend on a GPU.
#include "BenchTiming.h"
#include "MessageListScene.h"
#include "ConvoListTestSupport.h"
#include "ModelTestSupport.h"

#include "ActiveConvoController.h"
#include "ConvoModelMgr.h"
#include "MessageModel.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoQmlTypes.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace ZemvoCore;

namespace {

constexpr int rounds = 5;
constexpr int expandedSteps = 20;
constexpr int longSize = 2 * 1024 * 1024;
constexpr qint64 base = 1700000000;
constexpr qint64 aimMs = 100;

const char *const sceneQml = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml/Messages" as Messages
Window {
    width: 900; height: 720; visible: true
    QtObject { id: contract; signal hyperlinkClicked(string link) }
    Messages.MessageList {
        objectName: "messages"
        contract: contract
        anchors.fill: parent
    }
}
)";

QString wordsText()
{
    const QString words = QStringLiteral("Lorem ipsum dolor sit amet, consectetur *adipiscing* elit. ");
    QString text = words.repeated(longSize / words.size() + 1);
    text.truncate(longSize);
    return text;
}

// The longest gap between beats of a 5 ms timer while `until` is false,
// and for 300 ms after it became true.
qint64 longestStallMs(const std::function<void()> &start, const std::function<bool()> &until, bool &ok)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0, doneAt = -1;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    beat.start();
    QCoreApplication::processEvents();
    last = clock.elapsed();
    start();
    while (clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (doneAt < 0 && until())
            doneAt = clock.elapsed();
        if (doneAt >= 0 && clock.elapsed() - doneAt > 300)
            break;
    }
    ok = doneAt >= 0;
    return qMax(longest, clock.elapsed() - last);
}

// The items named `name` in the visual tree under `item`.
int countItems(QQuickItem *item, const QString &name)
{
    int count = item->objectName() == name ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += countItems(child, name);
    return count;
}

void printLine(const char *what, const std::vector<qint64> &figure, const std::vector<qint64> &baseline)
{
    const qint64 f = bench::median(figure);
    const qint64 b = bench::median(baseline);
    std::printf("%s: longest stall %lld ms; baseline short text: %lld ms; ratio %.2f (aim < %lld ms: %s)\n", what,
                static_cast<long long>(f), static_cast<long long>(b), b > 0 ? double(f) / double(b) : 0.0,
                static_cast<long long>(aimMs), f < aimMs ? "yes" : "NO");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(app);
    QLoggingCategory::setFilterRules(QStringLiteral("zemvo.*.debug=false\nzemvo.*.info=false"));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    ConvoListTest::Store store;
    if (!store.open(QStringLiteral("ann"))) {
        std::fprintf(stderr, "bench_window_long_text: cannot create the store\n");
        return 1;
    }
    ZemvoUser *bob = ConvoTest::user(QStringLiteral("bob"));
    ZemvoConvo *made = ConvoListTest::oneToOne(QStringLiteral("bench-long"), bob);
    if (!storeReadMessages(made, bob, 20, base,
                           [](int i) { return QStringLiteral("Message %1, a line of ordinary length.").arg(i); })) {
        std::fprintf(stderr, "bench_window_long_text: cannot store the messages\n");
        return 1;
    }
    ZemvoConvo *convo = store.reopened(made->vGroupID);
    bob = getUserWithUserID(QStringLiteral("bob"));
    if (!convo || !bob) {
        std::fprintf(stderr, "bench_window_long_text: cannot sign in again\n");
        return 1;
    }

    MessageListScene scene(store.settings.get());
    QQmlEngine &engine = scene.engine;
    ActiveConvoController &controller = scene.controller;

    QQmlComponent component(&engine);
    component.setData(sceneQml, QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "bench_window_long_text: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    // As the program's application engine does with its window: what QML
    // makes in the background is made between the window's frames.
    engine.setIncubationController(window->incubationController());
    auto *messages = window->findChild<QQuickItem *>(QStringLiteral("messages"));
    auto *list = messages ? messages->findChild<QQuickItem *>(QStringLiteral("messageListView")) : nullptr;
    controller.activateConvo(convo->vGroupID, true);
    QElapsedTimer opening;
    opening.start();
    while (list && list->property("count").toInt() <= 1 && opening.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto *model = qobject_cast<MessageModel *>(list ? list->property("model").value<QObject *>() : nullptr);
    if (!model) {
        std::fprintf(stderr, "bench_window_long_text: the conversation did not show\n");
        return 1;
    }

    const QString words = wordsText();
    const QString breaks(longSize, QLatin1Char('\n'));
    const QString shortText = QStringLiteral("A short answer.");
    int next = 0;
    // The row of the newest message, made and laid out; the list is kept
    // at its newest end (row 0: the list runs bottom to top), as it is
    // while the user reads along.
    const auto newestRowShown = [&](const QString &id) {
        if (model->rowCount() == 0 || model->data(model->index(0), MessageModel::MsgIdRole).toString() != id)
            return false;
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 0));
        return row && row->height() > 0 && list->property("count").toInt() == model->rowCount();
    };
    // One received message of `text` joins the open conversation; the
    // stall until its row is the newest one shown.
    const auto arrive = [&](const QString &text, bool &ok) {
        const QString id = QStringLiteral("arrived-%1").arg(next++);
        ZemvoInbox *message = ModelTest::inbox(convo, bob, id, int(base + 1000 + next), ModelTest::textBody(text));
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        return longestStallMs([&] { convo->messages.insertItem(id, message); }, [&] { return newestRowShown(id); },
                              ok);
    };

    bool ok = true, each = true;
    arrive(shortText, each);
    arrive(words, each);
    std::vector<qint64> wordTimes, breakTimes, shortTimes;
    for (int i = 0; i < rounds; ++i) {
        wordTimes.push_back(arrive(words, each));
        ok = ok && each;
        shortTimes.push_back(arrive(shortText, each));
        ok = ok && each;
        breakTimes.push_back(arrive(breaks, each));
        ok = ok && each;
        shortTimes.push_back(arrive(shortText, each));
        ok = ok && each;
    }
    if (!ok) {
        std::fprintf(stderr, "bench_window_long_text: a message did not show\n");
        return 1;
    }
    printLine("window: a 2 MiB text arrives and shows", wordTimes, shortTimes);
    printLine("window: 2 MiB of line breaks arrive and show", breakTimes, shortTimes);

    // "Show more" on the newest long text, against the short text's
    // arrival: one more piece laid out.
    arrive(words, each);
    std::vector<qint64> moreTimes;
    for (int i = 0; i < rounds; ++i) {
        const int before = model->data(model->index(0), MessageModel::ExpandStepRole).toInt();
        moreTimes.push_back(longestStallMs(
            [&] { QMetaObject::invokeMethod(model, "showMoreText", Q_ARG(int, 0)); },
            [&] { return model->data(model->index(0), MessageModel::ExpandStepRole).toInt() == before + 1; }, each));
        ok = ok && each;
    }
    // The pieces were laid out in the row, each a label of its own.
    QElapsedTimer shown;
    shown.start();
    while (countItems(window->contentItem(), QStringLiteral("messageTextPiece")) < rounds &&
           shown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ok = ok && countItems(window->contentItem(), QStringLiteral("messageTextPiece")) == rounds;
    if (!ok) {
        std::fprintf(stderr, "bench_window_long_text: show more did not add its labels\n");
        return 1;
    }
    printLine("window: show more on a 2 MiB text", moreTimes, shortTimes);

    // The row with its pieces made again: scrolled out of the list and
    // back, after 20 steps in all.
    for (int i = rounds; i < expandedSteps; ++i)
        QMetaObject::invokeMethod(model, "showMoreText", Q_ARG(int, 0));
    const QString piece = QStringLiteral("messageTextPiece");
    QElapsedTimer settled;
    settled.start();
    while (countItems(window->contentItem(), piece) < expandedSteps && settled.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::vector<qint64> againTimes;
    for (int i = 0; i < rounds && ok; ++i) {
        QMetaObject::invokeMethod(list, "positionViewAtEnd"); // the oldest rows: the list runs bottom to top
        while (countItems(window->contentItem(), piece) > 0 && settled.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        againTimes.push_back(longestStallMs([&] { QMetaObject::invokeMethod(list, "positionViewAtBeginning"); },
                                            [&] { return countItems(window->contentItem(), piece) == expandedSteps; },
                                            each));
        ok = ok && each;
    }
    if (!ok) {
        std::fprintf(stderr, "bench_window_long_text: the expanded row did not show again (%d labels, step %d)\n", countItems(window->contentItem(), piece), model->data(model->index(0), MessageModel::ExpandStepRole).toInt());
        return 1;
    }
    printLine("window: a 2 MiB text shown again after 20 show-more steps", againTimes, shortTimes);
    engine.setIncubationController(nullptr);
    root.reset();
    store.close();
    return 0;
}
