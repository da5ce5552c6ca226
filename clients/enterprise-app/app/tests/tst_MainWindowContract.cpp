#include "ConvoModelMgr.h"
#include "ZemvoOIDCWorkFlow.h"
#include "ZemvoEnterpriseWorkFlow.h"
#include "DashboardData.h"
#include "MainWindowContract.h"
#include "ZemvoLocation.h"
#include "QWinTaskbarButton.h"
#include "Settings.h"
#include "SortedFilteredConvoModel.h"
#include "TrayNotices.h"
#include "ZemvoEditMessage.h"
#include "ZemvoEditMgr.h"
#include "ZemvoMessageService.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRuntime.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoTaskService.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "zemvoMain.h"
#include "zemvoQuickMain.h"

#include <QImage>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace MainWindowContract;
using ZemvoCore::ZemvoRuntime;

// The names the window and the native side share, proved against the QML
// file named by ZEMVO_CONTRACT_QML (a fixture that declares the contract
// alone, and the program's own main.qml), with the program's own objects:
// the runtime and its services and managers, the application controller
// and the front controller it makes at start-up. Every signal and function
// exists, every built slot exists on its receiver's real class, the real
// wiring makes every connection without a warning, and every name the
// window reads is served unless it waits for a named later part.

namespace {

QStringList g_connectWarnings;
QtMessageHandler g_previousHandler = nullptr;

void recordConnectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("QObject::connect")) || text.contains(QLatin1String("does not reach")))
        g_connectWarnings << text;
    g_previousHandler(type, context, text);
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
    case Receiver::OidcWorkFlow: return &ZemvoOIDCWorkFlow::staticMetaObject;
    case Receiver::EnterpriseWorkFlow: return &ZemvoEnterpriseWorkFlow::staticMetaObject;
    case Receiver::Location: return &ZemvoLocation::staticMetaObject;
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

QObject *serviceObject(Service service)
{
    switch (service) {
    case Service::PushChannel: return ZemvoRuntime::getSwitchboardService();
    case Service::Messages: return ZemvoRuntime::getMessageService();
    case Service::Tasks: return ZemvoRuntime::getTaskService();
    }
    return nullptr;
}

QByteArray signalCode(const char *signature)
{
    return QByteArray("2") + QMetaObject::normalizedSignature(signature);
}

QByteArray slotCode(const char *signature, bool toSignal)
{
    return QByteArray(toSignal ? "2" : "1") + QMetaObject::normalizedSignature(signature);
}

// Whether the connection is there: taking it away succeeds only then; it
// is put back at once.
bool isConnected(QObject *sender, const char *signal, QObject *receiver, const char *slot, bool toSignal = false)
{
    const QByteArray from = signalCode(signal);
    const QByteArray to = slotCode(slot, toSignal);
    if (!QObject::disconnect(sender, from.constData(), receiver, to.constData()))
        return false;
    QObject::connect(sender, from.constData(), receiver, to.constData());
    return true;
}

// Whether the type is there as its row says: a creatable type compiles, an
// uncreatable one fails with its reason.
bool typeRegistered(QQmlEngine *engine, const QmlType &row, QString *errors = nullptr)
{
    QQmlComponent component(engine);
    component.setData(QStringLiteral("import %1 1.0\n%2 {}\n").arg(row.module, row.name).toUtf8(), QUrl());
    if (errors)
        *errors = component.errorString();
    if (!*row.uncreatableReason)
        return component.isReady();
    return component.isError() && component.errorString().contains(QLatin1String(row.uncreatableReason));
}

// The same for a connection made with member-function pointers.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
bool isConnectedTo(Sender *sender, Signal signal, Receiver *receiver, Slot slot)
{
    if (!QObject::disconnect(sender, signal, receiver, slot))
        return false;
    QObject::connect(sender, signal, receiver, slot);
    return true;
}

// Pixels of the unread badge's red in that part of the image.
int redPixels(const QImage &image, const QRect &part)
{
    int count = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            count += colour.alpha() > 200 && colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
        }
    }
    return count;
}

QString waitsText(Waits waits)
{
    return QStringLiteral("%1 (issue %2)").arg(QLatin1String(waitsName(waits))).arg(laterIssue(waits));
}

} // namespace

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
    void contextPropertiesAreServed_data();
    void contextPropertiesAreServed();
    void qmlTypesAreRegistered_data();
    void qmlTypesAreRegistered();
    void imageProvidersAreAdded_data();
    void imageProvidersAreAdded();
    void signalsReachTheFrontControllerAndTheLists();
    void aPushNotificationRefreshesTheDevices();
    void aSuspendedDeviceLogsOutAndSaysSo_data();
    void aSuspendedDeviceLogsOutAndSaysSo();
    void receivedReactionsReachTheFrontController();
    void theTaskbarButtonCarriesTheBadge();
    // These take each connection away and make it again, last: the order in
    // which a signal reaches its receivers changes.
    void everyBuiltRowReachesItsReceiver_data();
    void everyBuiltRowReachesItsReceiver();
    void everyServiceRowReachesTheApplicationController_data();
    void everyServiceRowReachesTheApplicationController();
    void reportWhatWaits();

private:
    QQuickWindow *window() const { return zemvoQuickMain::mainWindow(); }
    QObject *receiverObject(Receiver receiver) const;

    QTemporaryDir m_root;
    zemvoMain *m_main = nullptr;
    zemvoQuickMain *m_quick = nullptr;
};

// The runtime as the program starts it (its services and managers), the
// application controller, and the front controller made by the
// controller's own start-up step; then the window under test is loaded the
// way the start-up loads "main.qml".
void TestMainWindowContract::initTestCase()
{
    Q_INIT_RESOURCE(app);
    const QByteArray url = qgetenv("ZEMVO_CONTRACT_QML");
    QVERIFY2(!url.isEmpty(), "ZEMVO_CONTRACT_QML names the window to check");
    QVERIFY(m_root.isValid());
    static char program[] = "zemvo";
    static char *argv[] = {program, nullptr};
    ZemvoRuntime::start(1, argv, 1, "Org", "Zemvo Enterprise", "https://server.test/117/src", QString(), QString(),
                        true, 2, m_root.path(), 1, false);
    ZemvoProcessValues::instance().dataLocationGiven = true;
    m_main = zemvoMain::instance();
    QVERIFY(m_main);
    m_main->createFrontController();
    m_quick = m_main->quickMain();
    QVERIFY(m_quick);
    g_previousHandler = qInstallMessageHandler(recordConnectWarnings);
    const bool loaded =
        m_quick->loadMainWindow(true, QUrl(QString::fromUtf8(url)), zemvoQuickMain::MessageServices::fromRuntime());
    qInstallMessageHandler(g_previousHandler);
    QVERIFY2(loaded, url.constData());
}

// As the program quits: the front controller goes first, then the runtime.
void TestMainWindowContract::cleanupTestCase()
{
    if (m_main)
        delete m_main->quickMain();
    ZemvoRuntime::shutdown();
    delete m_main;
}

QObject *TestMainWindowContract::receiverObject(Receiver receiver) const
{
    switch (receiver) {
    case Receiver::FrontController: return m_quick;
    case Receiver::MainController: return m_main;
    case Receiver::ConvoModelMgr: return m_quick->convoModelMgr();
    case Receiver::UserStatusRefreshMgr: return ZemvoRuntime::getUserStatusRefreshMgr();
    case Receiver::OneToOneMgr: return ZemvoRuntime::getOneToOneMgr();
    case Receiver::SecureRoomMgr: return ZemvoRuntime::getSecureRoomMgr();
    case Receiver::OidcWorkFlow: return m_main->oidcWorkFlow();
    case Receiver::EnterpriseWorkFlow: return m_main->enterpriseWorkFlow();
    case Receiver::Location: return m_quick->location();
    default: return nullptr;
    }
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

// Each built row is connected from the window to the very object the
// program made (the application controller, the front controller, the
// runtime's managers); the fixture declares no signal twice, so a row is
// there exactly when the disconnect succeeds.
void TestMainWindowContract::everyBuiltRowReachesItsReceiver_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<int>("receiver");
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<bool>("toSignal");
    for (const Connection &row : connections()) {
        if (row.state == State::Built)
            QTest::newRow(row.signal) << QByteArray(row.signal) << int(row.receiver) << QByteArray(row.slot)
                                      << row.toSignal;
    }
}

void TestMainWindowContract::everyBuiltRowReachesItsReceiver()
{
    QFETCH(QByteArray, signal);
    QFETCH(int, receiver);
    QFETCH(QByteArray, slot);
    QFETCH(bool, toSignal);
    QObject *target = receiverObject(Receiver(receiver));
    QVERIFY2(target, receiverName(Receiver(receiver)));
    QVERIFY(isConnected(window(), signal.constData(), target, slot.constData(), toSignal));
}

void TestMainWindowContract::everyServiceRowReachesTheApplicationController_data()
{
    everyServiceRowNamesRealSignalsAndSlots_data();
}

void TestMainWindowContract::everyServiceRowReachesTheApplicationController()
{
    QFETCH(int, service);
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, slot);
    QObject *sender = serviceObject(Service(service));
    QVERIFY(sender);
    QVERIFY(isConnected(sender, signal.constData(), m_main, slot.constData()));
}

// A name that waits for a later part is not set yet (when it is, its row is
// stale); every other name is set before the window loads.
void TestMainWindowContract::contextPropertiesAreServed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("waits");
    for (const ContextProperty &row : contextProperties())
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << (row.waitsFor != Waits::Nothing);
}

void TestMainWindowContract::contextPropertiesAreServed()
{
    QFETCH(QString, name);
    QFETCH(bool, waits);
    const QVariant value = m_quick->rootContext()->contextProperty(name);
    if (waits) {
        QVERIFY2(!value.isValid(), "served now: the contract still says it waits");
        return;
    }
    QVERIFY2(value.isValid(), "not set");
    // Only the open conversation's messages may be null this early.
    if (name != QLatin1String("convoMessages"))
        QVERIFY2(value.value<QObject *>(), "set to null");
}

void TestMainWindowContract::qmlTypesAreRegistered_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < qmlTypes().size(); ++i)
        QTest::addRow("%s %s", qmlTypes().at(i).module, qmlTypes().at(i).name) << i;
}

// A type that waits for a later part is no type yet (when it is, its row is
// stale); every other one is registered as its row says.
void TestMainWindowContract::qmlTypesAreRegistered()
{
    QFETCH(int, row);
    const QmlType &type = qmlTypes().at(row);
    QString errors;
    const bool registered = typeRegistered(m_quick->engine(), type, &errors);
    if (type.waitsFor == Waits::Nothing) {
        QVERIFY2(registered, qPrintable(errors));
        return;
    }
    QVERIFY2(!registered, "registered now: the contract still says it waits");
    QVERIFY2(errors.contains(QLatin1String("is not a type")) || errors.contains(QLatin1String("is not installed")),
             qPrintable(errors));
}

void TestMainWindowContract::imageProvidersAreAdded_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("waits");
    for (const ImageProvider &row : imageProviders()) {
        if (*row.id)
            QTest::newRow(row.id) << QString::fromLatin1(row.id) << (row.waitsFor != Waits::Nothing);
    }
}

void TestMainWindowContract::imageProvidersAreAdded()
{
    QFETCH(QString, id);
    QFETCH(bool, waits);
    QCOMPARE(m_quick->engine()->imageProvider(id) != nullptr, !waits);
}

void TestMainWindowContract::signalsReachTheFrontControllerAndTheLists()
{
    QSignalSpy logout(m_quick, &zemvoQuickMain::sigLogout);
    QVERIFY(QMetaObject::invokeMethod(window(), "optionsMenuItemClicked", Q_ARG(QString, "do logout")));
    QCOMPARE(logout.count(), 1);
    QCOMPARE(logout.first().at(0).toBool(), false);

    QVERIFY(QMetaObject::invokeMethod(window(), "browseRoomsFilter", Q_ARG(QString, "ben")));
    QVERIFY(m_quick->convoModelMgr()->sortedUnread()->isQuery());
    QVERIFY(QMetaObject::invokeMethod(window(), "browseRoomsFilter", Q_ARG(QString, "")));
    QVERIFY(!m_quick->convoModelMgr()->sortedUnread()->isQuery());
}

// The runtime's push channel announces a device change.
void TestMainWindowContract::aPushNotificationRefreshesTheDevices()
{
    QSignalSpy devicesRefreshed(m_main->dashboard(), &DashboardData::refreshDevices);
    emit ZemvoRuntime::getSwitchboardService()->signalPushNotification(QStringLiteral("hello"));
    QCOMPARE(devicesRefreshed.count(), 1);
}

void TestMainWindowContract::aSuspendedDeviceLogsOutAndSaysSo_data()
{
    QTest::addColumn<bool>("device");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("device") << true << "Suspended device"
                            << "Your device is currently suspended. If you feel this is an error, please contact your "
                               "administrator.";
    QTest::newRow("account") << false << "Suspended account"
                             << "Your account is currently suspended. If you feel this is an error, please contact "
                                "your administrator.";
}

// The message service reports the suspension; the application controller
// logs out and the window is told to log out too, then shows the notice:
// on the sign-in screen the logout leads to (main.qml), in a box elsewhere,
// or as the fixture's recorded call.
void TestMainWindowContract::aSuspendedDeviceLogsOutAndSaysSo()
{
    QFETCH(bool, device);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QSignalSpy logout(m_quick, &zemvoQuickMain::sigLogout);
    emit ZemvoRuntime::getMessageService()->signalSuspendedAccount(device);
    QCOMPARE(logout.count(), 1);
    QCOMPARE(logout.first().at(1).value<ZemvoLoginMode::Mode>(), ZemvoLoginMode::LOGIN_NATIVE);
    QObject *boxLayer = window()->findChild<QObject *>(QStringLiteral("boxLayer"));
    if (!boxLayer) {
        QCOMPARE(window()->property("lastCall").toString(), QStringLiteral("showMessageBox"));
        QCOMPARE(window()->property("lastArguments").toList().value(1).toString(), title);
        return;
    }
    const auto boxTitle = [boxLayer] {
        return boxLayer->property("current").value<QJSValue>().toVariant().toMap().value(QStringLiteral("title"));
    };
    const auto inlineError = [this, &text] {
        const QList<QObject *> errors = window()->findChildren<QObject *>(QStringLiteral("loginError"));
        return std::any_of(errors.cbegin(), errors.cend(), [&text](QObject *e) { return e->property("text") == text; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(boxTitle() == title || inlineError(), 30000);
    if (boxTitle() == title)
        QVERIFY(QMetaObject::invokeMethod(boxLayer, "answer", Q_ARG(QVariant, 0)));
}

// A received reaction goes to the front controller alone: the edit
// manager's own application is taken away, so it is applied once.
void TestMainWindowContract::receivedReactionsReachTheFrontController()
{
    using ZemvoCore::ZemvoEditMgr;
    ZemvoEditMgr *edits = ZemvoRuntime::getEditMgr();
    QVERIFY(edits);
    QVERIFY(isConnectedTo(edits, &ZemvoEditMgr::signalEditReactionEvent, m_quick,
                          &zemvoQuickMain::slotRecvReactionEdit));
    QVERIFY(!isConnectedTo(edits, &ZemvoEditMgr::signalEditReactionEvent, edits, &ZemvoEditMgr::slotEditReactionEvent));
}

// The taskbar button is the main window's: the unread badge shows in the
// window's icon and goes when it is cleared.
void TestMainWindowContract::theTaskbarButtonCarriesTheBadge()
{
    QWinTaskbarButton *button = m_quick->taskbarButton();
    QVERIFY(button);
    const QRect lowerRight(32, 32, 32, 32);
    const QImage plain = window()->icon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    button->setOverlayIcon(TrayNotices::makeUnreadBadgeIcon(3));
    const QImage badged = window()->icon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(badged.size(), QSize(64, 64));
    QVERIFY2(redPixels(badged, lowerRight) > 100, "no badge in the icon's corner");
    button->clearOverlayIcon();
    const QImage cleared = window()->icon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(cleared, plain);
}

// Fails while a name the program can already serve is missing, or a row
// waits for no named later part; prints what waits, by part.
void TestMainWindowContract::reportWhatWaits()
{
    QMap<QString, QStringList> waiting;
    QStringList faults;
    for (const Connection &row : connections()) {
        const QString text = QStringLiteral("%1 -> %2::%3").arg(row.signal, receiverName(row.receiver), row.slot);
        if (row.state == State::Pending && row.waitsFor == Waits::Nothing)
            faults << QStringLiteral("pending row that waits for nothing: ") + text;
        else if (row.state == State::Pending)
            waiting[waitsText(row.waitsFor)] << QStringLiteral("signal ") + text;
    }
    for (const ContextProperty &row : contextProperties()) {
        const bool set = m_quick->rootContext()->contextProperty(QLatin1String(row.name)).isValid();
        if (row.waitsFor == Waits::Nothing && !set)
            faults << QStringLiteral("context property not served: ") + QLatin1String(row.name);
        else if (row.waitsFor != Waits::Nothing)
            waiting[waitsText(row.waitsFor)] << QStringLiteral("context property ") + QLatin1String(row.name);
    }
    for (const ImageProvider &row : imageProviders()) {
        const QString id = *row.id ? QString::fromLatin1(row.id) : QStringLiteral("(QR codes)");
        if (row.waitsFor == Waits::Nothing && !m_quick->engine()->imageProvider(id))
            faults << QStringLiteral("image provider not added: ") + id;
        else if (row.waitsFor != Waits::Nothing)
            waiting[waitsText(row.waitsFor)] << QStringLiteral("image provider ") + id;
    }
    for (const QmlType &row : qmlTypes()) {
        const QString type = QStringLiteral("%1 %2").arg(row.module, row.name);
        if (row.waitsFor == Waits::Nothing && !typeRegistered(m_quick->engine(), row))
            faults << QStringLiteral("QML type not registered: ") + type;
        else if (row.waitsFor != Waits::Nothing)
            waiting[waitsText(row.waitsFor)] << QStringLiteral("QML type ") + type;
    }
    for (auto part = waiting.cbegin(); part != waiting.cend(); ++part)
        qInfo().noquote() << "Waiting for " + part.key() + ":\n  " + part.value().join(QStringLiteral("\n  "));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

QTEST_MAIN(TestMainWindowContract)
#include "tst_MainWindowContract.moc"
