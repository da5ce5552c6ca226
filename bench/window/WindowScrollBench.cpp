// Frame times while a conversation of 100,000 stored messages scrolls from
// its end (the newest message) to its start (the oldest), against a bare
// ListView of the same rows (the same texts, each a plain Text) in the same
// window, engine and run. The program's own message list QML over its
// models and a real keyed store: the rows page in from the store as the
// list nears its oldest loaded row, as they do for the user.
//
// Each frame moves the list a fixed distance towards the start, a fast
// flick's speed, as soon as the previous frame was swapped; a frame's time
// is the gap between two swaps. A frame of the program's list that reaches
// its oldest loaded row waits for the next page, and that wait is part of
// the frame: the list stood still for that long. The two lists take turns
// every tenth of the conversation, so both see the same load of the
// machine. Printed: the 99th percentile and the longest frame of each; the
// aim is a 99th percentile within 1.2 times the bare list's and no frame
// above 50 ms. The scene graph renders in software for both lists (on the
// offscreen platform unless a display is named), so the figures do not
// depend on a GPU. An argument names another length of the conversation.
#include "MessageListScene.h"
#include "ConvoListTestSupport.h"
#include "ModelTestSupport.h"

#include "ActiveConvoController.h"
#include "MessageModel.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace ZemvoCore;

namespace {

constexpr int defaultMessageCount = 100000;
constexpr int turns = 10;
// Logical pixels per frame: about 12,000 a second at 60 frames a second.
constexpr qreal stepPx = 200;
constexpr qint64 base = 1700000000;
constexpr double aimRatio = 1.2;
constexpr double aimLongestMs = 50;
// A list that neither moves nor gains rows for this long has stopped.
constexpr int stuckMs = 20000;

const char *const sceneQml = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import ZemvoTheme 1.0
import "qrc:/qml/Messages" as Messages
Window {
    width: 900; height: 720; visible: true
    QtObject { id: contract; signal hyperlinkClicked(string link) }
    Messages.MessageList {
        objectName: "messages"
        contract: contract
        anchors.fill: parent
    }
    ListView {
        objectName: "bare"
        visible: false
        anchors.fill: parent
        anchors.margins: Theme.px(8)
        clip: true
        verticalLayoutDirection: ListView.BottomToTop
        spacing: Theme.px(8)
        delegate: Text {
            required property string display
            width: ListView.view.width
            text: display
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: Theme.pt(Theme.body)
        }
    }
}
)";

// Stored rows of different lengths, one to three lines in the bubble.
QString messageText(int i)
{
    switch (i % 4) {
    case 0:
        return QStringLiteral("Message %1, short.").arg(i);
    case 1:
        return QStringLiteral("Message %1 of the conversation, a line of ordinary length.").arg(i);
    case 2:
        return QStringLiteral("Message %1: a longer answer that wraps onto a second line in its bubble, as a reply "
                              "with some detail in it often does when the window is of an ordinary width.")
            .arg(i);
    default:
        return QStringLiteral("Message %1: the longest of the rows, which takes three lines in its bubble. It says "
                              "what was decided, who does what next, and when the group meets again to look at "
                              "the figures; then it asks whether anyone sees a problem with the plan.")
            .arg(i);
    }
}

// Scrolls one list towards its start a step per frame and keeps the gaps
// between the window's swaps.
class Scroller
{
public:
    Scroller(QQuickWindow *window, QQuickItem *list, int rows)
        : m_window(window)
        , m_list(list)
        , m_rows(rows)
    {
        m_clock.start();
    }

    std::vector<double> frames; // milliseconds

    // Scrolls until the row `target` (counted from the newest) is at the
    // top of the list, or the oldest row is shown. False if the list
    // stopped short.
    bool scrollTo(int target)
    {
        m_target = target;
        m_lastSwap = -1;
        m_lastProgress = m_clock.elapsed();
        QEventLoop loop;
        m_loop = &loop;
        const auto swapped = QObject::connect(m_window, &QQuickWindow::frameSwapped, [this] { onSwapped(); });
        // Rows that joined while the list waited: laid out, then the next
        // step, once the insertion is over.
        auto *model = qobject_cast<QAbstractItemModel *>(m_list->property("model").value<QObject *>());
        const auto grown = QObject::connect(model, &QAbstractItemModel::rowsInserted, &loop, [this] {
            if (m_waiting)
                QMetaObject::invokeMethod(m_loop, [this] { resume(); }, Qt::QueuedConnection);
        });
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            if (m_clock.elapsed() - m_lastProgress > stuckMs)
                finish(false);
        });
        watchdog.start(1000);
        m_window->update();
        loop.exec();
        QObject::disconnect(swapped);
        QObject::disconnect(grown);
        m_loop = nullptr;
        return m_ok;
    }

private:
    int topRow() const
    {
        const qreal y = m_list->property("contentY").toReal();
        const qreal x = m_list->width() / 2;
        for (qreal below = 0; below < 40; below += 4) {
            int row = -1;
            QMetaObject::invokeMethod(m_list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, x), Q_ARG(qreal, y + below));
            if (row >= 0)
                return row;
        }
        return -1;
    }

    void onSwapped()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (m_lastSwap >= 0)
            frames.push_back(double(now - m_lastSwap) / 1e6);
        m_lastSwap = now;
        if (m_waiting)
            return; // a frame the list asked for itself
        if (topRow() >= m_target || (m_list->property("atYBeginning").toBool() && count() >= m_rows)) {
            finish(true);
            return;
        }
        step();
    }

    int count() const { return m_list->property("count").toInt(); }

    // One step towards the start; at the oldest loaded row, waits for more.
    void step()
    {
        const qreal y = m_list->property("contentY").toReal();
        const qreal top = m_list->property("originY").toReal();
        const qreal next = std::max(top, y - stepPx);
        m_waiting = m_list->property("atYBeginning").toBool() || next >= y;
        if (m_waiting) {
            if (count() >= m_rows)
                finish(true);
            return;
        }
        m_lastProgress = m_clock.elapsed();
        m_list->setProperty("contentY", next);
    }

    void resume()
    {
        if (!m_waiting)
            return;
        QMetaObject::invokeMethod(m_list, "forceLayout");
        step();
    }

    void finish(bool ok)
    {
        m_ok = ok;
        m_waiting = false;
        if (m_loop)
            m_loop->quit();
    }

    QQuickWindow *m_window;
    QQuickItem *m_list;
    int m_rows;
    int m_target = 0;
    QElapsedTimer m_clock;
    qint64 m_lastSwap = -1;
    qint64 m_lastProgress = 0;
    bool m_waiting = false;
    bool m_ok = false;
    QEventLoop *m_loop = nullptr;
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size())));
    return values[at];
}

double longest(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    qputenv("QSG_RENDER_LOOP", "basic");
    // The next frame is asked for at once, not after the platform's 5 ms
    // idle wait: a frame's time is its work.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(app);
    // A shorter conversation when one is named (at least 1,000 messages),
    // to see what grows with the conversation's length.
    const int messageCount = argc > 1 ? std::max(1000, QString::fromLocal8Bit(argv[1]).toInt()) : defaultMessageCount;
    QLoggingCategory::setFilterRules(QStringLiteral("zemvo.*.debug=false\nzemvo.*.info=false"));

    ConvoListTest::Store store;
    if (!store.open(QStringLiteral("ann"))) {
        std::fprintf(stderr, "bench_window_scroll: cannot create the store\n");
        return 1;
    }
    ZemvoUser *bob = ConvoTest::user(QStringLiteral("bob"));
    ZemvoConvo *made = ConvoListTest::oneToOne(QStringLiteral("bench-scroll"), bob);
    if (!made || !storeReadMessages(made, bob, messageCount, base, messageText)) {
        std::fprintf(stderr, "bench_window_scroll: cannot store the messages\n");
        return 1;
    }
    ZemvoConvo *convo = store.reopened(made->vGroupID);
    if (!convo) {
        std::fprintf(stderr, "bench_window_scroll: cannot sign in again\n");
        return 1;
    }
    // The bare list's rows: the same texts, newest first.
    QStringList texts;
    texts.reserve(messageCount);
    for (int i = messageCount - 1; i >= 0; --i)
        texts << messageText(i);
    QStringListModel bareRows(texts);

    MessageListScene scene(store.settings.get());
    QQmlComponent component(&scene.engine);
    component.setData(sceneQml, QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "bench_window_scroll: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    // As the program's application engine does with its window: what QML
    // makes in the background is made between the window's frames.
    scene.engine.setIncubationController(window->incubationController());
    auto *messages = window->findChild<QQuickItem *>(QStringLiteral("messages"));
    auto *list = messages ? messages->findChild<QQuickItem *>(QStringLiteral("messageListView")) : nullptr;
    auto *bare = window->findChild<QQuickItem *>(QStringLiteral("bare"));
    if (!list || !bare) {
        std::fprintf(stderr, "bench_window_scroll: the lists are not in the scene\n");
        return 1;
    }
    bare->setProperty("model", QVariant::fromValue<QObject *>(&bareRows));
    scene.controller.activateConvo(convo->vGroupID, true);
    QElapsedTimer opening;
    opening.start();
    while (list->property("count").toInt() <= 1 && opening.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (list->property("count").toInt() <= 1) {
        std::fprintf(stderr, "bench_window_scroll: the conversation did not show\n");
        return 1;
    }

    Scroller program(window, list, messageCount);
    Scroller baseline(window, bare, messageCount);
    bool ok = true;
    for (int turn = 1; turn <= turns && ok; ++turn) {
        const int target = turn == turns ? messageCount - 1 : messageCount / turns * turn;
        list->parentItem()->setVisible(true);
        bare->setVisible(false);
        ok = program.scrollTo(target);
        list->parentItem()->setVisible(false);
        bare->setVisible(true);
        ok = ok && baseline.scrollTo(target);
    }
    if (!ok) {
        std::fprintf(stderr, "bench_window_scroll: a list stopped before its oldest row (%d of %d rows)\n",
                     list->property("count").toInt(), messageCount);
        return 1;
    }
    const double p99 = percentile(program.frames, 0.99);
    const double bareP99 = percentile(baseline.frames, 0.99);
    const double ratio = bareP99 > 0 ? p99 / bareP99 : 0.0;
    const double worst = longest(program.frames);
    std::printf("window: scroll a %d-message conversation end to start: p99 frame %.1f ms, longest %.1f ms "
                "(%zu frames); baseline bare ListView: p99 %.1f ms, longest %.1f ms (%zu frames); ratio %.2f "
                "(aim <= %.1f and no frame above %.0f ms: %s)\n",
                messageCount, p99, worst, program.frames.size(), bareP99, longest(baseline.frames),
                baseline.frames.size(), ratio, aimRatio, aimLongestMs,
                ratio <= aimRatio && worst <= aimLongestMs ? "yes" : "NO");
    std::fflush(stdout);
    scene.engine.setIncubationController(nullptr);
    root.reset();
    store.close();
    return 0;
}
