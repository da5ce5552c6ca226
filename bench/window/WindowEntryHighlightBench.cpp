// A key press at the end of a 4,000-character draft in a rich-text field
// with the message entry's document handler (its highlighter colouring
// links and mentions and checking every word with the en_US dictionary),
// against a bare TextArea holding the same draft, in the same window and
// run, interleaved, medians compared: from the key event to the painted
// frame that has the character. The scene graph renders in software on
// the offscreen platform unless a display is named.
#include "BenchTiming.h"

#include "DocumentHandler.h"
#include "SpellCheckHelper.h"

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

namespace {

constexpr int draftLength = 4000;
constexpr int keyRounds = 101;

const char *const sceneQml = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import zemvoapp.widgets 1.0
Window {
    width: 900; height: 720; visible: true
    TextArea {
        id: entry
        objectName: "entry"
        x: 0; y: 0; width: parent.width; height: 355
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        DocumentHandler {
            id: handler
            cursorPosition: entry.cursorPosition
            selectionStart: entry.selectionStart
            selectionEnd: entry.selectionEnd
            spellingErrorColor: "#d0021b"
            linkColor: "#007aff"
        }
        Component.onCompleted: handler.target = entry
    }
    TextArea {
        objectName: "bare"
        x: 0; y: 360; width: parent.width; height: 355
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
    }
}
)";

// Ordinary words with a misspelt one, a link and a mention now and then.
QString draft()
{
    const QStringList words = {QStringLiteral("the"), QStringLiteral("meeting"), QStringLiteral("moves"),
                               QStringLiteral("to"), QStringLiteral("Thursday"), QStringLiteral("teh"),
                               QStringLiteral("notes"), QStringLiteral("https://example.org/plan"),
                               QStringLiteral("@ben"), QStringLiteral("agenda"), QStringLiteral("recieve")};
    QString text;
    for (int i = 0; text.size() < draftLength; ++i)
        text += words.at(i % words.size()) + QLatin1Char(' ');
    return text.left(draftLength);
}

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

// Each press goes at the end of the draft, which is reset every 40 presses
// so it stays near its length.
qint64 keyOnce(QQuickWindow *window, QQuickItem *field, const QString &text, bool &ok)
{
    if (field->property("length").toInt() > draftLength + 40)
        field->setProperty("text", text);
    field->forceActiveFocus();
    field->setProperty("cursorPosition", field->property("length").toInt());
    paintedFrame(window);
    const int before = field->property("length").toInt();
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(window, Qt::Key_A);
    ok = paintedFrame(window) && field->property("length").toInt() == before + 1;
    return timer.nsecsElapsed() / 1000;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QGuiApplication app(argc, argv);
    qmlRegisterType<DocumentHandler>("zemvoapp.widgets", 1, 0, "DocumentHandler");
    registerDStringMetaType();
    SpellCheckHelper spelling(QStringLiteral("en_US"));

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(sceneQml, QUrl(QStringLiteral("qrc:/bench/EntryScene.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "bench_window_entry_highlight: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto *entry = window->findChild<QQuickItem *>(QStringLiteral("entry"));
    auto *bare = window->findChild<QQuickItem *>(QStringLiteral("bare"));
    if (!entry || !bare || !QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "bench_window_entry_highlight: the scene did not show\n");
        return 1;
    }
    const QString text = draft();
    entry->setProperty("text", text);
    bare->setProperty("text", text);

    bool ok = true, each = true;
    keyOnce(window, entry, text, each);
    keyOnce(window, bare, text, each);
    std::vector<qint64> entryTimes, bareTimes;
    for (int i = 0; i < keyRounds; ++i) {
        entryTimes.push_back(keyOnce(window, entry, text, each));
        ok = ok && each;
        bareTimes.push_back(keyOnce(window, bare, text, each));
        ok = ok && each;
    }
    if (!ok) {
        std::fprintf(stderr, "bench_window_entry_highlight: a key press did not reach its text\n");
        return 1;
    }
    const qint64 f = bench::median(entryTimes);
    const qint64 b = bench::median(bareTimes);
    std::printf("window: key press to painted character, 4000-character draft, highlighter and spell check: %lld us; "
                "baseline bare TextArea: %lld us; ratio %.2f (aim <= 1.5)\n",
                static_cast<long long>(f), static_cast<long long>(b), b > 0 ? double(f) / double(b) : 0.0);
    return 0;
}
