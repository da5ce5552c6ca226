// The borders of a screen share on a real X server: the screen's covers
// its screen with a frame only (the screen shows inside it), the window's
// sits just below the shared window, a margin larger, follows it and hides
// with it; neither takes input or focus.
#include "ForeignWindowOverlay.h"
#include "ScreenOverlay.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <X11/Xlib.h>

namespace {

const QColor kBorder(255, 0, 0);
const QColor kTarget(0, 0, 255);

// Another program's window, as far as the overlay can tell.
class PlainWindow : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), kTarget); }
};

QColor screenPixel(const QPoint &point)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(point);
}

// The root window's children from bottom to top.
QList<quint64> stackingOrder()
{
    QList<quint64> order;
    Display *display = XOpenDisplay(nullptr);
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (display && XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            order << children[i];
        XFree(children);
    }
    if (display)
        XCloseDisplay(display);
    return order;
}

} // namespace

class tst_ShareOverlays : public QObject
{
    Q_OBJECT

private slots:
    void overlaysTakeNoInputOrFocus();
    void screenBorderFramesItsScreen();
    void windowBorderFollowsTheWindow();
};

void tst_ShareOverlays::overlaysTakeNoInputOrFocus()
{
    ScreenOverlay screen;
    ForeignWindowOverlay window;
    for (const QWindow *overlay : {static_cast<QWindow *>(&screen), static_cast<QWindow *>(&window)}) {
        for (Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowTransparentForInput,
                                    Qt::WindowDoesNotAcceptFocus, Qt::X11BypassWindowManagerHint})
            QVERIFY(overlay->flags().testFlag(flag));
        QCOMPARE(overlay->opacity(), 0.8);
    }
    QVERIFY(screen.flags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!window.flags().testFlag(Qt::WindowStaysOnTopHint));
}

void tst_ShareOverlays::screenBorderFramesItsScreen()
{
    ScreenOverlay overlay;
    overlay.setColor(kBorder);
    QSignalSpy changes(&overlay, &ScreenOverlay::screenIndexChanged);
    overlay.setScreenIndex(0);
    const QRect area = QGuiApplication::screens().at(0)->geometry();
    QCOMPARE(overlay.geometry(), area);
    QCOMPARE(changes.count(), 1);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));

    // The edges are the border; the middle is the screen below.
    QTRY_COMPARE(screenPixel(QPoint(1, area.height() / 2)), kBorder);
    QCOMPARE(screenPixel(QPoint(area.width() - 2, area.height() - 2)), kBorder);
    QVERIFY(screenPixel(area.center()) != kBorder);
    QVERIFY(screenPixel(QPoint(ScreenOverlay::kFrameWidth + 1, area.height() / 2)) != kBorder);

    // The same index again, or one naming no screen: the window stays.
    overlay.setScreenIndex(0);
    QCOMPARE(changes.count(), 1);
    overlay.setScreenIndex(int(QGuiApplication::screens().size()));
    QCOMPARE(changes.count(), 2);
    QCOMPARE(overlay.geometry(), area);
}

void tst_ShareOverlays::windowBorderFollowsTheWindow()
{
    PlainWindow target;
    target.setFlag(Qt::X11BypassWindowManagerHint);
    target.setGeometry(200, 150, 300, 200);
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));

    ForeignWindowOverlay overlay;
    overlay.setColor(kBorder);
    QSignalSpy changes(&overlay, &ForeignWindowOverlay::foreignWindowIdChanged);
    overlay.setForeignWindowId(target.winId());
    QCOMPARE(changes.count(), 1);
    QVERIFY(overlay.isVisible());
    QCOMPARE(overlay.geometry(), QRect(194, 144, 312, 212));
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    // Directly below the window: the margin shows, the window is whole.
    QTRY_VERIFY(stackingOrder().indexOf(overlay.winId()) == stackingOrder().indexOf(target.winId()) - 1);
    QTRY_COMPARE(screenPixel(QPoint(197, 250)), kBorder);
    QCOMPARE(screenPixel(QPoint(350, 250)), kTarget);

    // Moved: the border follows at the next look.
    target.setPosition(400, 300);
    QTRY_COMPARE(target.geometry().topLeft(), QPoint(400, 300));
    QTRY_VERIFY((overlay.updatePosition(), overlay.geometry() == QRect(394, 294, 312, 212)));

    // Hidden, or a handle naming no window: so is the border.
    target.hide();
    QTRY_VERIFY((overlay.updatePosition(), !overlay.isVisible()));
    target.show();
    QTRY_VERIFY((overlay.updatePosition(), overlay.isVisible()));
    overlay.setForeignWindowId(0);
    QVERIFY(!overlay.isVisible());
}

QTEST_MAIN(tst_ShareOverlays)
#include "tst_shareoverlays.moc"
