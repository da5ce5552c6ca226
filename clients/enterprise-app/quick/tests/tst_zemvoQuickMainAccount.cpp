// Account actions of the front controller over a signed-in SQLCipher store:
// the device list's labels under a fixed locale and clock, device requests
// and their answers, the new-device box, networks, invites, the own
// picture (kept when the server refuses a new one), the password check,
// presence, automatic login, raising the window and the drag cursor. The
// window is a small QML file that records what the controller asks of it;
// requests are answered by the test.
#include "ConvoListTestSupport.h"
#include "RowTestSession.h"

#include "ActiveConvoController.h"
#include "DashboardData.h"
#include "EnvironmentMgr.h"
#include "PasswordCheckHelper.h"
#include "ProductIdentity.h"
#include "Settings.h"
#include "zemvoQuickMain.h"

#include <QSysInfo>

#include "ZemvoAccountInfoGetContext.h"
#include "ZemvoDeviceMan.h"
#include "ZemvoDeviceSuspendContext.h"
#include "ZemvoLinkExternalIDContext.h"
#include "ZemvoVerifyExternalIDContext.h"
#include "ZemvoAccount.h"
#include "ZemvoSession.h"
#include "ZemvoNetworkJoinContext.h"
#include "ZemvoNetworkRefuseContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserProfileSetContext.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ZemvoCore;

namespace {

// The window root keeps what it is asked in two arrays, boxes and calls, which windowList reads
// back as string lists. A box is stored as title, colon, space and text, so a box without a title
// starts with ": ". lastCallback holds on to the answer object of the newer kind of box, so that a
// test can press one of its buttons itself.
const char *const kWindow = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    property var boxes: []
    property var calls: []
    property var lastCallback: null
    function showMessageBox(msg, title, buttons, callback, forceDialog) { boxes.push(title + ": " + msg) }
    function showNewMessageBox(msg, title, buttons, primaryIndex, callback, a, b, alignCenter, titleColor) {
        boxes.push(title + ": " + msg + " [" + buttons.join(",") + "] " + primaryIndex)
        lastCallback = callback
    }
    function hideNewMessageBox() { calls.push("hideNewMessageBox") }
    function showAddOtherDeviceScreen(supportBackup) { calls.push("showAddOtherDeviceScreen " + supportBackup) }
    function showNetworkTile(id, name, admin, onNetworkZero) { calls.push(["tile", id, name, admin, onNetworkZero].join(" ")) }
}
)";

// The application controller as the front controller reaches it, by name.
class MainController : public QObject
{
    Q_OBJECT
public:
    // Handed out by applicationState(). It stays 0 unless a test sets it before it makes its
    // request.
    int state = 0;
    // One log for the four slots below, in the order of the calls; the first word of an entry
    // tells which slot was called.
    QStringList calls;
    // Q_INVOKABLE puts the method into the meta-object, without which it could not be called by
    // its name.
    Q_INVOKABLE int applicationState() const { return state; }
signals:
    // The tests emit the two signals themselves, to see that the front controller has connected to
    // them.
    void signalChangePasswordCompleted(bool success, QString message, bool forceLogout);
    void signalOnlineFlag(bool online);
public slots:
    void showTrayMsg(QString msg) { calls << "tray " + msg; }
    void inviteByEmail(QString email) { calls << "email " + email; }
    void inviteByPhone(QString phone) { calls << "phone " + phone; }
    void updateNetworkInfo(QString id) { calls << "network " + id; }
};

// The last login is in seconds since the epoch. Tests that don't look at the label pass a plain 1.
ZemvoAccountInfo::DeviceEntry device(const QString &appId, const QString &type, const QString &id, qint64 lastLogin)
{
    ZemvoAccountInfo::DeviceEntry entry;
    entry.appId = appId;
    entry.deviceType = type;
    entry.deviceId = id;
    entry.lastLogin = lastLogin;
    return entry;
}

// Three columns: red, green, blue; the middle one is the square of a
// landscape picture.
QImage columns(int width, int height, int side)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Everything starts out green, so the loop has to paint the two side bands alone.
    image.fill(Qt::green);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With 400x300 and a side of 50, x from 0 to 49 turns red, 350 to 399 turns blue, and
            // the 300 columns between stay green. With a side of 0 neither condition can hold and
            // the picture stays green all over.
            if (x < side)
                image.setPixel(x, y, qRgb(255, 0, 0));
            else if (x >= width - side)
                image.setPixel(x, y, qRgb(0, 0, 255));
        }
    return image;
}

} // namespace

// The store, the session and the directory live as long as the test object, while the dashboard,
// the application controller and the front controller are made anew around each test. A preference
// changed in one test is therefore still changed in the next one, unless the test puts it back.
class tst_ZemvoQuickMainAccount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test runs init and cleanup around each data row too, so a row starts with an empty window
    // and an empty queue.
    void init();
    void cleanup();
    void cleanupTestCase();

    void deviceLabels_data();
    void deviceLabels();
    void deviceRefreshListsEveryDevice();
    void deviceAnswersWhileSuspendingAreDropped();
    void deviceSuspend();
    void phoneConnectionsReachTheSettingsPage();
    void newDeviceBox();
    void networks();
    void leavingANetworkChecksThePassword();
    void invites();
    void profilePictureCrop_data();
    void profilePictureCrop();
    void profilePictureOnlyAfterTheServerTookIt();
    void passwordChecks();
    void passwordChangeResult();
    void presence();
    void networkOptionsReachThePreferences();
    void autoLogin();
    void dragCursor();
    void raise();
    void controllerStateReachesTheWindow();
    void supportPageNamesTheRunningSystem();

private:
    // Reads from the static main window, so it needs the window that init has loaded. The lists
    // grow during a test and are not emptied by reading: a check after a second action sees the
    // entries of the first as well.
    QStringList windowList(const char *name) const
    {
        return zemvoQuickMain::mainWindow()->property(name).toStringList();
    }
    // Gives null when the queue holds no request or more than one, and also when the one request
    // is of another type, so a QVERIFY on the result checks all of this at once. The request stays
    // in the queue; a test that makes another one has to clear the queue first.
    template<typename Context>
    Context *onlyQueued() const
    {
        return m_queued.size() == 1 ? qobject_cast<Context *>(m_queued.first().data()) : nullptr;
    }

    ConvoListTest::Store m_store;
    ZemvoCore::ZemvoSession::Ptr m_session;
    QTemporaryDir m_dir;
    // Members are destroyed in reverse order, so the front controller goes before the two objects
    // whose raw pointers it was given. cleanup keeps the same order.
    std::unique_ptr<DashboardData> m_dashboard;
    std::unique_ptr<MainController> m_mainController;
    std::unique_ptr<zemvoQuickMain> m_quick;
    // A QPointer turns null when its request is deleted, which lets a test see that a handler
    // released the request and lets cleanup delete just what is left.
    QList<QPointer<ZemvoRequestContext>> m_queued;
    // The statuses the front controller gave to its presence sink, oldest first.
    QList<int> m_presence;
};

void tst_ZemvoQuickMainAccount::initTestCase()
{
    QVERIFY(m_store.open(QStringLiteral("ann")));
    // The session the account actions check passwords against.
    m_session = ZemvoCore::ZemvoSession::login(new ZemvoAccount(1), RowTest::password, RowTest::deviceId, 5980401);
    QVERIFY(m_session);
    QCOMPARE(m_session->status(), 1);
    // The front controller is never handed this session, so the login itself must have made it the
    // active one.
    QCOMPARE(ZemvoCore::ZemvoSession::activeSession(), m_session);
    // The file object closes at the end of this function, so the text is on disk before init loads
    // it for the first time.
    QFile window(m_dir.filePath(QStringLiteral("window.qml")));
    QVERIFY(window.open(QIODevice::WriteOnly));
    window.write(kWindow);
}

void tst_ZemvoQuickMainAccount::init()
{
    m_dashboard = std::make_unique<DashboardData>();
    m_mainController = std::make_unique<MainController>();
    // The front controller gets raw pointers, so the objects behind them must exist before it and
    // outlive it.
    m_quick = std::make_unique<zemvoQuickMain>(m_mainController.get(), m_store.settings.get(), m_dashboard.get());
    // Loading the window again for each test gives it fresh, empty arrays; checks on the exact
    // content or size of boxes and calls rely on that.
    QVERIFY(m_quick->loadMainWindow(false, QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("window.qml"))), {}));
    m_queued.clear();
    // The queue accepts a request and runs nothing. A test plays the server: it fills in the
    // result fields and emits signalRequestCompleted itself.
    m_quick->setTaskQueue([this](ZemvoRequestContext *context) {
        m_queued.append(context);
        return true;
    });
    m_presence.clear();
    m_quick->setPresenceSink([this](int status) { m_presence.append(status); });
}

void tst_ZemvoQuickMainAccount::cleanup()
{
    // Requests that were already released show up as null here, and deleting null does nothing.
    // What is deleted for real are the requests that a test left unanswered.
    for (const auto &context : qAsConst(m_queued))
        delete context.data();
    m_quick.reset();
    m_mainController.reset();
    m_dashboard.reset();
    // Deferred deletes wait for an event loop to deliver them. Sending them by hand frees the
    // objects now, before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_ZemvoQuickMainAccount::cleanupTestCase()
{
    // The test's own reference is dropped before the session is closed, and the store, which was
    // opened first, is closed last.
    m_session.reset();
    ZemvoCore::ZemvoSession::closeSession(true);
    m_store.close();
}

void tst_ZemvoQuickMainAccount::deviceLabels_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("lastLogin");
    QTest::addColumn<QString>("text");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // Makes a UTC time in December 2026; the rows are judged from 2:00 pm on the 20th.
    const auto at = [](int day, int hour, int minute) { return QDateTime(QDate(2026, 12, day), QTime(hour, minute), Qt::UTC); };
    QTest::newRow("today") << us << at(20, 9, 30) << "Today, 9:30 am";
    QTest::newRow("today, just past midnight") << us << at(20, 0, 1) << "Today, 12:01 am";
    QTest::newRow("yesterday evening") << us << at(19, 21, 5) << "Yesterday, 9:05 pm";
    // Yesterday goes by the calendar day and not by 24 hours: midnight on the 19th lies 38 hours
    // before the clock's 2:00 pm on the 20th and still counts.
    QTest::newRow("yesterday, first minute") << us << at(19, 0, 0) << "Yesterday, 12:00 am";
    QTest::newRow("three days ago") << us << at(17, 21, 5) << "12/17/26 9:05 pm";
    // The same day and month a year earlier must not pass for today, so the comparison has to
    // include the year.
    QTest::newRow("a year ago") << us << QDateTime(QDate(2025, 12, 20), QTime(8, 0), Qt::UTC) << "12/20/25 8:00 am";
    // The locale decides between a 12-hour and a 24-hour clock and the form of the date, while the
    // word for the day stays English.
    QTest::newRow("24-hour, yesterday") << de << at(19, 21, 5) << "Yesterday, 21:05";
    QTest::newRow("24-hour, three days ago") << de << at(17, 21, 5) << "17.12.26 21:05";
}

void tst_ZemvoQuickMainAccount::deviceLabels()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, lastLogin);
    QFETCH(QString, text);
    const QDateTime now(QDate(2026, 12, 20), QTime(14, 0), Qt::UTC);
    // Seconds carry no time zone. The rows expect the UTC hours unshifted, which is the zone that
    // now is in.
    QCOMPARE(zemvoQuickMain::deviceLastLoginText(lastLogin.toSecsSinceEpoch(), now, locale), text);
}

void tst_ZemvoQuickMainAccount::deviceRefreshListsEveryDevice()
{
    const QDateTime now(QDate(2026, 12, 20), QTime(14, 0), Qt::UTC);
    // With the clock and the locale fixed, the labels below don't depend on the machine or the day
    // the test runs.
    m_quick->setClock([now] { return now; });
    m_quick->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QSignalSpy added(m_dashboard.get(), &DashboardData::deviceAdded);
    m_quick->slotDeviceRefresh();
    auto *context = onlyQueued<ZemvoAccountInfoGetContext>();
    QVERIFY(context);
    ZemvoAccountInfo info;
    // One hour before 2:00 pm gives "Today, 1:00 pm", and one day before gives "Yesterday, 2:00
    // pm".
    info.devices = {device("app-1", "Desktop", "ann-pc", now.addSecs(-3600).toSecsSinceEpoch()),
                    device("app-2", "Phone", "ann-phone", now.addDays(-1).toSecsSinceEpoch())};
    // The answer does not travel in the request: the handler finds the devices in the shared
    // ZemvoDeviceMan. They must be set before the completion signal is emitted.
    ZemvoDeviceMan::instance().setInfo(info);
    emit context->signalRequestCompleted(context);
    QCOMPARE(added.count(), 2);
    QCOMPARE(added.at(0), (QList<QVariant>{"app-1", "Desktop", "ann-pc", "Today, 1:00 pm"}));
    QCOMPARE(added.at(1), (QList<QVariant>{"app-2", "Phone", "ann-phone", "Yesterday, 2:00 pm"}));
    // The handler releases the request by a deferred delete, so the pointer turns null only once
    // these events are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_queued.first()); // released by its handler
}

void tst_ZemvoQuickMainAccount::deviceAnswersWhileSuspendingAreDropped()
{
    m_mainController->state = 10; // suspending
    QSignalSpy added(m_dashboard.get(), &DashboardData::deviceAdded);
    // The request is still made in this state; it is the answer that gets dropped.
    m_quick->slotDeviceRefresh();
    auto *context = onlyQueued<ZemvoAccountInfoGetContext>();
    QVERIFY(context);
    ZemvoAccountInfo info;
    // The list holds a device, so the count of zero below comes from the state and not from an
    // empty answer.
    info.devices = {device("app-1", "Desktop", "ann-pc", 1)};
    ZemvoDeviceMan::instance().setInfo(info);
    emit context->signalRequestCompleted(context);
    QCOMPARE(added.count(), 0);
}

void tst_ZemvoQuickMainAccount::deviceSuspend()
{
    ZemvoAccountInfo info;
    // The suspend looks the application ID up in this list. An ID that isn't there asks the server
    // nothing, and the name reported at the end, "Phone ann-phone", is put together from the
    // entry's type and ID.
    info.devices = {device("app-1", "Desktop", "ann-pc", 1), device("app-2", "Phone", "ann-phone", 1)};
    ZemvoDeviceMan::instance().setInfo(info);
    QSignalSpy suspended(m_dashboard.get(), &DashboardData::deviceSuspended);
    m_quick->slotDeviceSuspend(QStringLiteral("app-unknown"));
    QVERIFY(m_queued.isEmpty());
    for (const bool success : {true, false}) {
        // Drops the request of the round before, as onlyQueued wants exactly one.
        m_queued.clear();
        m_quick->slotDeviceSuspend(QStringLiteral("app-2"));
        auto *context = onlyQueued<ZemvoDeviceSuspendContext>();
        QVERIFY(context);
        QCOMPARE(context->appId, QStringLiteral("app-2"));
        // A status of 0 is reported as success and 17 as failure; the signal is sent in both
        // cases, with the outcome as its last value.
        context->apiStatus = success ? 0 : 17;
        emit context->signalRequestCompleted(context);
        QCOMPARE(suspended.takeFirst(), (QList<QVariant>{"app-2", "Phone ann-phone", success}));
    }
}

// The settings page's phone numbers: the list read from the account, a link
// and a removal with their outcome, a confirmation.
void tst_ZemvoQuickMainAccount::phoneConnectionsReachTheSettingsPage()
{
    QSignalSpy added(m_dashboard.get(), &DashboardData::connectionAdded);
    QSignalSpy deleted(m_dashboard.get(), &DashboardData::connectionDeleted);
    QSignalSpy verified(m_dashboard.get(), &DashboardData::connectionVerified);
    m_quick->slotIdConnectionsRefresh();
    auto *info = onlyQueued<ZemvoAccountInfoGetContext>();
    QVERIFY(info);
    ZemvoAccountInfo account;
    // The address goes into kind1Ids and the numbers into kind2Ids. The settings page must hear of
    // the second kind alone.
    account.kind1Ids[0] = ZemvoAccountInfo::IdEntry{"ann@example.org", 1, true};
    account.kind2Ids[0] = ZemvoAccountInfo::IdEntry{"+15550100", 2, true};
    // Index 1 is left unfilled, and still just the two numbers may arrive.
    account.kind2Ids[2] = ZemvoAccountInfo::IdEntry{"+15550101", 2, false};
    ZemvoDeviceMan::instance().setInfo(account);
    emit info->signalRequestCompleted(info);
    // The second value follows the entry's own true or false, and the third is the outcome of the
    // request, which is true for numbers read from the account.
    QCOMPARE(added.takeFirst(), (QList<QVariant>{"+15550100", true, true}));
    QCOMPARE(added.takeFirst(), (QList<QVariant>{"+15550101", false, true}));
    QVERIFY(added.isEmpty()); // the e-mail address is no phone connection

    // Four rounds: linking and removing, each with a success and a failure.
    for (const bool remove : {false, true}) {
        for (const bool success : {true, false}) {
            m_queued.clear();
            m_quick->slotIdConnectionRequest(QStringLiteral("+15550102"), remove);
            auto *link = onlyQueued<ZemvoLinkExternalIDContext>();
            QVERIFY(link);
            QCOMPARE(link->idType, 2);
            QCOMPARE(link->remove, remove);
            link->apiStatus = success ? 0 : 9;
            emit link->signalRequestCompleted(link);
            // A removal is answered by connectionDeleted and a link by connectionAdded. A new link
            // is reported with false as its second value even on success, since the number still
            // waits for its code.
            if (remove)
                QCOMPARE(deleted.takeFirst(), (QList<QVariant>{"+15550102", success}));
            else
                QCOMPARE(added.takeFirst(), (QList<QVariant>{"+15550102", false, success}));
        }
    }
    m_queued.clear();
    m_quick->slotVerifyIdConnectionRequest(QStringLiteral("+15550102"), QStringLiteral("123456"));
    auto *verify = onlyQueued<ZemvoVerifyExternalIDContext>();
    QVERIFY(verify);
    QCOMPARE(verify->code, QStringLiteral("123456"));
    // The status is left as the request was made with it, which counts as success.
    emit verify->signalRequestCompleted(verify);
    QCOMPARE(verified.takeFirst(), (QList<QVariant>{"+15550102", true}));
    // The device manager is shared by the whole process, so its numbers would otherwise be there
    // for later tests.
    ZemvoDeviceMan::instance().clear();
}

void tst_ZemvoQuickMainAccount::newDeviceBox()
{
    // With the second flag set, the request just takes the box away: no tray message and no new
    // box.
    m_quick->slotDeviceAddRequest(true, true);
    QCOMPARE(windowList("calls"), QStringList{"hideNewMessageBox"});
    QVERIFY(windowList("boxes").isEmpty());
    QVERIFY(m_mainController->calls.isEmpty());

    m_quick->slotDeviceAddRequest(true, false);
    QCOMPARE(m_mainController->calls, QStringList{"tray Did you just sign-in? Your Zemvo account is being used to "
                                                  "sign-in to a new device."});
    // The 1 at the end is the index of the primary button, counted from zero, so APPROVE is the
    // one highlighted.
    QCOMPARE(windowList("boxes"), QStringList{"Did you just sign-in?: Your Zemvo account is being used to sign-in "
                                              "to a new device. [Deny,APPROVE] 1"});
    // The box answers through an object and not a script function: the test presses a button by
    // calling msgBoxCallback with its index.
    QObject *callback = zemvoQuickMain::mainWindow()->property("lastCallback").value<QObject *>();
    QVERIFY(callback);
    QMetaObject::invokeMethod(callback, "msgBoxCallback", Q_ARG(int, 1));
    // The "true" is the first flag of the request that opened the box, carried along until the
    // button is pressed.
    QCOMPARE(windowList("calls").last(), QStringLiteral("showAddOtherDeviceScreen true"));

    m_quick->slotDeviceAddRequest(false, false);
    // The second box came with a callback of its own, so the earlier pointer must not be used
    // again.
    callback = zemvoQuickMain::mainWindow()->property("lastCallback").value<QObject *>();
    QMetaObject::invokeMethod(callback, "msgBoxCallback", Q_ARG(int, 0)); // Deny
    // Still the two calls from before, the hidden box and the opened screen: denying adds none.
    QCOMPARE(windowList("calls").size(), 2);
}

void tst_ZemvoQuickMainAccount::networks()
{
    m_quick->slotJoinNetwork(QStringLiteral("net-7"));
    auto *join = onlyQueued<ZemvoNetworkJoinContext>();
    QVERIFY(join);
    QCOMPARE(join->networkId, QStringLiteral("net-7"));
    QVERIFY(join->extraIds.isEmpty());
    // A join that succeeded makes the application controller refresh that network's information.
    emit join->signalRequestCompleted(join);
    QCOMPARE(m_mainController->calls, QStringList{"network net-7"});

    m_queued.clear();
    // Leaving is a join of the network "0", which is why the failure below speaks of leaving.
    m_quick->slotJoinNetwork(QStringLiteral("0"));
    join = onlyQueued<ZemvoNetworkJoinContext>();
    // With this status the server's own text is shown in the box.
    join->apiStatus = 61;
    join->resultText = QStringLiteral("You are the last administrator");
    emit join->signalRequestCompleted(join);
    QCOMPARE(windowList("boxes"), QStringList{"Leave Network Failed: You are the last administrator"});
    // A failed request must not refresh the network, so the one call from the first join is still
    // alone.
    QCOMPARE(m_mainController->calls.size(), 1);

    m_queued.clear();
    m_quick->slotJoinNetwork(QStringLiteral("net-8"));
    join = onlyQueued<ZemvoNetworkJoinContext>();
    join->apiStatus = 12; // any other failure: only the log
    emit join->signalRequestCompleted(join);
    QCOMPARE(windowList("boxes").size(), 1);

    m_queued.clear();
    m_quick->slotRefuseNetwork(QStringLiteral("net-9"));
    auto *refuse = onlyQueued<ZemvoNetworkRefuseContext>();
    QVERIFY(refuse);
    QCOMPARE(refuse->networkIds, QStringList{"net-9"});
    emit refuse->signalRequestCompleted(refuse);
    QCOMPARE(windowList("boxes").size(), 1);

    m_quick->showNetworkTile(QStringLiteral("net-9"), QStringLiteral("Acme"), QStringLiteral("admin@acme.test"));
    // The four parts before the last one, with their spaces, take 32 characters, so the cut at 36
    // ends inside the word "false", the value of onNetworkZero.
    QCOMPARE(windowList("calls").last().left(36), QStringLiteral("tile net-9 Acme admin@acme.test fals"));
}

void tst_ZemvoQuickMainAccount::leavingANetworkChecksThePassword()
{
    // The password is checked before anything is queued, so a wrong one ends in a box and the
    // server is never asked.
    m_quick->slotLeaveNetwork(QStringLiteral("not the password"));
    QVERIFY(m_queued.isEmpty());
    QCOMPARE(windowList("boxes"), QStringList{": Incorrect credentials - please try again."});
    m_quick->slotLeaveNetwork(RowTest::password);
    auto *join = onlyQueued<ZemvoNetworkJoinContext>();
    QVERIFY(join);
    QCOMPARE(join->networkId, QStringLiteral("0"));
}

void tst_ZemvoQuickMainAccount::invites()
{
    const QString self = getSelfUser()->getUserID();
    QVERIFY(!self.isEmpty());
    // The user's own address is given in capitals and with blanks around it. It is recognised only
    // if trimming and lower-casing come before the comparison.
    m_quick->slotInviteFromEmail("  " + self.toUpper() + " ");
    m_quick->slotInviteFromEmail("   ");
    QVERIFY(m_mainController->calls.isEmpty());
    // An address is passed on trimmed and in lower case, while a phone number goes through as it
    // was typed. Blank or empty input is ignored without a message.
    m_quick->slotInviteFromEmail(QStringLiteral(" Bob@Example.TEST "));
    m_quick->slotInviteFromCell(QString());
    m_quick->slotInviteFromCell(QStringLiteral("+1 555 0100"));
    QCOMPARE(m_mainController->calls, (QStringList{"email bob@example.test", "phone +1 555 0100"}));
}

void tst_ZemvoQuickMainAccount::profilePictureCrop_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("cropped");
    QTest::newRow("landscape 400x300") << QSize(400, 300) << QSize(200, 200);
    QTest::newRow("portrait 300x400") << QSize(300, 400) << QSize(200, 200);
    // The result is 200x200 whatever the input, so a smaller picture is scaled up.
    QTest::newRow("small square") << QSize(50, 50) << QSize(200, 200);
}

void tst_ZemvoQuickMainAccount::profilePictureCrop()
{
    QFETCH(QSize, size);
    QFETCH(QSize, cropped);
    const bool landscape = size.width() > size.height();
    // The picture is always built lying down. For 400 by 300 the side is (400 - 300) / 2 = 50,
    // exactly what a centred crop cuts off at each end.
    QImage image = columns(landscape ? size.width() : size.height(), landscape ? size.height() : size.width(),
                           (qMax(size.width(), size.height()) - qMin(size.width(), size.height())) / 2);
    // Turning it by 90 degrees makes 300x400 out of 400x300 and moves the bands to the top and
    // bottom. The square row is turned as well, which changes nothing as it is all green.
    if (!landscape)
        image = image.transformed(QTransform().rotate(90));
    QCOMPARE(image.size(), size);
    const QImage picture = zemvoQuickMain::profilePictureFrom(image);
    QCOMPARE(picture.size(), cropped);
    // Only the middle square is kept: no red or blue at its edges.
    for (const QPoint p : {QPoint(0, 0), QPoint(199, 199), QPoint(0, 199), QPoint(199, 0), QPoint(100, 100)})
        QCOMPARE(QColor(picture.pixel(p)).green() > 200 && QColor(picture.pixel(p)).red() < 60, true);
}

// A refused picture leaves the stored one; an accepted one replaces it.
void tst_ZemvoQuickMainAccount::profilePictureOnlyAfterTheServerTookIt()
{
    ZemvoUser *self = getSelfUser();
    QImage before(200, 200, QImage::Format_RGB32);
    before.fill(Qt::red);
    self->setUserImage(&before);
    // The later comparison uses what the user object gives back, not the image handed in, so it
    // doesn't matter whether storing changes the format.
    const QImage stored = self->getUserImage();
    QVERIFY(!stored.isNull());

    const QString path = m_dir.filePath(QStringLiteral("new.png"));
    QVERIFY(columns(400, 300, 50).save(path));
    m_quick->changeSelfProfilePicFrom(path);
    auto *upload = onlyQueued<ZemvoUserProfileSetContext>();
    QVERIFY(upload);
    QVERIFY(!upload->imageBytes.isEmpty());
    // The picture is already cropped and scaled when it is uploaded: the file has 400x300, the
    // bytes decode to 200x200.
    QCOMPARE(QImage::fromData(upload->imageBytes).size(), QSize(200, 200));
    upload->apiStatus = 9;
    // The box shows a fixed text; this one from the server does not appear in it.
    upload->resultText = QStringLiteral("refused");
    emit upload->signalRequestCompleted(upload);
    QCOMPARE(self->getUserImage(), stored);
    QCOMPARE(windowList("boxes"), QStringList{": Unable to save new profile image"});

    m_queued.clear();
    m_quick->changeSelfProfilePicFrom(path);
    upload = onlyQueued<ZemvoUserProfileSetContext>();
    emit upload->signalRequestCompleted(upload);
    const QImage after = self->getUserImage();
    QCOMPARE(after.size(), QSize(200, 200));
    QVERIFY(after != stored);
    // Green in the corner shows two things: the red picture from before is gone, and the red band
    // of the file was cut off.
    QVERIFY(QColor(after.pixel(0, 0)).green() > 200);

    m_queued.clear();
    // The name ends in .png but the content is text. Loading fails, so nothing is uploaded and the
    // stored picture is not touched.
    QFile notAnImage(m_dir.filePath(QStringLiteral("notes.png")));
    QVERIFY(notAnImage.open(QIODevice::WriteOnly));
    notAnImage.write("plain text");
    notAnImage.close();
    m_quick->changeSelfProfilePicFrom(notAnImage.fileName());
    QVERIFY(m_queued.isEmpty());
    QCOMPARE(windowList("boxes").last(), QStringLiteral(": Unable to load new profile image"));
}

// The helper's own check asks the real session on a pool thread.
void tst_ZemvoQuickMainAccount::passwordChecks()
{
    PasswordCheckHelper helper;
    QSignalSpy results(&helper, &PasswordCheckHelper::passwordCheckResult);
    helper.checkPassword(RowTest::password);
    // The answer comes from another thread as a signal, and wait() runs the event loop that
    // delivers it. Taking the first entry out afterwards makes sure that the second check reads
    // its own result.
    QVERIFY(results.wait(20000));
    QCOMPARE(results.takeFirst().first().toBool(), true);
    helper.checkPassword(QStringLiteral("Correct horse"));
    QVERIFY(results.wait(20000));
    QCOMPARE(results.takeFirst().first().toBool(), false);
}

void tst_ZemvoQuickMainAccount::passwordChangeResult()
{
    // Set first, so that finding it cleared afterwards means that the handler did it.
    m_dashboard->setChangePasswordInProgress(true);
    QSignalSpy done(m_dashboard.get(), &DashboardData::changePasswordCompleteSuccess);
    m_quick->slotChangePasswordResponseHandler(true, QString(), false);
    QVERIFY(!m_dashboard->changePasswordInProgress());
    QCOMPARE(done.count(), 1);
    // A failure shows the message it came with and does not emit the success signal, so the count
    // stays at 1.
    m_quick->slotChangePasswordResponseHandler(false, QStringLiteral("The password is too short."), false);
    QCOMPARE(done.count(), 1);
    QCOMPARE(windowList("boxes"), (QStringList{": Your password has been changed.", ": The password is too short."}));
}

void tst_ZemvoQuickMainAccount::presence()
{
    m_quick->slotEnablePresence(true);
    m_quick->slotEnablePresence(false);
    m_store.environment->setPresenceAllowed(true);
    m_store.settings->setPresenceEnabled(false);
    m_quick->slotPresenceState(2);
    m_store.settings->setPresenceEnabled(true);
    m_quick->slotPresenceState(2);
    m_quick->slotPresenceState(1);
    // Enabling reports 1 and disabling reports 3. The first state 2 is dropped because the
    // preference is off; once it is on, 2 and 1 get through.
    QCOMPARE(m_presence, (QList<int>{1, 3, 2, 1}));
    // The controller calls it by name with an int.
    QVERIFY(m_quick->callByName("slotPresenceState", {2}));
    QCOMPARE(m_presence.last(), 2);
}

// The network's options arrive through the environment; the preferences
// keep their copy, the quick responses reach their helper too.
void tst_ZemvoQuickMainAccount::networkOptionsReachThePreferences()
{
    QCOMPARE(EnvironmentMgr::instance(), m_store.environment.get());
    QSettings servers(m_dir.filePath(QStringLiteral("servers.ini")), QSettings::IniFormat);
    // The preferences keep these options in this store. It is a local object, so the pointer is
    // taken back before the test ends.
    m_store.settings->setServerListStore(&servers);
    m_store.environment->setForceZOA(true);
    QVERIFY(m_store.settings->forceZOA());
    m_store.environment->setForceZOA(false);
    QVERIFY(!m_store.settings->forceZOA());
    const QStringList responses{"On my way", "Call you back"};
    m_store.environment->setQuickResponses(responses);
    QCOMPARE(m_store.settings->loadQuickResponses(), responses);
    // Emptied while the store is still set, so that no quick responses stay in the shared
    // environment.
    m_store.environment->setQuickResponses({});
    m_store.settings->setServerListStore(nullptr);
    // The controller's password-change result, by its signal.
    emit m_mainController->signalChangePasswordCompleted(true, QString(), false);
    QCOMPARE(windowList("boxes"), QStringList{": Your password has been changed."});
}

void tst_ZemvoQuickMainAccount::autoLogin()
{
    // The preferences are shared between the tests, so the switch is set to a known state here and
    // turned off again at the end.
    m_store.settings->setAutoLoginEnabled(false);
    QSignalSpy changed(m_store.settings.get(), &Settings::isAutoLoginEnabledChanged);
    m_quick->slotTurnOnAutoLogin(QStringLiteral("wrong"));
    QVERIFY(!m_store.settings->isAutoLoginEnabled());
    QVERIFY(changed.count() >= 1);
    // The preference stays off, yet its signal is emitted with the reason, so the page hears that
    // its switch did not take.
    QCOMPARE(changed.last(), (QList<QVariant>{true, true, "Incorrect credentials - please try again.", QString()}));
    m_quick->slotTurnOnAutoLogin(RowTest::password);
    QVERIFY(m_store.settings->isAutoLoginEnabled());
    m_store.settings->setAutoLoginEnabled(false);
}

void tst_ZemvoQuickMainAccount::dragCursor()
{
    // Override cursors belong to the whole application and stack up. One left over from elsewhere
    // would make the checks below meaningless.
    QVERIFY(!QGuiApplication::overrideCursor());
    m_quick->slotShowHorizontalDraggingCursor(true);
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    m_quick->slotShowHorizontalDraggingCursor(true); // a second start ends the drag
    QVERIFY(!QGuiApplication::overrideCursor());
    m_quick->slotShowHorizontalDraggingCursor(true);
    m_quick->slotShowHorizontalDraggingCursor(false);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_ZemvoQuickMainAccount::raise()
{
    QQuickWindow *window = zemvoQuickMain::mainWindow();
    // Setting the states does not show the window. Raising it has to show it and take away the
    // minimized state alone, so that a maximized window comes back maximized.
    window->setWindowStates(Qt::WindowMinimized | Qt::WindowMaximized);
    QVERIFY(!window->isVisible());
    m_quick->slotRaise();
    QVERIFY(window->isVisible());
    QVERIFY(!(window->windowStates() & Qt::WindowMinimized));
    QVERIFY(window->windowStates() & Qt::WindowMaximized);
}

// The slots are found through the meta-object, by their declarations in the class, so the two
// defined below this line run like the others. The .moc file is included because the Q_OBJECT
// classes are declared in a source file.
QTEST_MAIN(tst_ZemvoQuickMainAccount)
#include "tst_zemvoQuickMainAccount.moc"

// The controller's online state reaches the dashboard.
void tst_ZemvoQuickMainAccount::controllerStateReachesTheWindow()
{
    emit m_mainController->signalOnlineFlag(true);
    QVERIFY(m_dashboard->online());
    emit m_mainController->signalOnlineFlag(false);
    QVERIFY(!m_dashboard->online());
}

// The Support page tells what runs where: the version with its build, and
// the system the program really runs on, not the name the server knows
// this client platform by.
void tst_ZemvoQuickMainAccount::supportPageNamesTheRunningSystem()
{
    const QString version = m_dashboard->version();
    // The text must begin with the version, one blank and the build; the system's name may stand
    // anywhere after that.
    QVERIFY2(version.startsWith(versionString(true) + QLatin1Char(' ') + buildString(true)), qPrintable(version));
    QVERIFY2(version.contains(QSysInfo::prettyProductName()), qPrintable(version));
    // Holds together with the check above only on a system whose own name does not contain
    // "Windows", so the test expects to run on such a system.
    QVERIFY2(!version.contains(QStringLiteral("Windows")), qPrintable(version));
}
