#include "zemvoQuickMain.h"

#include <QTest>

namespace {

// Stands in for the application controller: records the continue answers.
class FakeController : public QObject
{
    Q_OBJECT
public:
    QList<bool> resetOrContinue;
    int storesCleared = 0;
    Q_INVOKABLE void clearSettingsStores() { ++storesCleared; }
public slots:
    void slotZOAResetOrContinueOption(bool forceZOA) { resetOrContinue.append(forceZOA); }
};

} // namespace

// The open-access error box: the text and buttons for each case, and where
// each answer goes.
class TestZemvoQuickMainProxy : public QObject
{
    Q_OBJECT

private slots:
    void errorBoxTextAndButtons_data();
    void errorBoxTextAndButtons();
    void refreshRetriesWithTheBoxsValues();
    void continueAndResetGoToTheController();
    void restartConfigurationOnlyClearsTheStores();
};

void TestZemvoQuickMainProxy::errorBoxTextAndButtons_data()
{
    QTest::addColumn<bool>("restartConfiguration");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("detail");
    const QString trouble = "Zemvo Open Access is having trouble starting";
    QTest::newRow("restart, forced")
        << true << true << true << "E1" << trouble + ". ZOA is required for your network, so enterprise"
        << QStringList{"RESTART CONFIGURATION"} << "E1";
    QTest::newRow("restart, optional")
        << true << false << false << "" << trouble + ", so enterprise client configuration"
        << QStringList{"RESTART CONFIGURATION"} << "Configuration from server is either invalid or empty.";
    QTest::newRow("configured, forced") << false << true << true << "" << trouble + ". ZOA is required for your network. Try"
                                        << QStringList{"REFRESH", "RESET APP", "QUIT"} << "Unknown error.";
    QTest::newRow("configured, optional") << false << false << true << "timed out" << trouble + ". Try refreshing"
                                          << QStringList{"REFRESH", "CONTINUE"} << "timed out";
    QTest::newRow("unconfigured, forced") << false << true << false << "" << trouble + ", only if you feel"
                                          << QStringList{"RESET APP", "QUIT"}
                                          << "Configuration from server is either invalid or empty.";
    QTest::newRow("unconfigured, optional") << false << false << false << "" << trouble + ", please click continue"
                                            << QStringList{"CONTINUE"}
                                            << "Configuration from server is either invalid or empty.";
}

void TestZemvoQuickMainProxy::errorBoxTextAndButtons()
{
    QFETCH(bool, restartConfiguration);
    QFETCH(bool, forced);
    QFETCH(bool, configured);
    QFETCH(QString, status);
    QFETCH(QString, opening);
    QFETCH(QStringList, buttons);
    QFETCH(QString, detail);
    const zemvoQuickMain::ZOAProxyErrorBox box =
        zemvoQuickMain::zoaProxyErrorBox(restartConfiguration, forced, configured, status);
    QVERIFY2(box.text.startsWith(opening), qPrintable(box.text));
    QVERIFY2(box.text.endsWith("<br><br><b>ZOA Error:</b> " + detail), qPrintable(box.text));
    QCOMPARE(QVariant(box.buttons).toStringList(), buttons);
    QCOMPARE(box.answers.size(), buttons.size());
}

void TestZemvoQuickMainProxy::refreshRetriesWithTheBoxsValues()
{
    zemvoQuickMain quick(nullptr);
    QObject receiver;
    zemvoQuickMain::ZOAProxyRetry retry;
    retry.doHealthCheck = true;
    retry.forceZOA = false;
    retry.restartServices = true;
    retry.receiver = &receiver;
    retry.receiverSlot = "1slotFinishInit(bool,bool,bool,bool,const QString&)";
    QList<QVariantList> retries;
    connect(&quick, &zemvoQuickMain::sigZOAStartProxyOption, this,
            [&](bool health, bool force, bool restart, QObject *target, const char *slot) {
                retries.append({health, force, restart, quintptr(target), QByteArray(slot)});
            });
    quick.answerZOAProxyError(retry, zemvoQuickMain::ZOARefresh);
    QCOMPARE(retries.size(), 1);
    QCOMPARE(retries.first(), (QVariantList{true, false, true, quintptr(&receiver),
                                            QByteArray("1slotFinishInit(bool,bool,bool,bool,const QString&)")}));
}

void TestZemvoQuickMainProxy::continueAndResetGoToTheController()
{
    FakeController controller;
    zemvoQuickMain quick(&controller);
    zemvoQuickMain::ZOAProxyRetry retry;
    retry.forceZOA = true;
    quick.answerZOAProxyError(retry, zemvoQuickMain::ZOAResetApp);
    retry.forceZOA = false;
    quick.answerZOAProxyError(retry, zemvoQuickMain::ZOAContinue);
    QVERIFY(controller.resetOrContinue.isEmpty()); // queued
    QTRY_COMPARE(controller.resetOrContinue, (QList<bool>{true, false}));
}

// The configuration the proxy cannot start with is dropped: the stores are
// emptied at once and nothing else is asked of the controller.
void TestZemvoQuickMainProxy::restartConfigurationOnlyClearsTheStores()
{
    FakeController controller;
    zemvoQuickMain quick(&controller);
    int retries = 0;
    connect(&quick, &zemvoQuickMain::sigZOAStartProxyOption, this, [&retries] { ++retries; });
    zemvoQuickMain::ZOAProxyRetry retry;
    retry.forceZOA = true;
    quick.answerZOAProxyError(retry, zemvoQuickMain::ZOARestartConfiguration);
    QCOMPARE(controller.storesCleared, 1);
    QTest::qWait(20);
    QVERIFY(controller.resetOrContinue.isEmpty());
    QCOMPARE(retries, 0);
}

QTEST_MAIN(TestZemvoQuickMainProxy)
#include "tst_zemvoQuickMainProxy.moc"
