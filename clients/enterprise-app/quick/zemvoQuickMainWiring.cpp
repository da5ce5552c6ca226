// Loading the main window and connecting it: the window's signals reach
// their receivers by name, as MainWindowContract spells them, and the core
// services reach the application controller.
#include "zemvoQuickMain.h"

#include "AVDeviceSelectionHelper.h"
#include "NPLProxyAdapter.h"

#include "ActiveConvoController.h"
#include "ATORegistrationHelper.h"
#include "ZemvoOIDCWorkFlow.h"
#include "ZemvoEnterpriseWorkFlow.h"
#include "ConvoItem.h"
#include "ConvoModelMgr.h"
#include "DashboardData.h"
#include "EnvironmentMgr.h"
#include "KeyboardShortcutHelper.h"
#include "LocalUrlInterceptor.h"
#include "MainWindowContract.h"
#include "ZemvoMessageService.h"
#include "ZemvoQmlUrls.h"
#include "ZemvoQuickLog.h"
#include "ZemvoEditMessage.h"
#include "ZemvoEditMgr.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoConvo.h"
#include "ZemvoUser.h"
#include "Settings.h"
#include "ZemvoRuntime.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoTaskService.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "QWinTaskbarButton.h"
#include "UserSelfProvisioningHelper.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QFileInfo>
#include <QQuickWindow>

using namespace MainWindowContract;
using ZemvoCore::ZemvoRuntime;

namespace {

// SIGNAL() and SLOT() spelt from strings.
QByteArray signalCode(const char *signature)
{
    return QByteArray("2") + signature;
}

QByteArray slotCode(const char *signature)
{
    return QByteArray("1") + signature;
}

} // namespace

zemvoQuickMain::MessageServices zemvoQuickMain::MessageServices::fromRuntime()
{
    return {ZemvoRuntime::getSwitchboardService(), ZemvoRuntime::getMessageService(), ZemvoRuntime::getTaskService()};
}

bool zemvoQuickMain::loadMainWindow(bool showUi)
{
    return loadMainWindow(showUi, QUrl(ZemvoQmlUrls::kMainWindow), MessageServices::fromRuntime());
}

bool zemvoQuickMain::loadMainWindow(bool showUi, const QUrl &url, const MessageServices &services)
{
    QQuickWindow::setDefaultAlphaBuffer(true);
    // A window loaded from files (not the resources) brings its folder.
    if (url.isLocalFile())
        m_urlInterceptor->allowFolder(QFileInfo(url.toLocalFile()).absolutePath());
    m_engine->load(url);
    const QList<QObject *> roots = m_engine->rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window) {
        qCCritical(lcQuick).noquote() << "The main window did not load from " + url.toString();
        return false;
    }
    setMainWindow(window);
    connectSecureRoomManager();
    connectOneToOneManager();
    connectMessageServices(services);
    watchMainWindow(window);
    connectWindowSignals(window);
    connectEnvironmentToWindow();
    connectReactions();
    connectCalls();
    connectLocation(window);
    createTaskbarButton(window);
    startConnectionCheck();
    if (showUi)
        window->show();
    return true;
}

// Reactions other members send are applied here, on the GUI thread, in
// place of the edit manager's own application (which serves a client
// without a window): one receiver applies and releases each edit. The
// manager takes them back when the front controller goes.
void zemvoQuickMain::connectReactions()
{
    ZemvoCore::ZemvoEditMgr *manager = m_editMgr.data();
    if (!manager)
        return;
    if (disconnect(manager, &ZemvoCore::ZemvoEditMgr::signalEditReactionEvent, manager,
                   &ZemvoCore::ZemvoEditMgr::slotEditReactionEvent))
        m_reactionsTakenOver = true;
    connect(manager, &ZemvoCore::ZemvoEditMgr::signalEditReactionEvent, this, &zemvoQuickMain::slotRecvReactionEdit);
}

void zemvoQuickMain::returnReactions()
{
    if (ZemvoCore::ZemvoEditMgr *manager = m_reactionsTakenOver ? m_editMgr.data() : nullptr)
        connect(manager, &ZemvoCore::ZemvoEditMgr::signalEditReactionEvent, manager,
                &ZemvoCore::ZemvoEditMgr::slotEditReactionEvent, Qt::QueuedConnection);
    m_reactionsTakenOver = false;
}

void zemvoQuickMain::slotRecvReactionEdit(ZemvoCore::ZemvoEditMessage *editMsg)
{
    if (!editMsg) {
        qCCritical(lcQuick).noquote() << "RECV EDIT MESSAGE REACTION: Invalid event instance";
        return;
    }
    editMsg->applyReaction();
    editMsg->deleteLater();
}

// The application controller puts the unread badge on it.
void zemvoQuickMain::createTaskbarButton(QQuickWindow *window)
{
    m_taskbarButton = new QWinTaskbarButton(this);
    m_taskbarButton->setWindow(window);
}

void zemvoQuickMain::setSelfProvisioningHelper(UserSelfProvisioningHelper *helper)
{
    m_rootContext->setContextProperty(QStringLiteral("userSelfProvisioningHelper"), helper);
}

void zemvoQuickMain::setCallingAdapter(QObject *adapter)
{
    m_rootContext->setContextProperty(QStringLiteral("nplProxyAdapter"), adapter);
    m_callingAdapter = qobject_cast<NPLProxyAdapter *>(adapter);
    m_avDeviceSelection->setAdapter(m_callingAdapter.data());
    connectCallControls();
}

// A test harness's timers: the first places a call, the second, later,
// closes its window and ends it. Nothing starts them.
void zemvoQuickMain::startAutomationTimer()
{
    m_automationTimer.setInterval(5000);
    m_automationTimer2.setInterval(15000);
    disconnect(&m_automationTimer, &QTimer::timeout, this, nullptr);
    disconnect(&m_automationTimer2, &QTimer::timeout, this, nullptr);
    connect(&m_automationTimer, &QTimer::timeout, this, [this] {
        qCDebug(lcQuick).noquote() << "AUTOMATION: Starting New Call";
        m_automationTimer.stop();
        callByName("handleAudioVideoButtonPress");
    });
    connect(&m_automationTimer2, &QTimer::timeout, this, [this] {
        qCDebug(lcQuick).noquote() << "AUTOMATION: Stopping the current Call";
        m_automationTimer2.stop();
        callByName("dismissCallWindow", {false});
        callByName("handleStopAVSession", {false});
    });
}

void zemvoQuickMain::watchMainWindow(QQuickWindow *window)
{
    m_keyboardShortcuts->setWatchedWindow(window);
    connect(window, &QWindow::activeChanged, this, [this, window] {
        m_mainWindowActive = window->isActive();
        if (m_mainWindowActive)
            emit sigWindowRaised();
        m_convoModelMgr->setWindowActive(m_mainWindowActive);
        m_convoActivator->setMainWindowActive(m_mainWindowActive);
    });
}

QObject *zemvoQuickMain::receiverObject(int receiver) const
{
    switch (Receiver(receiver)) {
    case Receiver::FrontController: return const_cast<zemvoQuickMain *>(this);
    case Receiver::MainController: return m_mainController;
    case Receiver::ConvoModelMgr: return m_convoModelMgr;
    case Receiver::UserStatusRefreshMgr: return ZemvoRuntime::getUserStatusRefreshMgr();
    case Receiver::OneToOneMgr: return m_oneToOneMgr.data();
    case Receiver::SecureRoomMgr: return m_secureRoomMgr.data();
    case Receiver::OidcWorkFlow: return m_oidcFlow.data();
    case Receiver::EnterpriseWorkFlow: return m_enterpriseFlow.data();
    case Receiver::Location: return nullptr;
    }
    return nullptr;
}

// Rows whose slot is not built yet, or whose receiver does not exist in
// this run, stay unconnected; a failed connect means a misspelt name.
void zemvoQuickMain::connectWindowRows(QObject *window, Group group)
{
    for (const Connection &row : connections()) {
        if (row.group != group)
            continue;
        QObject *receiver = row.state == State::Built ? receiverObject(int(row.receiver)) : nullptr;
        if (!receiver)
            continue;
        const QByteArray target = row.toSignal ? signalCode(row.slot) : slotCode(row.slot);
        if (!connect(window, signalCode(row.signal).constData(), receiver, target.constData()))
            qCWarning(lcQuick).noquote() << QStringLiteral("main window: %1 does not reach %2::%3")
                                                .arg(QLatin1String(row.signal),
                                                     QLatin1String(receiverName(row.receiver)),
                                                     QLatin1String(row.slot));
    }
}

void zemvoQuickMain::connectWindowSignals(QObject *window)
{
    connectWindowRows(window, Group::Main);
    // The sign-in flows' rows whose flow this run has.
    connectWindowRows(window, Group::Flow);
    // Pending user actions and key changes list the open conversation's
    // members again.
    if (ZemvoUserStatusRefreshMgr *manager = m_userStatus.data()) {
        connect(manager, &ZemvoUserStatusRefreshMgr::signalUsersActionsPending, this,
                &zemvoQuickMain::slotUsersActionsPending, Qt::QueuedConnection);
        connect(manager, &ZemvoUserStatusRefreshMgr::signalUserKeyChanged, this,
                &zemvoQuickMain::slotUserKeyChanged, Qt::QueuedConnection);
    }
}

// The secure room manager's results and the window's room rows; the bot
// buttons' row follows the group's log line.
void zemvoQuickMain::connectSecureRoomManager()
{
    ZemvoCore::ZemvoSecureRoomMgr *manager = m_secureRoomMgr.data();
    const QList<QObject *> roots = m_engine->rootObjects();
    if (!manager || roots.isEmpty())
        return;
    connect(manager, &ZemvoCore::ZemvoSecureRoomMgr::signalExistingConvoChanged, this,
            &zemvoQuickMain::onExistingConvoChanged);
    connect(manager, &ZemvoCore::ZemvoSecureRoomMgr::signalStateKeyMismatch, this,
            &zemvoQuickMain::slotStateKeyMismatch);
    connect(manager, &ZemvoMsgSubscriber::signalError, this, &zemvoQuickMain::slotShowErrorDetail);
    // A room or group it could not make is told like any failed creation.
    connect(manager, &ZemvoMsgSubscriber::signalCreationFailure, this, &zemvoQuickMain::slotCreationFailure);
    connectWindowRows(roots.first(), Group::Room);
    qCInfo(lcQuick).noquote() << "SECURE ROOM MANAGER: Application connections initialized.";
    connectWindowRows(roots.first(), Group::RoomButtons);
}

// The one-to-one manager's results and the window's rows that reach it.
void zemvoQuickMain::connectOneToOneManager()
{
    ZemvoCore::ZemvoOneToOneMgr *manager = m_oneToOneMgr.data();
    const QList<QObject *> roots = m_engine->rootObjects();
    if (!manager || roots.isEmpty())
        return;
    connect(manager, &ZemvoCore::ZemvoOneToOneMgr::oneToOneCreated, this, &zemvoQuickMain::onOneToOneCreated);
    connect(manager, &ZemvoMsgSubscriber::signalError, this, &zemvoQuickMain::slotShowErrorDetail);
    connect(manager, &ZemvoMsgSubscriber::signalCreationFailure, this, &zemvoQuickMain::slotCreationFailure);
    connectWindowRows(roots.first(), Group::OneToOne);
    qCInfo(lcQuick).noquote() << "ONE-TO-ONE MANAGER: Application connections initialized.";
}

// Members joined a room or group: the open one lists its members' actions
// again, and the new members' status and keys are fetched at once. (Asking
// them into a call the room has running comes with calls.)
void zemvoQuickMain::onExistingConvoChanged(ZemvoCore::ZemvoConvo *convo, const QStringList &userIds, bool)
{
    if (!convo)
        return;
    const QPointer<ConvoItem> current = m_convoActivator->currentItem();
    if (current && current->getConvo() == convo)
        checkForUnverified();
    ZemvoUserStatusRefreshMgr *status = m_userStatus.data();
    if (!status)
        return;
    for (const QString &hash : userIds) {
        if (ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(hash))
            status->slotSingleUserStatusRefreshRequest(user, true);
    }
}

void zemvoQuickMain::onOneToOneCreated(const QString &vGroupID)
{
    invokeMainWindow("createConvoCreateSucceeded");
    m_convoActivator->activateConvo(vGroupID, true);
}

// What the environment changes in the window's state once it shows: the
// presence preference re-reads, and the shredder follows its options.
void zemvoQuickMain::connectEnvironmentToWindow()
{
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment)
        return;
    if (m_settings)
        connect(environment, &EnvironmentMgr::onPresenceAllowedChanged, m_settings.data(),
                &Settings::presenceEnabledChanged);
    connect(environment, &EnvironmentMgr::signalShredderIntensityChanged, this,
            [environment] { ZemvoRuntime::startShredderWithIntensity(environment->shredderIntensity()); });
    connect(environment, &EnvironmentMgr::signalShredderCanProcessInBackgroundChanged, this, [environment] {
        if (environment->shredderCanProcessInBackground())
            ZemvoRuntime::startShredder();
        else
            ZemvoRuntime::stopShredder();
    });
}

void zemvoQuickMain::connectMessageServices(const MessageServices &services)
{
    if (!services.pushChannel || !services.messages || !services.tasks)
        return;
    for (const ServiceConnection &row : serviceConnections()) {
        QObject *sender = row.sender == Service::PushChannel ? static_cast<QObject *>(services.pushChannel)
                          : row.sender == Service::Messages  ? static_cast<QObject *>(services.messages)
                                                             : static_cast<QObject *>(services.tasks);
        if (m_mainController)
            connect(sender, signalCode(row.signal).constData(), m_mainController, slotCode(row.slot).constData());
    }
    if (QQuickWindow *window = mainWindow())
        connectWindowRows(window, Group::Service);
    connect(services.messages, &ZemvoMessageService::signalSuspendedAccount, this,
            &zemvoQuickMain::onSuspendedAccount);
    // The sign-in download's dialog.
    connect(services.pushChannel, &ZemvoSwitchboardService::signalDownloadAtLoginStart, this,
            &zemvoQuickMain::slotMessageDownloadStatusStart);
    connect(services.messages, &ZemvoMessageService::signalDownloadAtLoginUpdate, this,
            &zemvoQuickMain::slotMessageDownloadStatusUpdate);
    connect(services.messages, &ZemvoMessageService::signalDownloadAtLoginEnd, this,
            &zemvoQuickMain::slotMessageDownloadStatusEnd);
    // Another device asks to sign in; the network's details changed.
    connect(services.pushChannel, &ZemvoSwitchboardService::signalDeviceAddRequest, this,
            &zemvoQuickMain::slotDeviceAddRequest);
    connect(services.pushChannel, &ZemvoSwitchboardService::signalNetworkInfoUpdate, this,
            &zemvoQuickMain::slotRefreshNetworkInfo);
    // The code another device shows while it takes the account over.
    if (m_atoHelper)
        connect(services.pushChannel, &ZemvoSwitchboardService::signalAtoDeviceAdd, m_atoHelper.data(),
                &ATORegistrationHelper::slotAtoDeviceAdd);
    // A push notification may announce a device change.
    if (m_dashboard)
        connect(services.pushChannel, &ZemvoSwitchboardService::signalPushNotification, m_dashboard.data(),
                &DashboardData::refreshDevices);
    qCInfo(lcQuick).noquote() << "MESSAGE SERVICES: Application connections initialized.";
}

void zemvoQuickMain::setSecureRoomMgr(ZemvoCore::ZemvoSecureRoomMgr *manager)
{
    m_secureRoomMgr = manager;
}

void zemvoQuickMain::setOneToOneMgr(ZemvoCore::ZemvoOneToOneMgr *manager)
{
    m_oneToOneMgr = manager;
}
