// Two figures of the window, each against a baseline in the same engine and
// the same run, interleaved, medians compared:
//   - opening a conversation of 100,000 stored messages against one of 100,
//     from the activation to the first painted frame that shows its rows
//     (each opening is a first one: every round has conversations of its
//     own, so no page is cached);
//   - a key press in the composer's text entry (the program's own QML and
//     conversation controller, with its draft bookkeeping) against a bare
//     TextArea, from the key event to the painted frame that has the
//     character.
// The scene graph renders in software on the offscreen platform unless a
// display is named, so the figures do not depend on a GPU.
#include "BenchTiming.h"
#include "MessageListScene.h"
#include "ConvoListTestSupport.h"
#include "ModelTestSupport.h"

#include "ActiveConvoController.h"
#include "ConvoModelMgr.h"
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

#include <cstdio>
#include <memory>
#include <vector>

using namespace ZemvoCore;

namespace {

constexpr int bigCount = 100000;
constexpr int smallCount = 100;
constexpr int openRounds = 5;
constexpr int keyRounds = 201;
constexpr qint64 base = 1700000000;

const char *const sceneQml = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "qrc:/qml/Messages" as Messages
import "qrc:/qml/Composer" as Composer
Window {
    width: 900; height: 720; visible: true
    QtObject { id: contract; signal hyperlinkClicked(string link) }
    Messages.MessageList {
        objectName: "messages"
        contract: contract
        x: 0; y: 0; width: parent.width; height: 560
    }
    Composer.MessageEntryTextArea {
        objectName: "entry"
        x: 0; y: 570; width: parent.width; height: 70
    }
    TextArea {
        objectName: "bare"
        x: 0; y: 645; width: parent.width; height: 70
    }
}
)";

bool fill(ZemvoConvo *convo, ZemvoUser *sender, int count)
{
    return storeReadMessages(convo, sender, count, base, [](int i) {
        return QStringLiteral("Message %1 of the conversation, a line of ordinary length.").arg(i);
    });
}

// Runs events until the window has painted a frame that began after now.
bool paintedFrame(QQuickWindow *window)
{
    bool swapped = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    window->update();
    QElapsedTimer timeout;
    timeout.start();
    while (!swapped && timeout.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QObject::disconnect(connection);
    return swapped;
}

int rowsShown(QQuickItem *messages)
{
    auto *list = messages->findChild<QQuickItem *>(QStringLiteral("messageListView"));
    return list ? list->property("count").toInt() : 0;
}

// Microseconds from the activation to the painted first screen of rows:
// the sign-in cached only the newest message (the rail's preview), so the
// screen is there once the first page has joined it.
qint64 openOnce(ActiveConvoController &controller, QQuickWindow *window, QQuickItem *messages, const QString &vGroupId,
                bool &ok)
{
    QElapsedTimer timer;
    timer.start();
    controller.activateConvo(vGroupId, true);
    while (rowsShown(messages) <= 1 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    ok = rowsShown(messages) > 1 && paintedFrame(window);
    return timer.nsecsElapsed() / 1000;
}

// Microseconds from a key press to the painted frame that shows it.
qint64 keyOnce(QQuickWindow *window, QQuickItem *entry, bool &ok)
{
    if (entry->property("length").toInt() > 60)
        QMetaObject::invokeMethod(entry, "clear");
    entry->forceActiveFocus();
    paintedFrame(window);
    const int before = entry->property("length").toInt();
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(window, Qt::Key_A);
    ok = paintedFrame(window) && entry->property("length").toInt() == before + 1;
    return timer.nsecsElapsed() / 1000;
}

void printLine(const char *what, const std::vector<qint64> &figure, const char *baselineName,
               const std::vector<qint64> &baseline, const char *aim)
{
    const qint64 f = bench::median(figure);
    const qint64 b = bench::median(baseline);
    std::printf("%s: %lld us; baseline %s: %lld us; ratio %.2f (aim %s)\n", what, static_cast<long long>(f),
                baselineName, static_cast<long long>(b), b > 0 ? double(f) / double(b) : 0.0, aim);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    qputenv("QSG_RENDER_LOOP", "basic");
    // A frame is asked for at once, not after the platform's default 5 ms
    // idle wait, which would be most of both figures.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(app);
    QLoggingCategory::setFilterRules(QStringLiteral("zemvo.*.debug=false\nzemvo.*.info=false"));

    ConvoListTest::Store store;
    if (!store.open(QStringLiteral("ann"))) {
        std::fprintf(stderr, "bench_window_open_type: cannot create the store\n");
        return 1;
    }
    ZemvoUser *bob = ConvoTest::user(QStringLiteral("bob"));
    QStringList big, small;
    for (int i = 0; i < openRounds + 1; ++i) {
        ZemvoConvo *b = ConvoListTest::oneToOne(QStringLiteral("bench-big-%1").arg(i), bob);
        ZemvoConvo *s = ConvoListTest::oneToOne(QStringLiteral("bench-small-%1").arg(i), bob);
        if (!fill(b, bob, bigCount) || !fill(s, bob, smallCount)) {
            std::fprintf(stderr, "bench_window_open_type: cannot store the messages\n");
            return 1;
        }
        big << b->vGroupID;
        small << s->vGroupID;
    }
    // As after a sign-in: the conversations read back, each with its newest
    // message cached.
    if (!store.reopened(big.first())) {
        std::fprintf(stderr, "bench_window_open_type: cannot sign in again\n");
        return 1;
    }

    MessageListScene scene(store.settings.get());
    QQmlEngine &engine = scene.engine;
    ActiveConvoController &controller = scene.controller;

    QQmlComponent component(&engine);
    component.setData(sceneQml, QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "bench_window_open_type: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto *messages = window->findChild<QQuickItem *>(QStringLiteral("messages"));
    auto *entry = window->findChild<QQuickItem *>(QStringLiteral("entry"));
    auto *bare = window->findChild<QQuickItem *>(QStringLiteral("bare"));
    if (!messages || !entry || !bare || !QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "bench_window_open_type: the scene did not show\n");
        return 1;
    }

    // The last pair warms the engine up: its first delegates compile the
    // row's QML.
    bool ok = true, each = true;
    openOnce(controller, window, messages, big.takeLast(), each);
    openOnce(controller, window, messages, small.takeLast(), each);
    std::vector<qint64> bigTimes, smallTimes;
    for (int i = 0; i < openRounds; ++i) {
        bigTimes.push_back(openOnce(controller, window, messages, big.at(i), each));
        ok = ok && each;
        smallTimes.push_back(openOnce(controller, window, messages, small.at(i), each));
        ok = ok && each;
    }
    if (!ok) {
        std::fprintf(stderr, "bench_window_open_type: a conversation did not show its rows\n");
        return 1;
    }
    printLine("window: open a conversation of 100000 messages to its painted rows", bigTimes, "100 messages",
              smallTimes, "<= 1.5");

    // The composer is writable in the open conversation only.
    if (entry->property("readOnly").toBool()) {
        std::fprintf(stderr, "bench_window_open_type: the composer is read-only\n");
        return 1;
    }
    keyOnce(window, entry, each);
    keyOnce(window, bare, each);
    std::vector<qint64> entryTimes, bareTimes;
    for (int i = 0; i < keyRounds; ++i) {
        entryTimes.push_back(keyOnce(window, entry, each));
        ok = ok && each;
        bareTimes.push_back(keyOnce(window, bare, each));
        ok = ok && each;
    }
    if (!ok) {
        std::fprintf(stderr, "bench_window_open_type: a key press did not reach its text\n");
        return 1;
    }
    printLine("window: key press to painted character in the composer", entryTimes, "bare TextArea", bareTimes,
              "<= 1.5");
    root.reset();
    store.close();
    return 0;
}
