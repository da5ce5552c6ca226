// The baseline of the start and idle figures: a minimal QML window in the
// same engine, which says on standard output when its first frame is
// painted and then idles until it is closed.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    width: 1024; height: 700; visible: true; title: "Minimal"
    Rectangle { anchors.fill: parent; color: "white"
        Text { anchors.centerIn: parent; text: "Minimal window"; font.pointSize: 14 } }
}
)",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "minimal window: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    bool said = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&said] {
        if (said)
            return;
        said = true;
        std::printf("FIRST FRAME\n");
        std::fflush(stdout);
    });
    return app.exec();
}
