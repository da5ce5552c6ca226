#include "ConvoModelMgr.h"
#include "DashboardData.h"
#include "MainWindowContract.h"
#include "Settings.h"
#include "SortedFilteredConvoModel.h"
#include "ZemvoMessageService.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoTaskService.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "zemvoMain.h"
#include "zemvoQuickMain.h"

#include <QJSValue>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace MainWindowContract;

// The names the window and the native side share, proved against the QML
// file named by ZEMVO_CONTRACT_QML (a fixture that declares the contract
// alone, and the program's own main.qml): every signal and function exists,
// every built slot exists on its receiver's real class with matching
// arguments, the real wiring connects without a warning, and each signal
// emitted from the window reaches its slot.

namespace {

QStringList g_connectWarnings;
QtMessageHandler g_previousHandler = nullptr;

void recordConnectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("QObject::connect")) || text.contains(QLatin1String("does not reach")))
        g_connectWarnings << text;
    g_previousHandler(type, context, text);
}

// An argument of the given type for emitting a signal from the test.
QVariant sampleArgument(int type)
{
    switch (type) {
    case QMetaType::QString: return QStringLiteral("sample");
    case QMetaType::Int: return 7;
    case QMetaType::Bool: return true;
    case QMetaType::Double: return 1.5;
    default: return QVariant::fromValue(QVariant(QStringLiteral("sample")));
    }
}

const QMetaObject *receiverClass(Receiver receiver)
{
    switch (receiver) {
    case Receiver::FrontController: return &zemvoQuickMain::staticMetaObject;
    case Receiver::MainController: return &zemvoMain::staticMetaObject;
    case Receiver::ConvoModelMgr: return &ConvoModelMgr::staticMetaObject;
    case Receiver::UserStatusRefreshMgr: return &ZemvoUserStatusRefreshMgr::staticMetaObject;
    case Receiver::OneToOneMgr: return &ZemvoCore::ZemvoOneToOneMgr::staticMetaObject;
    case Receiver::SecureRoomMgr: return &ZemvoCore::ZemvoSecureRoomMgr::staticMetaObject;
    default: return nullptr;
    }
}

const QMetaObject *serviceClass(Service service)
{
    switch (service) {
    case Service::PushChannel: return &ZemvoSwitchboardService::staticMetaObject;
    case Service::Messages: return &ZemvoMessageService::staticMetaObject;
    case Service::Tasks: return &ZemvoTaskService::staticMetaObject;
    }
    return nullptr;
}

} // namespace

// Stands in for the application controller: every slot the window and the
// services reach by name records its name and first argument.
class RecordingController : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    QVariant firstArgument;

public slots:
    void slotLoginStart(QString u, QString, QString, QString) { record("slotLoginStart", u); }
    void slotResendSelectedMessagesSlot(bool b, QString, QVariant) { record("slotResendSelectedMessagesSlot", b); }
    void slotKillSelectedMessagesSlot(bool b, QString, QVariant) { record("slotKillSelectedMessagesSlot", b); }
    void slotResetDevice() { record("slotResetDevice"); }
    void slotAbortAndResetDevice() { record("slotAbortAndResetDevice"); }
    void slotAutoUpdate() { record("slotAutoUpdate"); }
    void slotFriendFinderConfigComplete(bool b) { record("slotFriendFinderConfigComplete", b); }
    void slotChangePasswordStart(QString o, QString) { record("slotChangePasswordStart", o); }
    void slotTerminateAccountStart(QString p) { record("slotTerminateAccountStart", p); }
    void slotSendVideoId(QString u) { record("slotSendVideoId", u); }
    void slotRegisterEnterprise(QString u, QString, QString, bool, bool, bool, QString)
    {
        record("slotRegisterEnterprise", u);
    }
    void slotSwitchboardServiceState(ZemvoServiceState, SBSessionStatus, QString, qlonglong)
    {
        record("slotSwitchboardServiceState");
    }
    void slotAdminUserSuspend(SBSessionError, QString) { record("slotAdminUserSuspend"); }
    void slotAdminDeviceSuspend() { record("slotAdminDeviceSuspend"); }
    void slotAdminSettingsUpdate(uint) { record("slotAdminSettingsUpdate"); }
    void showTrayMsg(QString m) { record("showTrayMsg", m); }
    void slotMessageServiceState(ZemvoServiceState, int) { record("slotMessageServiceState"); }
    void slotSetSuspendError() { record("slotSetSuspendError"); }
    void slotOnLoginMsgSynchronizationComplete(double) { record("slotOnLoginMsgSynchronizationComplete"); }
    void slotTaskServiceState(ZemvoServiceState) { record("slotTaskServiceState"); }
    void slotNeedProxySettings() { record("slotNeedProxySettings"); }

public:
    Q_INVOKABLE void updateTrayAndNotify(bool newMessage, ZemvoCore::ZemvoMessage *)
    {
        record("updateTrayAndNotify", newMessage);
    }

private:
    void record(const char *name, const QVariant &first = QVariant())
    {
        calls << QLatin1String(name);
        firstArgument = first;
    }
};

class TestMainWindowContract : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rootIsTheContractWindow();
    void everySignalIsDeclared_data();
    void everySignalIsDeclared();
    void everyFunctionIsDeclared_data();
    void everyFunctionIsDeclared();
    void everyBuiltSlotExistsOnItsReceiver_data();
    void everyBuiltSlotExistsOnItsReceiver();
    void everyServiceRowNamesRealSignalsAndSlots_data();
    void everyServiceRowNamesRealSignalsAndSlots();
    void theWiringMakesEveryConnection();
    void signalsReachTheApplicationController_data();
    void signalsReachTheApplicationController();
    void signalsReachTheFrontControllerAndTheLists();
    void servicesReachTheApplicationController();
    void aSuspendedDeviceLogsOutAndSaysSo_data();
    void aSuspendedDeviceLogsOutAndSaysSo();
    void reportWhatWaits();

private:
    QQuickWindow *window() const { return zemvoQuickMain::mainWindow(); }
    bool emitFromWindow(const char *signature);

    QTemporaryDir m_dir;
    QSettings *m_store = nullptr;
    Settings *m_settings = nullptr;
    DashboardData *m_dashboard = nullptr;
    RecordingController m_controller;
    zemvoQuickMain *m_quick = nullptr;
    std::unique_ptr<ZemvoSwitchboardService> m_pushChannel;
    std::unique_ptr<ZemvoMessageService> m_messages;
    std::unique_ptr<ZemvoTaskService> m_tasks;
    std::unique_ptr<ZemvoCore::ZemvoOneToOneMgr> m_oneToOne;
    std::unique_ptr<ZemvoCore::ZemvoSecureRoomMgr> m_rooms;
};

void TestMainWindowContract::initTestCase()
{
    Q_INIT_RESOURCE(app);
    const QByteArray url = qgetenv("ZEMVO_CONTRACT_QML");
    QVERIFY2(!url.isEmpty(), "ZEMVO_CONTRACT_QML names the window to check");
    m_store = new QSettings(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat, this);
    m_settings = new Settings(m_store, this);
    m_dashboard = new DashboardData(this);
    m_pushChannel = std::make_unique<ZemvoSwitchboardService>();
    m_messages = std::make_unique<ZemvoMessageService>();
    m_tasks = std::make_unique<ZemvoTaskService>();
    m_quick = new zemvoQuickMain(&m_controller, m_settings, m_dashboard);
    m_oneToOne = std::make_unique<ZemvoCore::ZemvoOneToOneMgr>();
    m_quick->setOneToOneMgr(m_oneToOne.get());
    m_rooms = std::make_unique<ZemvoCore::ZemvoSecureRoomMgr>();
    m_quick->setSecureRoomMgr(m_rooms.get());
    g_previousHandler = qInstallMessageHandler(recordConnectWarnings);
    const bool loaded = m_quick->loadMainWindow(
        false, QUrl(QString::fromUtf8(url)), {m_pushChannel.get(), m_messages.get(), m_tasks.get()});
    qInstallMessageHandler(g_previousHandler);
    QVERIFY2(loaded, url.constData());
}

void TestMainWindowContract::cleanupTestCase()
{
    delete m_quick;
}

void TestMainWindowContract::rootIsTheContractWindow()
{
    QVERIFY(window());
    QVERIFY(window()->isWindowType());
    QCOMPARE(window()->objectName(), QStringLiteral("zemvoWindow"));
    for (const char *name : {"splashScreenVisible", "atMentionPopup", "emojiShortcodePopup"})
        QVERIFY2(window()->metaObject()->indexOfProperty(name) >= 0, name);
}

void TestMainWindowContract::everySignalIsDeclared_data()
{
    QTest::addColumn<QByteArray>("signal");
    for (const Connection &row : connections())
        QTest::newRow(row.signal) << QByteArray(row.signal);
    for (const QString &name : unconnectedSignals())
        QTest::newRow(qPrintable(name)) << name.toUtf8();
}

void TestMainWindowContract::everySignalIsDeclared()
{
    QFETCH(QByteArray, signal);
    const int index = window()->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal.constData()));
    QVERIFY2(index >= 0, signal.constData());
}

void TestMainWindowContract::everyFunctionIsDeclared_data()
{
    QTest::addColumn<QByteArray>("function");
    for (const Function &function : functions()) {
        QStringList arguments;
        for (int i = 0; i < function.arity; ++i)
            arguments << QStringLiteral("QVariant");
        QTest::newRow(function.name) << QStringLiteral("%1(%2)").arg(function.name, arguments.join(',')).toUtf8();
    }
}

void TestMainWindowContract::everyFunctionIsDeclared()
{
    QFETCH(QByteArray, function);
    QVERIFY2(window()->metaObject()->indexOfMethod(function.constData()) >= 0, function.constData());
}

void TestMainWindowContract::everyBuiltSlotExistsOnItsReceiver_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<int>("receiver");
    QTest::addColumn<QByteArray>("slot");
    for (const Connection &row : connections()) {
        if (row.state == State::Built)
            QTest::newRow(row.slot) << QByteArray(row.signal) << int(row.receiver) << QByteArray(row.slot);
    }
}

void TestMainWindowContract::everyBuiltSlotExistsOnItsReceiver()
{
    QFETCH(QByteArray, signal);
    QFETCH(int, receiver);
    QFETCH(QByteArray, slot);
    const QMetaObject *meta = receiverClass(Receiver(receiver));
    QVERIFY2(meta, "a built row names a receiver class the test knows");
    const QByteArray normalisedSlot = QMetaObject::normalizedSignature(slot.constData());
    QVERIFY2(meta->indexOfSlot(normalisedSlot.constData()) >= 0, normalisedSlot.constData());
    QVERIFY(QMetaObject::checkConnectArgs(QMetaObject::normalizedSignature(signal.constData()), normalisedSlot));
}

void TestMainWindowContract::everyServiceRowNamesRealSignalsAndSlots_data()
{
    QTest::addColumn<int>("service");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("slot");
    for (const ServiceConnection &row : serviceConnections())
        QTest::newRow(row.slot) << int(row.sender) << QByteArray(row.signal) << QByteArray(row.slot);
}

void TestMainWindowContract::everyServiceRowNamesRealSignalsAndSlots()
{
    QFETCH(int, service);
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, slot);
    QVERIFY2(serviceClass(Service(service))->indexOfSignal(signal.constData()) >= 0, signal.constData());
    QVERIFY2(zemvoMain::staticMetaObject.indexOfSlot(slot.constData()) >= 0, slot.constData());
    QVERIFY(QMetaObject::checkConnectArgs(signal, slot));
}

void TestMainWindowContract::theWiringMakesEveryConnection()
{
    QVERIFY2(g_connectWarnings.isEmpty(), qPrintable(g_connectWarnings.join('\n')));
}

bool TestMainWindowContract::emitFromWindow(const char *signature)
{
    const QMetaObject *meta = window()->metaObject();
    const int index = meta->indexOfSignal(QMetaObject::normalizedSignature(signature));
    if (index < 0)
        return false;
    const QMetaMethod method = meta->method(index);
    QVariantList values;
    std::array<QGenericArgument, 10> args{};
    for (int i = 0; i < method.parameterCount(); ++i)
        values << sampleArgument(method.parameterType(i));
    for (int i = 0; i < values.size(); ++i)
        args[i] = QGenericArgument(method.parameterTypes().at(i).constData(), values[i].constData());
    return method.invoke(window(), Qt::DirectConnection, args[0], args[1], args[2], args[3], args[4], args[5],
                         args[6], args[7], args[8], args[9]);
}

void TestMainWindowContract::signalsReachTheApplicationController_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QString>("slot");
    for (const Connection &row : connections()) {
        if (row.state == State::Built && row.receiver == Receiver::MainController)
            QTest::newRow(row.signal) << QByteArray(row.signal)
                                      << QString::fromLatin1(QByteArray(row.slot).split('(').first());
    }
}

void TestMainWindowContract::signalsReachTheApplicationController()
{
    QFETCH(QByteArray, signal);
    QFETCH(QString, slot);
    m_controller.calls.clear();
    QVERIFY(emitFromWindow(signal.constData()));
    QCOMPARE(m_controller.calls, QStringList{slot});
    const QVariant first = m_controller.firstArgument;
    if (first.isValid())
        QVERIFY2(first == QStringLiteral("sample") || first == true, qPrintable(first.toString()));
}

void TestMainWindowContract::signalsReachTheFrontControllerAndTheLists()
{
    m_controller.calls.clear();
    QSignalSpy logout(m_quick, &zemvoQuickMain::sigLogout);
    QVERIFY(QMetaObject::invokeMethod(window(), "optionsMenuItemClicked", Q_ARG(QString, "do logout")));
    QCOMPARE(logout.count(), 1);
    QCOMPARE(logout.first().at(0).toBool(), false);

    QVERIFY(QMetaObject::invokeMethod(window(), "createAccount", Q_ARG(QString, "ana@demo.example"),
                                      Q_ARG(QString, "secret")));
    QCOMPARE(m_controller.calls, QStringList{"slotRegisterEnterprise"});
    QCOMPARE(m_controller.firstArgument.toString(), QStringLiteral("ana@demo.example"));

    QVERIFY(QMetaObject::invokeMethod(window(), "browseRoomsFilter", Q_ARG(QString, "ben")));
    QVERIFY(m_quick->convoModelMgr()->sortedUnread()->isQuery());
    QVERIFY(QMetaObject::invokeMethod(window(), "browseRoomsFilter", Q_ARG(QString, "")));
    QVERIFY(!m_quick->convoModelMgr()->sortedUnread()->isQuery());
}

void TestMainWindowContract::servicesReachTheApplicationController()
{
    m_controller.calls.clear();
    QSignalSpy devicesRefreshed(m_dashboard, &DashboardData::refreshDevices);
    emit m_pushChannel->signalAdminDeviceSuspend();
    emit m_pushChannel->signalPushNotification(QStringLiteral("hello"));
    emit m_tasks->signalNeedProxySettings();
    QCOMPARE(m_controller.calls, (QStringList{"slotAdminDeviceSuspend", "showTrayMsg", "slotNeedProxySettings"}));
    QCOMPARE(devicesRefreshed.count(), 1); // the notification also refreshes the device list
}

void TestMainWindowContract::aSuspendedDeviceLogsOutAndSaysSo_data()
{
    QTest::addColumn<bool>("device");
    QTest::addColumn<QString>("title");
    QTest::newRow("device") << true << "Suspended device";
    QTest::newRow("account") << false << "Suspended account";
}

// The message service reports the suspension; the window is told to log
// out first, then shows the notice (the fixture records the call).
void TestMainWindowContract::aSuspendedDeviceLogsOutAndSaysSo()
{
    QFETCH(bool, device);
    QFETCH(QString, title);
    QSignalSpy logout(m_quick, &zemvoQuickMain::sigLogout);
    m_controller.calls.clear();
    emit m_messages->signalSuspendedAccount(device);
    QCOMPARE(logout.count(), 1);
    QCOMPARE(logout.first().at(1).value<ZemvoLoginMode::Mode>(), ZemvoLoginMode::LOGIN_NATIVE);
    QCOMPARE(m_controller.calls, QStringList{"slotSetSuspendError"});
    QObject *boxLayer = window()->findChild<QObject *>(QStringLiteral("boxLayer"));
    if (boxLayer) {
        const QVariantMap box = boxLayer->property("current").value<QJSValue>().toVariant().toMap();
        QCOMPARE(box.value(QStringLiteral("title")).toString(), title);
        QVERIFY(QMetaObject::invokeMethod(boxLayer, "answer", Q_ARG(QVariant, 0)));
    } else {
        QCOMPARE(window()->property("lastCall").toString(), QStringLiteral("showMessageBox"));
        QCOMPARE(window()->property("lastArguments").toList().value(1).toString(), title);
    }
}

void TestMainWindowContract::reportWhatWaits()
{
    QStringList pending;
    for (const Connection &row : connections()) {
        if (row.state == State::Pending)
            pending << QStringLiteral("%1 -> %2::%3").arg(row.signal, receiverName(row.receiver), row.slot);
    }
    qInfo().noquote() << "Window signals whose receiver is not built yet (" + QString::number(pending.size())
                             + "):\n  " + pending.join(QStringLiteral("\n  "));
    qInfo().noquote() << "Context properties not served yet: " + pendingContextProperties().join(", ");
}

QTEST_MAIN(TestMainWindowContract)
#include "tst_MainWindowContract.moc"
