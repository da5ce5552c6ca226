// The QR-code type as QML uses it: a window holding a QRCodeImage is
// grabbed and the grab read back by zxing-cpp's reader.
#include "QRCodeReader.h"
#include "QZXing.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The anchors tie the item to the window, so resizing the window sets the side of the code.
// CodeWindow finds the item by its objectName.
const QByteArray kWindow = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import QZXing 3.3
Window {
    visible: true
    color: "red"
    QRCodeImage { objectName: "code"; anchors.fill: parent }
}
)";

// The item as the scene graph draws it (a QML item's grabToImage).
QImage grabbed(QQuickItem *item)
{
    // The grab is asynchronous: the result must be held until ready() arrives, and its image is
    // read only after that. A refused or timed-out grab gives a null image.
    QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
    if (!result)
        return QImage();
    QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
    if (!ready.wait(20000))
        return QImage();
    return result->image();
}

} // namespace

// One window of the QR-code type, at a size.
class CodeWindow
{
public:
    // When the QML does not compile or its root is no window, both public pointers stay null; a
    // test checks code first and prints error(). The engine must outlive this object.
    CodeWindow(QQmlEngine &engine, int side) : m_component(&engine)
    {
        m_component.setData(kWindow, QUrl(QStringLiteral("qrc:/qr-test.qml")));
        m_root.reset(m_component.create());
        window = qobject_cast<QQuickWindow *>(m_root.get());
        if (!window)
            return;
        window->resize(side, side);
        code = window->findChild<QQuickItem *>(QStringLiteral("code"));
    }
    QString error() const { return m_component.errorString(); }

    QQuickWindow *window = nullptr;
    QQuickItem *code = nullptr;

private:
    // Declared before m_root so that it is destroyed after the object it created. The public
    // window and code pointers are borrowed from m_root and end with it.
    QQmlComponent m_component;
    std::unique_ptr<QObject> m_root;
};

class TestQRCodeImage : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the test functions, so the type is registered before either of them creates
    // its engine.
    void initTestCase() { QZXing::registerQMLTypes(); }
    void drawsWhatReadsBack_data();
    void drawsWhatReadsBack();
    void changedContentRedraws();
};

void TestQRCodeImage::drawsWhatReadsBack_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("side");
    // valid and readable differ for an item that is too small: its text encodes, so valid is true,
    // but even the smallest QR code has 21 modules a side and cannot be drawn in 20 pixels.
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("readable");
    QTest::newRow("device code") << QStringLiteral("5KX9-QW2M-7HT4-ZP0A") << 200 << true << true;
    QTest::newRow("text beyond Latin-1") << QStringLiteral("Grüße, Зевс 🔑 ok") << 240 << true << true;
    QTest::newRow("a long fingerprint") << QString(600, QLatin1Char('7')) + QStringLiteral("end") << 400 << true
                                        << true;
    // Fewer pixels than modules and quiet zone: no code at all rather than
    // a cut one.
    QTest::newRow("too small an item") << QStringLiteral("5KX9-QW2M-7HT4-ZP0A") << 20 << true << false;
    // Lower-case letters take a byte each, and the largest QR code holds fewer than 3000 bytes, so
    // encoding fails and valid stays false.
    QTest::newRow("more than a code holds") << QString(8000, QLatin1Char('x')) << 300 << false << false;
    QTest::newRow("empty") << QString() << 120 << false << false;
}

void TestQRCodeImage::drawsWhatReadsBack()
{
    QFETCH(QString, content);
    QFETCH(int, side);
    QFETCH(bool, valid);
    QFETCH(bool, readable);
    QQmlEngine engine;
    CodeWindow view(engine, side);
    QVERIFY2(view.code, qPrintable(view.error()));
    // setContent encodes at once, so valid can be compared before the window has been shown or
    // painted.
    view.code->setProperty("content", content);
    QCOMPARE(view.code->property("valid").toBool(), valid);
    QVERIFY(QTest::qWaitForWindowExposed(view.window));

    const QImage grab = grabbed(view.code);
    // A failed grab has size 0 by 0 and stops here; otherwise its empty reading would pass for the
    // expected result in the rows that are not readable.
    QCOMPARE(grab.size(), QSize(side, side));
    QCOMPARE(readQRCode(grab), readable ? content : QString());
    // The background covers the item, code or not.
    QCOMPARE(grab.pixelColor(0, 0), QColor(Qt::white));
}

void TestQRCodeImage::changedContentRedraws()
{
    QQmlEngine engine;
    CodeWindow view(engine, 220);
    QVERIFY2(view.code, qPrintable(view.error()));
    // The string form of the signal is looked up at run time, which is needed because code is only
    // known as a QQuickItem here.
    QSignalSpy validChanges(view.code, SIGNAL(validChanged()));
    view.code->setProperty("content", QStringLiteral("first"));
    QVERIFY(QTest::qWaitForWindowExposed(view.window));
    QCOMPARE(readQRCode(grabbed(view.code)), QStringLiteral("first"));
    view.code->setProperty("content", QStringLiteral("second"));
    QCOMPARE(readQRCode(grabbed(view.code)), QStringLiteral("second"));
    // Going from empty to "first" flips valid once; "first" to "second" leaves it true and emits
    // nothing. Clearing the content below flips it back, which makes two.
    QCOMPARE(validChanges.count(), 1);
    view.code->setProperty("foreground", QColor(Qt::darkBlue));
    const QImage blue = grabbed(view.code);
    QCOMPARE(readQRCode(blue), QStringLiteral("second"));
    view.code->setProperty("content", QString());
    QCOMPARE(readQRCode(grabbed(view.code)), QString());
    QCOMPARE(validChanges.count(), 2);
}

QTEST_MAIN(TestQRCodeImage)
#include "tst_QRCodeImage.moc"
