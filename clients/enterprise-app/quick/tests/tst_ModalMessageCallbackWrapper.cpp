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
    QPointer<ModalMessageCallbackWrapper> wrapper = new ModalMessageCallbackWrapper(callback);
    QVERIFY(!wrapper->parent());
    wrapper->msgBoxCallback(1);
    wrapper->msgBoxCallback(0); // before the deferred delete: ignored
    QCOMPARE(answers, withCallback ? QList<int>{1} : QList<int>{});
    QVERIFY(wrapper);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!wrapper);
}

QTEST_MAIN(TestModalMessageCallbackWrapper)
#include "tst_ModalMessageCallbackWrapper.moc"
