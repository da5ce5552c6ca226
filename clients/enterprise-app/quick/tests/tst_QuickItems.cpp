/*
 * Exercises three small QML item types from C++, without a QML engine, and checks the values and
 * change signals they end up with. The scroll rectangle and the switch state are tested as bare
 * objects through their setters. The transient item needs a shown window, because it reacts to
 * mouse presses delivered there.
 */
#include "ScrollRectangle.h"
#include "SwitchState.h"
#include "TransientItem.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// The small QML items: the scroll rectangle's growth and its whole-pixel
// setters, the switch state, and the transient item's outside presses.
class TestQuickItems : public QObject
{
    Q_OBJECT

private slots:
    void scrollRectangleKeepsItsMinimum_data();
    void scrollRectangleKeepsItsMinimum();
    void scrollRectangleSettersUseWholeParts_data();
    void scrollRectangleSettersUseWholeParts();
    void switchState();
    void transientItemHidesOnOutsidePress_data();
    void transientItemHidesOnOutsidePress();
};

void TestQuickItems::scrollRectangleKeepsItsMinimum_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("newHeight");
    QTest::addColumn<double>("nudge");
    // The nudge is half the growth: (150 - 100) / 2 = 25.
    QTest::newRow("grows to the minimum") << 100.0 << 150.0 << 150.0 << 25.0;
    // Growing by 0.4 gives a nudge of 0.2, whose whole part is 0, so the nudge stays and no signal
    // is sent.
    QTest::newRow("small growth, same nudge") << 149.6 << 150.0 << 150.0 << 0.0;
    QTest::newRow("taller is cut to whole pixels") << 200.7 << 150.0 << 200.0 << 0.0;
}

void TestQuickItems::scrollRectangleKeepsItsMinimum()
{
    QFETCH(double, height);
    QFETCH(double, minimum);
    QFETCH(double, newHeight);
    QFETCH(double, nudge);
    ScrollRectangle rectangle;
    rectangle.setWidth(50);
    // The minimum is set before the height, and the spy comes after it, so only the effect of
    // setHeight() is counted.
    rectangle.setMinimumHeight(minimum);
    QSignalSpy nudged(&rectangle, &ScrollRectangle::nudgeChanged);
    rectangle.setHeight(height);
    QCOMPARE(rectangle.height(), newHeight);
    QCOMPARE(rectangle.nudge(), nudge);
    QCOMPARE(nudged.count(), nudge > 0 ? 1 : 0);
}

void TestQuickItems::scrollRectangleSettersUseWholeParts_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("stored");
    // Both values have the whole part 4, so the setter keeps 4.2 and stays silent. From 4.8 to 5.0
    // the whole part goes from 4 to 5.
    QTest::newRow("4.2 to 4.8 is no change") << 4.2 << 4.8 << 4.2;
    QTest::newRow("4.8 to 5.0 is") << 4.8 << 5.0 << 5.0;
}

void TestQuickItems::scrollRectangleSettersUseWholeParts()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, stored);
    ScrollRectangle rectangle;
    rectangle.setRadius(from);
    QSignalSpy changed(&rectangle, &ScrollRectangle::radiusChanged);
    rectangle.setRadius(to);
    QCOMPARE(rectangle.radius(), stored);
    // The stored value equals the new one only in the row where a change is expected, so this
    // yields 0 or 1 signals.
    QCOMPARE(changed.count(), stored == to ? 1 : 0);

    rectangle.setNudge(3.7);
    QCOMPARE(rectangle.nudge(), 3.0);
    rectangle.setNudge(-8); // only positive values
    QCOMPARE(rectangle.nudge(), 3.0);
}

void TestQuickItems::switchState()
{
    SwitchState state;
    QSignalSpy changed(&state, &SwitchState::checkedChanged);
    // The state starts unchecked, so this is no change.
    state.setChecked(false);
    QCOMPARE(changed.count(), 0);
    state.setChecked(true);
    state.toggle();
    QVERIFY(!state.checked());
    // One signal from setChecked(true) and one from toggle().
    QCOMPARE(changed.count(), 2);
}

// The item covers 0 to 50 in both directions and the controller x from 100 to 150, so (20, 20) and
// (120, 20) hit them, while (250, 150) misses both but is still inside the 300 x 200 window.
void TestQuickItems::transientItemHidesOnOutsidePress_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("forceOpen");
    QTest::addColumn<bool>("visibleAfter");
    QTest::newRow("inside the item") << QPoint(20, 20) << false << true;
    QTest::newRow("inside the controller") << QPoint(120, 20) << false << true;
    QTest::newRow("outside both") << QPoint(250, 150) << false << false;
    QTest::newRow("outside, forced open") << QPoint(250, 150) << true << true;
}

void TestQuickItems::transientItemHidesOnOutsidePress()
{
    QFETCH(QPoint, press);
    QFETCH(bool, forceOpen);
    QFETCH(bool, visibleAfter);
    QQuickWindow window;
    window.resize(300, 200);
    // Declared after the window, so that the stack items are destroyed first; otherwise the
    // window's content item would delete its children.
    QQuickItem controller(window.contentItem());
    controller.setPosition({100, 0});
    controller.setSize({50, 50});
    TransientItem item(window.contentItem());
    item.setSize({50, 50});
    item.setController(&controller);
    item.setForceOpen(forceOpen);
    // Items start visible; hiding first makes the next call a real change of visibility.
    item.setVisible(false);
    item.setVisible(true); // watches the window from here
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, press);
    // Checked before the release: the press alone has to hide the item.
    QCOMPARE(item.isVisible(), visibleAfter);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, press);
}

QTEST_MAIN(TestQuickItems)
#include "tst_QuickItems.moc"
