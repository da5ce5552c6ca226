// The text cursor of a focused field blinks, redrawing the window, until
// nobody has touched the program for the timeout; then it stands still and
// the window draws nothing more, until a key brings the blinking back.
#include "CursorBlinkTimeout.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <memory>

class TestCursorBlinkTimeout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cursorStandsStillWhenIdleAndBlinksAgainOnInput_data();
    void cursorStandsStillWhenIdleAndBlinksAgainOnInput();
    void aPlatformWithoutBlinkingKeepsIt();

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

void TestCursorBlinkTimeout::initTestCase()
{
    QGuiApplication::styleHints()->setCursorFlashTime(300);
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                      "Window { width: 200; height: 80; visible: true\n"
                      "  TextEdit { objectName: 'field'; anchors.fill: parent; focus: true; text: 'draft' } }",
                      QUrl());
    m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(m_window, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *field = m_window->findChild<QQuickItem *>(QStringLiteral("field"));
    QVERIFY(field);
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
}

void TestCursorBlinkTimeout::cursorStandsStillWhenIdleAndBlinksAgainOnInput_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("a key") << true;
    QTest::newRow("a click") << false;
}

void TestCursorBlinkTimeout::cursorStandsStillWhenIdleAndBlinksAgainOnInput()
{
    QFETCH(bool, byKey);
    QSignalSpy frames(m_window.get(), &QQuickWindow::frameSwapped);
    CursorBlinkTimeout blink(400);
    QVERIFY(blink.blinking());
    // Blinking: the window draws on its own.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!blink.blinking(), 5000);
    // Still: after the last blink's frame, no more come.
    while (frames.wait(450)) {
    }
    frames.clear();
    QVERIFY(!frames.wait(1000));
    if (byKey)
        QTest::keyClick(m_window.get(), Qt::Key_Shift);
    else
        QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
    QVERIFY(blink.blinking());
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 300);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, 5000);
}

// A platform set not to blink (flash time 0) is never made to.
void TestCursorBlinkTimeout::aPlatformWithoutBlinkingKeepsIt()
{
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    {
        CursorBlinkTimeout blink(100);
        QTest::keyClick(m_window.get(), Qt::Key_Shift);
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    }
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    QGuiApplication::styleHints()->setCursorFlashTime(300);
}

QTEST_MAIN(TestCursorBlinkTimeout)
#include "tst_CursorBlinkTimeout.moc"
