/*
 * Runs a message box's two endings, a button answer and a dismissal, against the wrapper and
 * checks that the first one settles the box and later calls change nothing. The lambdas record
 * what reaches the callbacks. Deferred deletes are then delivered by hand, and the QPointer, which
 * turns null when its object dies, shows that the wrapper is gone.
 */
#include "ModalMessageCallbackWrapper.h"

#include <QPointer>
#include <QTest>

// A box's answer path: one answer, then the wrapper goes.
class TestModalMessageCallbackWrapper : public QObject
{
    Q_OBJECT

private slots:
    void answersOnceAndDeletesItself_data();
    void answersOnceAndDeletesItself();
    void dismissal_data();
    void dismissal();
};

void TestModalMessageCallbackWrapper::answersOnceAndDeletesItself_data()
{
    QTest::addColumn<bool>("withCallback");
    QTest::newRow("with a callback") << true;
    QTest::newRow("without one") << false;
}

void TestModalMessageCallbackWrapper::answersOnceAndDeletesItself()
{
    QFETCH(bool, withCallback);
    QList<int> answers;
    std::function<void(int)> callback;
    if (withCallback)
        callback = [&answers](int index) { answers << index; };
    // On the heap and without a parent, because the wrapper deletes itself; a stack object would
    // be destroyed twice.
    QPointer<ModalMessageCallbackWrapper> wrapper = new ModalMessageCallbackWrapper(callback);
    QVERIFY(!wrapper->parent());
    wrapper->msgBoxCallback(1);
    wrapper->msgBoxCallback(0); // before the deferred delete: ignored
    QCOMPARE(answers, withCallback ? QList<int>{1} : QList<int>{});
    QVERIFY(wrapper);
    // No event loop has run since the answer, so the delete is still queued; a null receiver
    // delivers it whatever object it belongs to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!wrapper);
}

void TestModalMessageCallbackWrapper::dismissal_data()
{
    QTest::addColumn<bool>("ownDismissal");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("dismissals");
    // Dismissing without a handler reports index 0. The msgBoxCallback(1) that follows adds
    // nothing, so the list is {0} and not {0, 1}.
    QTest::newRow("answers like the first button") << false << QList<int>{0} << 0;
    QTest::newRow("the box's own dismissal") << true << QList<int>{} << 1;
}

// Escape closes the box once; a button pressed after it does nothing.
void TestModalMessageCallbackWrapper::dismissal()
{
    QFETCH(bool, ownDismissal);
    QList<int> answers;
    int dismissals = 0;
    std::function<void()> dismissed;
    if (ownDismissal)
        dismissed = [&dismissals] { ++dismissals; };
    QPointer<ModalMessageCallbackWrapper> wrapper =
        new ModalMessageCallbackWrapper([&answers](int index) { answers << index; }, dismissed);
    wrapper->msgBoxDismissed();
    wrapper->msgBoxCallback(1);
    // A second dismissal must not add another 0 to the answers or raise the count to 2.
    wrapper->msgBoxDismissed();
    QTEST(answers, "answers");
    QTEST(dismissals, "dismissals");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!wrapper);
}

QTEST_MAIN(TestModalMessageCallbackWrapper)
#include "tst_ModalMessageCallbackWrapper.moc"
