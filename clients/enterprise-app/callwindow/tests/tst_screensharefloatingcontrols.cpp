// The floating bar of a screen share: no frame and always on top, centred
// at the top of its screen by moveToScreen, dragged sideways only by its
// grip and never past the screen's edges, at the screen's top while
// dragged.
#include "ScreenshareFloatingControls.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

// Shows the bar on a real screen, places it with moveToScreen() and sends it handmade mouse
// events, then compares its position with the screen's geometry. Signal spies count how often it
// reports a new screen, a new scaling or a change of dragging. Each test makes its own bar, and
// size, offset and grip width are set before the bar is placed.
class tst_ScreenshareFloatingControls : public QObject
{
    Q_OBJECT

private slots:
    void isFramelessAndOnTop();
    void movesToTheTopOfItsScreen();
    void dragsOnlyByTheGripWithinTheScreen_data();
    void dragsOnlyByTheGripWithinTheScreen();
};

void tst_ScreenshareFloatingControls::isFramelessAndOnTop()
{
    QWindow parent;
    ScreenshareFloatingControls bar(&parent);
    for (Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::CustomizeWindowHint, Qt::WindowStaysOnTopHint})
        QVERIFY(bar.flags().testFlag(flag));
}

void tst_ScreenshareFloatingControls::movesToTheTopOfItsScreen()
{
    ScreenshareFloatingControls bar;
    bar.resize(104, 44);
    bar.setOffsetY(4);
    QSignalSpy screens(&bar, &ScreenshareFloatingControls::currentScreenChanged);
    QSignalSpy scalings(&bar, &ScreenshareFloatingControls::scalingChanged);
    bar.moveToScreen(0);
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QRect area = QGuiApplication::screens().at(0)->geometry();
    // 96 dots per inch is a scaling of 1; 120 would give 1.25.
    QCOMPARE(bar.scaling(), QGuiApplication::screens().at(0)->logicalDotsPerInchX() / 96.0);
    // 52 is half the bar's width of 104. At a scaling of 1, on a screen 1920 wide that starts at
    // 0, the left edge lands at 960 - 52 = 908, and the offset puts the top at 4.
    QCOMPARE(bar.position(), QPoint(area.left() + area.width() / 2 - int(bar.scaling() * 52), area.top() + 4));
    QCOMPARE(screens.count(), 1);
    QCOMPARE(scalings.count(), 1);

    // An index that names no screen changes nothing but says so.
    const QPoint before = bar.position();
    // The indexes just outside the list on either side.
    for (int index : {-1, int(QGuiApplication::screens().size())})
        bar.moveToScreen(index);
    QCOMPARE(bar.position(), before);
    // One signal from the valid move and one from each of the two refused ones.
    QCOMPARE(screens.count(), 3);
    // The same density again: no new scaling.
    bar.moveToScreen(0);
    QCOMPARE(scalings.count(), 1);
}

void tst_ScreenshareFloatingControls::dragsOnlyByTheGripWithinTheScreen_data()
{
    QTest::addColumn<int>("pressX");
    QTest::addColumn<int>("moveBy");
    QTest::addColumn<QString>("expected"); // "stays", "moves", "left edge", "right edge"
    // The grip is the leftmost 16 pixels: a press at 20 misses it, one at 5 hits it.
    QTest::newRow("right of the grip") << 20 << 100 << "stays";
    QTest::newRow("grip, sideways") << 5 << 100 << "moves";
    // 5000 is meant to exceed the width of the screen, so that the bar runs into the edge.
    QTest::newRow("grip, past the left edge") << 5 << -5000 << "left edge";
    QTest::newRow("grip, past the right edge") << 5 << 5000 << "right edge";
}

void tst_ScreenshareFloatingControls::dragsOnlyByTheGripWithinTheScreen()
{
    QFETCH(int, pressX);
    QFETCH(int, moveBy);
    QFETCH(QString, expected);
    ScreenshareFloatingControls bar;
    bar.resize(104, 44);
    bar.setHandleWidth(16);
    bar.setOffsetY(4);
    bar.moveToScreen(0);
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QRect area = bar.screen()->geometry();
    const QPoint start = bar.position();
    QSignalSpy drags(&bar, &ScreenshareFloatingControls::draggingChanged);

    const QPoint press(pressX, 10);
    QMouseEvent down(QEvent::MouseButtonPress, press, bar.mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    // sendEvent() delivers at once, so the state can be checked on the next line without running
    // the event loop.
    QGuiApplication::sendEvent(&bar, &down);
    // Worked out before the move, because mapToGlobal() follows the bar once it has moved. The 30
    // pixels downwards must not show in the bar's position.
    const QPoint globalTo = bar.mapToGlobal(press) + QPoint(moveBy, 30);
    QMouseEvent move(QEvent::MouseMove, press + QPoint(moveBy, 30), globalTo, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QGuiApplication::sendEvent(&bar, &move);
    const bool grabbed = pressX < 16;
    QCOMPARE(bar.dragging(), grabbed);
    QMouseEvent up(QEvent::MouseButtonRelease, press, globalTo, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(&bar, &up);
    QVERIFY(!bar.dragging());
    // One change when the drag starts and one when it ends; a press beside the grip causes none.
    QCOMPARE(drags.count(), grabbed ? 2 : 0);

    if (expected == "stays") {
        QCOMPARE(bar.position(), start);
        return;
    }
    // While dragged it sits at the screen's very top, without the offset.
    QCOMPARE(bar.position().y(), area.top());
    if (expected == "moves")
        QCOMPARE(bar.position().x(), start.x() + moveBy);
    else if (expected == "left edge")
        QCOMPARE(bar.position().x(), area.left());
    else
        QCOMPARE(bar.position().x(), area.left() + area.width() - bar.width());
}

QTEST_MAIN(tst_ScreenshareFloatingControls)
#include "tst_screensharefloatingcontrols.moc"
