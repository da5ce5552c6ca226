/*
 * Checks the error box shown when the open-access proxy does not start, at three depths. The pure
 * function that composes text and buttons is tested by table; the real window is then driven with
 * mouse and keyboard; and the answer handler is called directly to see what it passes on. One
 * controller and window serve all tests, so counters are cleared before use. Clearing the stores
 * happens at once, whereas continue and reset reach the controller through the event loop, so
 * tests must let that run before looking.
 */
#include "zemvoQuickMain.h"

#include "ServerModel.h"
#include "ZemvoSettings.h"

#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands in for the application controller: records the continue answers.
class FakeController : public QObject
{
    Q_OBJECT
public:
    QList<bool> resetOrContinue;
    int storesCleared = 0;
    // The controller is handed over as a plain QObject, so this method and the slot below are
    // found by name at run time. A changed name or argument list would still compile, but the call
    // would no longer arrive.
    Q_INVOKABLE void clearSettingsStores() { ++storesCleared; }
public slots:
    // Keeps the values in order of arrival, so a test can tell a reset from a continue and notice
    // a doubled call.
    void slotZOAResetOrContinueOption(bool forceZOA) { resetOrContinue.append(forceZOA); }
};

// Also tells this box from others that the window might show at the same time.
const QString kBoxTitle = QStringLiteral("Zemvo Open Access Status");

// The visible item of that name under the root (a box's buttons come and go
// with their box).
QQuickItem *visibleItem(QQuickItem *root, const QString &name)
{
    // Searches depth first and gives the first match, or null when there is none; the root itself
    // is not tested. An item inside a hidden parent counts as hidden, so a button left over from a
    // closed box is passed over.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name && child->isVisible())
            return child;
        if (QQuickItem *found = visibleItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// The open-access error box: the text and buttons for each case, and where
// each answer goes.
class TestZemvoQuickMainProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void errorBoxTextAndButtons_data();
    void errorBoxTextAndButtons();
    void everyAnswerOfEveryBox_data();
    void everyAnswerOfEveryBox();
    void refreshRetriesWithTheBoxsValues();
    void continueAndResetGoToTheController();
    void restartConfigurationOnlyClearsTheStores();

private:
    // Finds the window's item that shows the boxes. It needs the main window, so it may be called
    // only after initTestCase() has loaded it.
    QObject *layer() const { return zemvoQuickMain::mainWindow()->findChild<QObject *>(QStringLiteral("boxLayer")); }
    QString currentTitle() const;

    QTemporaryDir m_dir;
    FakeController m_controller;
    zemvoQuickMain *m_quick = nullptr;
    QSettings *m_servers = nullptr;
    ServerModel *m_serverModel = nullptr;
    // Raised by the functions that initTestCase() hooks up; everyAnswerOfEveryBox sets both back
    // to zero for each row.
    int m_quits = 0;
    int m_refreshes = 0;
};

void TestZemvoQuickMainProxy::initTestCase()
{
    Q_INIT_RESOURCE(app);
    m_servers = new QSettings(m_dir.filePath("servers.ini"), QSettings::IniFormat, this);
    m_serverModel = new ServerModel(m_servers, nullptr, this);
    m_quick = new zemvoQuickMain(&m_controller);
    // The store and the model share one settings file, so what a test writes there is what the
    // model reads. Both are in place before the window loads.
    m_quick->setServerListStore(m_servers);
    m_quick->setServerModel(m_serverModel);
    // Quitting is replaced by a count; the real thing would end the test run at the first QUIT.
    m_quick->setApplicationQuit([this] { ++m_quits; });
    QVERIFY(m_quick->loadMainWindow(true));
    // A window that is not on screen draws no frames, and the click tests wait for one.
    QVERIFY(QTest::qWaitForWindowExposed(zemvoQuickMain::mainWindow()));
    connect(m_quick, &zemvoQuickMain::sigZOAStartProxyOption, this, [this] { ++m_refreshes; });
}

void TestZemvoQuickMainProxy::cleanupTestCase()
{
    delete m_quick;
}

QString TestZemvoQuickMainProxy::currentTitle() const
{
    // The property holds a script object while a box is up. Anything else means no box and gives
    // an empty title, which the clean-up loop in everyAnswerOfEveryBox uses as its end.
    const QJSValue box = layer()->property("current").value<QJSValue>();
    return box.isObject() ? box.property(QStringLiteral("title")).toString() : QString();
}

void TestZemvoQuickMainProxy::errorBoxTextAndButtons_data()
{
    QTest::addColumn<bool>("restartConfiguration");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("status");
    // How the text must begin; together with the detail at the end it pins both ends and leaves
    // the wording between them free.
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("detail");
    const QString trouble = "Zemvo Open Access is having trouble starting";
    // The restart case wins over the rest: this row is configured, yet it offers neither REFRESH
    // nor QUIT.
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
    // The proxy's words sit inside the box's markup: escaped.
    QTest::newRow("status with markup")
        << false << false << true << "<img src=\"http://127.0.0.1:9/x.png\"> & more" << trouble + ". Try refreshing"
        << QStringList{"REFRESH", "CONTINUE"} << "&lt;img src=&quot;http://127.0.0.1:9/x.png&quot;&gt; &amp; more";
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
    // The order counts too, since a button is known by its index from here on.
    QCOMPARE(QVariant(box.buttons).toStringList(), buttons);
    // Each button needs the answer at its own index; a shorter list would leave a button without
    // one.
    QCOMPARE(box.answers.size(), buttons.size());
}

// The six boxes in the real window, each button clicked and Escape
// pressed: only the explicit buttons clear the stores, reset, continue or
// quit; Escape refreshes where the box offers it and otherwise leaves the
// box up.
void TestZemvoQuickMainProxy::everyAnswerOfEveryBox_data()
{
    QTest::addColumn<bool>("restartConfiguration");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("button"); // -1: Escape
    QTest::addColumn<QString>("outcome");
    // outcomes is one longer than buttons, because Escape takes the last place.
    struct Case {
        const char *name;
        bool restart, forced, configured;
        QStringList buttons;
        QStringList outcomes; // per button, then Escape
    };
    const Case cases[] = {
        {"restart, forced", true, true, true, {"RESTART CONFIGURATION"}, {"cleared", "shown again"}},
        {"restart, optional", true, false, false, {"RESTART CONFIGURATION"}, {"cleared", "shown again"}},
        {"configured, forced", false, true, true, {"REFRESH", "RESET APP", "QUIT"},
         {"refreshed", "reset or continue", "quit", "refreshed"}},
        {"configured, optional", false, false, true, {"REFRESH", "CONTINUE"},
         {"refreshed", "reset or continue", "refreshed"}},
        {"unconfigured, forced", false, true, false, {"RESET APP", "QUIT"},
         {"reset or continue", "quit", "shown again"}},
        {"unconfigured, optional", false, false, false, {"CONTINUE"}, {"reset or continue", "shown again"}},
    };
    for (const Case &c : cases) {
        // Runs one step past the last button for Escape. "configured, forced" has three buttons
        // and so gives four rows, the last with i = 3, button -1 and outcome "refreshed". The six
        // boxes make 16 rows.
        for (int i = 0; i <= c.buttons.size(); ++i) {
            const bool escape = i == c.buttons.size();
            const QString name = QStringLiteral("%1: %2").arg(c.name, escape ? QStringLiteral("Escape") : c.buttons[i]);
            QTest::newRow(qPrintable(name)) << c.restart << c.forced << c.configured << (escape ? -1 : i)
                                            << c.outcomes[i];
        }
    }
}

void TestZemvoQuickMainProxy::everyAnswerOfEveryBox()
{
    QFETCH(bool, restartConfiguration);
    QFETCH(bool, forced);
    QFETCH(bool, configured);
    QFETCH(int, button);
    QFETCH(QString, outcome);
    // forced and configured are not arguments of the call that shows the box; they reach it
    // through the stored settings and the model.
    ZemvoSettings::setForceZOA(*m_servers, forced);
    // Removes what an earlier row stored, so a row without configuration really has none.
    m_servers->remove(QStringLiteral("proxycfg"));
    static quint32 modified = 0; // each change carries a new time
    if (configured)
        ZemvoSettings::setProxyConfig(*m_servers, ++modified, QStringLiteral("{\"edges\":[]}"));
    // Makes sure that the model has noticed the change; otherwise the wrong box would appear and
    // the failure would point elsewhere.
    QCOMPARE(m_serverModel->isZOAProxyConfigured(), configured);
    m_controller.resetOrContinue.clear();
    m_controller.storesCleared = 0;
    m_quits = 0;
    m_refreshes = 0;
    QObject receiver;
    QQuickWindow *window = zemvoQuickMain::mainWindow();
    // Made before the box is asked for, so the frame that draws it cannot be missed.
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    m_quick->showZOAProxyError(true, true, false, QString(), &receiver, "slotBootStrapDone", restartConfiguration);
    QCOMPARE(currentTitle(), kBoxTitle);
    QVERIFY(drawn.wait(5000)); // laid out and drawn: the buttons are where they show

    if (button < 0) {
        QTest::keyClick(window, Qt::Key_Escape);
    } else {
        QQuickItem *item = visibleItem(window->contentItem(), QStringLiteral("boxButton%1").arg(button));
        // A button that is absent or hidden stops the row here instead of sending a click to
        // nowhere.
        QVERIFY(item);
        // The centre is first taken in the button's own coordinates, then turned into window ones:
        // a button of 120 by 40 at (300, 200) is clicked at (360, 220).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    QTest::qWait(20); // the controller's slot is queued

    // Read before the clean-up below answers the box; an empty title means that it has closed.
    const QString shownAfter = currentTitle();
    QString seen;
    if (m_controller.storesCleared)
        seen += "cleared";
    if (m_refreshes)
        seen += "refreshed";
    if (!m_controller.resetOrContinue.isEmpty())
        seen += "reset or continue";
    if (m_quits)
        seen += "quit";
    // Counts only if nothing was triggered and the box is still up. A box that vanished without
    // effect leaves the text empty and fails the row, and two different effects join into a text
    // that no row expects.
    if (seen.isEmpty() && shownAfter == kBoxTitle)
        seen = "shown again";
    QCOMPARE(seen, outcome);
    // Catches the same effect happening twice: two refreshes would still read "refreshed" above,
    // but the sum would be 2.
    QCOMPARE(m_controller.storesCleared + m_refreshes + m_controller.resetOrContinue.size() + m_quits,
             outcome == "shown again" ? 0 : 1);
    // Answer what is left, so the next row starts with no box.
    while (!currentTitle().isEmpty())
        QVERIFY(QMetaObject::invokeMethod(layer(), "answer", Q_ARG(QVariant, 0)));
    // Answering a box left by Escape may queue a call to the controller, as RESET APP does. It has
    // to arrive now, or it would be counted in the next row after the lists are cleared.
    QTest::qWait(20);
}

void TestZemvoQuickMainProxy::refreshRetriesWithTheBoxsValues()
{
    QObject receiver;
    // Filled by hand and passed straight to the answer handler, so no box is shown. force differs
    // from the other two flags, so swapping it with either of them would be noticed.
    zemvoQuickMain::ZOAProxyRetry retry;
    retry.doHealthCheck = true;
    retry.forceZOA = false;
    retry.restartServices = true;
    retry.receiver = &receiver;
    // The leading 1 is what Qt's SLOT() macro puts before a signature. The receiver has no such
    // slot, which does not matter, as the text is merely passed along and compared.
    retry.receiverSlot = "1slotFinishInit(bool,bool,bool,bool,const QString&)";
    QList<QVariantList> retries;
    const auto c = connect(m_quick, &zemvoQuickMain::sigZOAStartProxyOption, this,
                           [&](bool health, bool force, bool restart, QObject *target, const char *slot) {
                               // The pointer is kept as a number and the slot's name as bytes, so
                               // that both can be compared inside a variant list.
                               retries.append({health, force, restart, quintptr(target), QByteArray(slot)});
                           });
    m_quick->answerZOAProxyError(retry, zemvoQuickMain::ZOARefresh);
    // Cut before the checks: the function writes to a local list, and a failing check would return
    // and leave a later signal writing to a list that is gone.
    disconnect(c);
    QCOMPARE(retries.size(), 1);
    QCOMPARE(retries.first(), (QVariantList{true, false, true, quintptr(&receiver),
                                            QByteArray("1slotFinishInit(bool,bool,bool,bool,const QString&)")}));
}

void TestZemvoQuickMainProxy::continueAndResetGoToTheController()
{
    m_controller.resetOrContinue.clear();
    zemvoQuickMain::ZOAProxyRetry retry;
    // Reset goes with true and continue with false. Both end in the same slot, so the value it
    // receives is all that tells them apart.
    retry.forceZOA = true;
    m_quick->answerZOAProxyError(retry, zemvoQuickMain::ZOAResetApp);
    retry.forceZOA = false;
    m_quick->answerZOAProxyError(retry, zemvoQuickMain::ZOAContinue);
    QVERIFY(m_controller.resetOrContinue.isEmpty()); // queued
    // Waits for the event loop to deliver both calls; the list also proves that they arrive in the
    // order of the answers.
    QTRY_COMPARE(m_controller.resetOrContinue, (QList<bool>{true, false}));
}

// The configuration the proxy cannot start with is dropped: the stores are
// emptied at once and nothing else is asked of the controller.
void TestZemvoQuickMainProxy::restartConfigurationOnlyClearsTheStores()
{
    m_controller.resetOrContinue.clear();
    m_controller.storesCleared = 0;
    int retries = 0;
    const auto c = connect(m_quick, &zemvoQuickMain::sigZOAStartProxyOption, this, [&retries] { ++retries; });
    zemvoQuickMain::ZOAProxyRetry retry;
    retry.forceZOA = true;
    m_quick->answerZOAProxyError(retry, zemvoQuickMain::ZOARestartConfiguration);
    // Checked with no wait in between, which shows that the call is direct and not queued.
    QCOMPARE(m_controller.storesCleared, 1);
    // Gives a wrongly queued call the time to arrive; without it the empty list below would prove
    // nothing.
    QTest::qWait(20);
    disconnect(c);
    QVERIFY(m_controller.resetOrContinue.isEmpty());
    QCOMPARE(retries, 0);
}

QTEST_MAIN(TestZemvoQuickMainProxy)
#include "tst_zemvoQuickMainProxy.moc"
