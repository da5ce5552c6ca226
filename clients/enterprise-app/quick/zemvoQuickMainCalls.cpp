// The front controller's part in calls: the call button and the banner's
// answers turned into work for the call manager, the call window loaded
// and wired, and closed when the call ends, at logout and at quit.
#include "zemvoQuickMain.h"

#include "AVDeviceSelectionHelper.h"
#include "ActiveConvoController.h"
#include "AnalyticsManager.h"
#include "AppCaptureImageProvider.h"
#include "CallParticipantsModel.h"
#include "CallQmlController.h"
#include "ConvoItem.h"
#include "DashboardData.h"
#include "IncomingCallHelper.h"
#include "KeyboardShortcutHelper.h"
#include "NPLProxyAdapter.h"
#include "ScreensaverBlocker.h"
#include "ScreenCaptureImageProvider.h"
#include "ScreenshareFloatingControls.h"
#include "SettingsVideoPreferences.h"
#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoConvo.h"
#include "ZemvoQmlUrls.h"
#include "ZemvoQuickLog.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QQmlApplicationEngine>
#include <QtQml>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

using ZemvoCore::ZemvoAudioVideoControlMgr;
using Args = ZemvoCore::ZemvoAudioVideoSessionManager::Args;

namespace {

ZemvoAudioVideoControlMgr *callManager()
{
    return ZemvoCore::ZemvoRuntime::getAudioVideoControlMgr();
}

enum PendingAction { NoAction = 0, StartCall = 1, AnswerCall = 2 };
// The call manager's start error when the peer's simultaneous call won.
constexpr int kStartYieldedToReciprocalCall = 2;

// A started call's window shows at the latest this long after the start.
constexpr int kCallWindowShowLatestMs = 150;
// The first call window is made this long after the signed-in main window
// has drawn, once the screen has settled.
constexpr int kCallWindowAheadDelayMs = 1000;

} // namespace

// The device choice of calls, published before the window loads; the
// calling adapter is handed over once the program has made it.
void zemvoQuickMain::createDeviceSelection()
{
    qmlRegisterUncreatableType<AVDeviceSelectionHelper>("zemvoapp.interfaces", 1, 0, "AVDeviceSelectionHelper",
                                                        QStringLiteral("Not creatable as it is an enum type"));
    m_avDeviceSelection = new AVDeviceSelectionHelper(m_callingAdapter.data(), this);
    m_avDeviceSelection->setSettings(m_settings.data());
    m_rootContext->setContextProperty(QStringLiteral("avDeviceSelectionHelper"), m_avDeviceSelection);
    connect(m_avDeviceSelection, &AVDeviceSelectionHelper::joinCall, this,
            &zemvoQuickMain::slotAvTestWindowFinishedSuccess);
    // While the device test shows, an incoming call keeps ringing.
    connect(m_avDeviceSelection, &AVDeviceSelectionHelper::avTestWindowVisibleChanged, this, [this] {
        if (ZemvoAudioVideoControlMgr *calls = callManager())
            calls->setIncomingRingDeferred(m_avDeviceSelection->avTestWindowVisible());
    });
    createCaptureProviders();
}

// The screens and windows the screen chooser offers, as image providers
// (the engine owns them) and context properties.
void zemvoQuickMain::createCaptureProviders()
{
    m_screenCapture = new ScreenCaptureImageProvider;
    m_appCapture = new AppCaptureImageProvider;
    m_engine->addImageProvider(QStringLiteral("screencapture"), m_screenCapture);
    m_engine->addImageProvider(QStringLiteral("appcapture"), m_appCapture);
    m_rootContext->setContextProperty(QStringLiteral("screenCaptureImageProvider"), m_screenCapture);
    m_rootContext->setContextProperty(QStringLiteral("appCaptureImageProvider"), m_appCapture);
}

// Opens the device test for that purpose with its texts.
void zemvoQuickMain::showDeviceTest(int context)
{
    using H = AVDeviceSelectionHelper;
    const bool meeting = context == H::StartMeeting || context == H::JoinMeeting;
    const bool starting = context == H::StartCall || context == H::StartMeeting;
    m_avDeviceSelection->setAvTestWindowContext(H::AVTestContext(context));
    m_avDeviceSelection->setAvTestWindowTitle(
        starting ? (meeting ? H::startMeetingTitle : H::startCallTitle) : (meeting ? H::joinMeetingTitle : H::joinCallTitle));
    m_avDeviceSelection->setAvTestWindowSubtitle(meeting ? H::meetingSubtitle : H::callSubtitle);
    m_avDeviceSelection->setAvTestWindowContinueBtnText(starting ? H::startButtonText : H::joinButtonText);
    m_avDeviceSelection->setAvTestWindowVisible(true);
}

void zemvoQuickMain::slotAvTestWindowFinishedSuccess(Args args)
{
    using H = AVDeviceSelectionHelper;
    const int context = m_avDeviceSelection->avTestWindowContext();
    if (context != H::StartCall && context != H::StartMeeting && context != H::JoinCall && context != H::JoinMeeting)
        return;
    const bool starting = context == H::StartCall || context == H::StartMeeting;
    if (starting && (!m_convoActivator->currentItem() || !callManager() ||
                     callManager()->state() != ZemvoAudioVideoControlMgr::VV_FSM_READY))
        return;
    const bool takeKeptWindow = !starting && m_callWindow && m_callWindowKeptForAnswer;
    if (m_callWindow && !takeKeptWindow) {
        qCDebug(lcQuick) << "[VV QM] error: call window is already loaded";
        return;
    }
    // The call's first request goes out before the window loads: the
    // server answers while the window's QML is made.
    m_pendingCallArgs = args;
    m_pendingBroadcast = m_avDeviceSelection->broadcastCall();
    const bool requested = starting ? requestCallStart() : requestCallJoin();
    m_pendingCallArgs.clear();
    m_pendingBroadcast = false;
    if (!requested)
        return;
    if (takeKeptWindow && m_callWindow) {
        // The answer to the peer's call goes on in the window of the start
        // that gave way to it.
        // Its end button was held back for the start; an answered call's
        // window has it from the first.
        m_callWindowKeptForAnswer = false;
        m_callWindowShowPending = false;
        m_callWindowShowDeadline.stop();
        m_endCallButtonEnabled = true;
        updateEndButtonEnabled(true);
        finishJoinCall();
        return;
    }
    m_pendingAVAction = starting ? StartCall : AnswerCall;
    loadCallWindow();
}

// The manager's signals and the call window's creation; made once, when
// the main window has loaded.
void zemvoQuickMain::connectCalls()
{
    // The tiles' video follows the user's preferences.
    new SettingsVideoPreferences(m_settings.data(), this);
    connect(m_engine, &QQmlApplicationEngine::objectCreated, this, &zemvoQuickMain::onCallWindowCreated,
            Qt::DirectConnection);
    connect(this, &zemvoQuickMain::callWindowLoaded, this, &zemvoQuickMain::onCallWindowLoaded);
    ZemvoAudioVideoControlMgr *calls = callManager();
    if (!calls)
        return;
    connect(calls, &ZemvoAudioVideoControlMgr::signalIncomingCall, this, &zemvoQuickMain::onIncomingCall);
    connect(calls, &ZemvoAudioVideoControlMgr::signalNoMoreIncomingCall, this, [this] {
        qCDebug(lcQuick) << "signalNoMoreIncomingCall";
        m_incomingCall->setCallRinging(false);
    });
    connect(calls, &ZemvoAudioVideoControlMgr::signalIncomingSimultaneousReciprocalCall, this, [this] {
        if (m_dashboard && m_dashboard->loginCompleted())
            handleAcceptCall(false);
    });
    connect(calls, &ZemvoAudioVideoControlMgr::signalNumParticipantsJoinedChanged, this, [this, calls](int) {
        if (m_callWindow)
            m_callWindow->setProperty("numParticipantsJoined", calls->numParticipantsJoined());
    });
    connect(calls, &ZemvoAudioVideoControlMgr::signalCallEnded, this, &zemvoQuickMain::onCallEnded);
    connect(calls, &ZemvoAudioVideoControlMgr::signalEnableEndCallButton, this, [this](bool enable) {
        qCDebug(lcQuick) << "[VV QM] enable end_call button: " << enable;
        m_endCallButtonEnabled = enable;
        updateEndButtonEnabled(enable);
        // Enabled once the start message is on its way, or when the start
        // failed: a failed start has dismissed its window by the next turn.
        if (enable && m_callWindowShowPending)
            QMetaObject::invokeMethod(this, &zemvoQuickMain::showPendingCallWindow, Qt::QueuedConnection);
    });
    m_callWindowShowDeadline.setSingleShot(true);
    connect(&m_callWindowShowDeadline, &QTimer::timeout, this, &zemvoQuickMain::showPendingCallWindow);
}

// The call window's requests. Made once per process (the controller
// outlives every call window); those for the media side are queued.
void zemvoQuickMain::connectCallControls()
{
    CallQmlController *controls = m_callParticipants->controller();
    NPLProxyAdapter *media = m_callingAdapter.data();
    if (controls->signalsConnected() || !media)
        return;
    using C = CallQmlController;
    connect(controls, &C::signalMuteAudio, media, &NPLProxyAdapter::muteAudio, Qt::QueuedConnection);
    connect(controls, &C::signalAddVideo, media, &NPLProxyAdapter::unmuteCamera, Qt::QueuedConnection);
    connect(controls, &C::signalDropVideo, media, &NPLProxyAdapter::muteCamera, Qt::QueuedConnection);
    connect(controls, &C::signalStopScreenShare, this, &zemvoQuickMain::handleStopScreenShare);
    connect(controls, &C::signalUnmuteAudio, media, &NPLProxyAdapter::unmuteAudio, Qt::QueuedConnection);
    connect(controls, &C::signalHoldCall, media, &NPLProxyAdapter::putCallOnHold, Qt::QueuedConnection);
    connect(controls, &C::signalStartScreenShare, this, &zemvoQuickMain::handleStartScreenShare);
    connect(controls, &C::signalAdditionalUsersSelected, this, &zemvoQuickMain::inviteUsersToOngoingCall);
    connect(controls, &C::signalStopAudioVideoSession, this, [this] { handleStopAVSession(false); });
    connect(controls, &C::signalForceMuteAudioAll, media, &NPLProxyAdapter::forceMuteAudioAll, Qt::QueuedConnection);
    connect(controls, &C::signalForceMuteAudio, media, &NPLProxyAdapter::forceMuteAudio, Qt::QueuedConnection);
    connect(controls, &C::signalShowAlertMainWindow, this, &zemvoQuickMain::slotShowError);
    connect(media, &NPLProxyAdapter::cameraMuteStateChanged, this, &zemvoQuickMain::updateCameraMuteState);
    controls->setSignalsConnected(true);
}

// ---- the call window ----

void zemvoQuickMain::loadCallWindow()
{
    if (m_callWindow) {
        qCDebug(lcQuick) << "[VV QM] error: call window is already loaded";
        return;
    }
    qCDebug(lcQuick) << "[VV QM] call window loading";
    if (QObject *spare = m_spareCallWindow.data()) {
        qCInfo(lcQuick) << "[VV QM] the call takes the window made ahead";
        m_spareCallWindow.clear();
        adoptCallWindow(spare);
        return;
    }
    m_engine->load(QUrl(ZemvoQmlUrls::kCallGrid));
}

void zemvoQuickMain::onCallWindowCreated(QObject *object, const QUrl &url)
{
    qCDebug(lcQuick).noquote() << "objectCreated: url" << url.toString() << ", # root objects = "
                               << m_engine->rootObjects().size();
    if (url != QUrl(ZemvoQmlUrls::kCallGrid))
        return;
    if (!object) {
        m_callWindow.clear();
        // The call was already asked for: without its window it ends.
        if (m_pendingAVAction != NoAction) {
            qCWarning(lcQuick) << "[VV QM] the call window did not load; the call ends";
            m_pendingAVAction = NoAction;
            handleStopAVSession(false);
        }
        return;
    }
    adoptCallWindow(object);
}

// The window, loaded now or made ahead, becomes the call's.
void zemvoQuickMain::adoptCallWindow(QObject *object)
{
    m_callWindow = object;
    // The call window is never offered for sharing.
    if (m_appCapture)
        m_appCapture->setExcludedWindow(qobject_cast<QWindow *>(object));
    connect(object, SIGNAL(visibleChanged(bool)), this, SLOT(callWindowVisibilityChanged(bool)));
    m_callKeyboardShortcuts->setWatchedWindow(object);
    m_rootContext->setContextProperty(QStringLiteral("videoWall"), object);
    emit callWindowLoaded();
}

// Once the main window has drawn its next frame and a moment has passed, the
// next call's window is made: the start of the program and the screen just
// shown go first.
void zemvoQuickMain::prepareCallWindowAfterNextFrame()
{
    QQuickWindow *main = mainWindow();
    if (!main || m_spareCallWindow)
        return;
    auto drawn = std::make_shared<QMetaObject::Connection>();
    *drawn = connect(
        main, &QQuickWindow::frameSwapped, this,
        [this, drawn] {
            disconnect(*drawn);
            QTimer::singleShot(kCallWindowAheadDelayMs, this, &zemvoQuickMain::prepareSpareCallWindow);
        },
        Qt::QueuedConnection);
    main->update();
}

// Made hidden; without a signed-in user, or while a call has its window,
// nothing is made. Should it fail, the call loads its window as before.
void zemvoQuickMain::prepareSpareCallWindow()
{
    if (m_spareCallWindow || m_callWindow || !m_dashboard || !m_dashboard->loginCompleted()
        || QCoreApplication::closingDown())
        return;
    if (!m_callWindowComponent)
        m_callWindowComponent = new QQmlComponent(m_engine, QUrl(ZemvoQmlUrls::kCallGrid), m_engine);
    QObject *made = m_callWindowComponent->create(m_rootContext);
    if (!made) {
        qCWarning(lcQuick).noquote() << "[VV QM] the next call window could not be made ahead:"
                                     << m_callWindowComponent->errorString();
        return;
    }
    made->setParent(this);
    m_spareCallWindow = made;
    qCInfo(lcQuick) << "[VV QM] the next call window is made ahead";
}

void zemvoQuickMain::dropSpareCallWindow()
{
    delete m_spareCallWindow.data();
}

void zemvoQuickMain::onCallWindowLoaded()
{
    m_screensaverBlocker->blockScreensaver();
    // The window starts the device choice afresh when the call begins; a
    // call joined before its window loaded has begun already.
    if (m_dashboard && m_dashboard->inCall())
        m_avDeviceSelection->reset();
    const int action = m_pendingAVAction;
    if (action == StartCall)
        finishCallStarted();
    else if (action == AnswerCall)
        finishJoinCall();
}

bool zemvoQuickMain::callWindowCall(const char *function, const QVariantList &arguments)
{
    if (!m_callWindow)
        return false;
    QVariant ignored;
    QGenericArgument values[3];
    for (int i = 0; i < arguments.size() && i < 3; ++i)
        values[i] = Q_ARG(QVariant, arguments.at(i));
    return QMetaObject::invokeMethod(m_callWindow, function, Q_RETURN_ARG(QVariant, ignored), values[0], values[1],
                                     values[2]);
}

void zemvoQuickMain::showCallWindowPopup(QString title, QString msg)
{
    callWindowCall("showPopup", {title, msg});
}

void zemvoQuickMain::updateCameraMuteState(bool mute)
{
    callWindowCall("updateCameraMuteState", {mute});
}

void zemvoQuickMain::updateEndButtonEnabled(bool enable)
{
    callWindowCall("updateEndButtonEnabled", {enable});
}

void zemvoQuickMain::restartScreenSharing()
{
    QMetaObject::invokeMethod(this, [this] { callWindowCall("restartScreenSharing"); });
}

void zemvoQuickMain::callWindowVisibilityChanged(bool visible)
{
    if (!visible && m_callingAdapter && m_callingAdapter->isRunning() && m_dashboard)
        m_dashboard->setCallShuttingDown(true);
}

void zemvoQuickMain::dismissCallWindow(bool loggingOut)
{
    qCInfo(lcQuick) << "[VV QM] Call window to close, logging out:" << loggingOut;
    handleStopScreenShare();
    callWindowCall("closeCallWindow");
    if (loggingOut) {
        // A device test still open goes with the session (its meter too).
        m_avDeviceSelection->setAvTestWindowVisible(false);
        m_avDeviceSelection->reset();
        m_callParticipants->reset(nullptr, QString(), true);
        handleStopAVSession(true);
        // The session has stopped: the window goes now, not at the next turn.
        nplShutdown();
        return;
    }
    if (ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser())
        m_callParticipants->reset(self, self->getServerIDHash(), false);
    nplShutdown();
}

// The media side's stop returns once the session has ended, so the window
// goes as soon as the call is over.
void zemvoQuickMain::nplShutdown()
{
    qCInfo(lcQuick) << "[VV QM] NPL Proxy Adapter shutdown";
    if (m_callWindow)
        m_callWindow->deleteLater();
    m_callWindow.clear();
    m_callWindowKeptForAnswer = false;
    m_callWindowShowPending = false;
    m_callWindowShowDeadline.stop();
    if (m_dashboard)
        m_dashboard->setCallShuttingDown(false);
    if (ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser())
        m_callParticipants->reset(self, self->getServerIDHash(), false);
    m_screensaverBlocker->unblockScreensaver();
    // The next call gets a fresh window, made once this one has gone.
    QTimer::singleShot(0, this, &zemvoQuickMain::prepareSpareCallWindow);
}

// ---- starting, answering, declining, ending ----

void zemvoQuickMain::handleAudioVideoButtonPress()
{
    ZemvoAudioVideoControlMgr *calls = callManager();
    if (!calls)
        return;
    if (m_dashboard && m_dashboard->inCall() && m_callWindow) {
        qCDebug(lcQuick) << "call exists, raise the window";
        callWindowCall("showAndRaise");
        return;
    }
    const QPointer<ConvoItem> item = m_convoActivator->currentItem();
    if (calls->state() != ZemvoAudioVideoControlMgr::VV_FSM_READY || !item || !item->getConvo())
        return;
    // The devices are checked first; confirming starts the call.
    const bool meeting = item->getConvoType() != ConvoItem::OneToOne;
    showDeviceTest(meeting ? AVDeviceSelectionHelper::StartMeeting : AVDeviceSelectionHelper::StartCall);
}

// Asks the call manager for the call in the current conversation; false
// when the start failed at once (there is no window to show then).
bool zemvoQuickMain::requestCallStart()
{
    ZemvoAudioVideoControlMgr *calls = callManager();
    const QPointer<ConvoItem> item = m_convoActivator->currentItem();
    if (!calls || !item || !item->getConvo())
        return false;
    const bool meeting = item->getConvoType() != ConvoItem::OneToOne;
    if (!meeting)
        m_incomingCall->setCallRingBack(true);
    // Only a meeting runs in presenter mode; its starter hosts it.
    const bool broadcast = meeting && m_pendingBroadcast;
    if (meeting)
        qCInfo(lcQuick) << "[VV QM] starting a meeting, presenter mode:" << broadcast;
    if (m_dashboard)
        m_dashboard->setBroadCastCallHost(broadcast);
    calls->setStartError(0);
    const QPointer<zemvoQuickMain> self(this);
    const auto failed = std::make_shared<bool>(false);
    calls->createCall(
        item->getConvo(), m_pendingCallArgs, {}, broadcast, QString(),
        [self, calls] {
            if (!self)
                return;
            if (self->m_dashboard) {
                self->m_dashboard->setInCall(true);
                self->m_dashboard->setCallID(calls->callId());
            }
            self->m_incomingCall->setCallRingBack(false);
        },
        [self, calls, meeting, failed, item] {
            *failed = true;
            if (!self)
                return;
            self->m_incomingCall->setCallRingBack(false);
            // The peer called at the same moment and its call won: the
            // window and the call state are left to that call.
            if (calls->startError() == kStartYieldedToReciprocalCall) {
                self->m_callWindowKeptForAnswer = bool(self->m_callWindow);
                return;
            }
            self->m_pendingAVAction = NoAction;
            if (self->m_dashboard) {
                self->m_dashboard->setInCall(false);
                self->m_dashboard->setCallID(QString());
            }
            self->dismissCallWindow(false);
            if (calls->startError() != 0)
                self->showMessageBox(meeting ? tr("There was a problem starting this meeting")
                                             : tr("There was a problem starting this call"),
                                     QString(), {});
            // The conversation no longer shows the call as running.
            if (item && item->getConvo())
                item->getConvo()->clearCallInfo();
        });
    return !*failed;
}

// The window of the call being started, once loaded.
void zemvoQuickMain::finishCallStarted()
{
    m_pendingAVAction = NoAction;
    const QPointer<ConvoItem> item = m_convoActivator->currentItem();
    if (!m_callWindow)
        return;
    callWindowCall("setViewMode", {int(item ? item->getConvoType() : ConvoItem::OneToOne)});
    m_callWindow->setProperty("isIncoming", false);
    ZemvoAudioVideoControlMgr *calls = callManager();
    if (calls)
        m_callWindow->setProperty("numParticipantsJoined", calls->numParticipantsJoined());
    // The start was asked for before the window was taken: its end button
    // shows what the manager has asked for since (disabled until the start
    // message is on its way).
    updateEndButtonEnabled(m_endCallButtonEnabled);
    // Drawing the window's first frame takes the GUI thread for a while: it
    // waits until the start message is on its way (the other side rings),
    // or at most kCallWindowShowLatestMs.
    if (calls && calls->state() == ZemvoAudioVideoControlMgr::VV_FSM_CONNECTING) {
        m_callWindowShowPending = true;
        m_callWindowShowDeadline.start(kCallWindowShowLatestMs);
        return;
    }
    callWindowCall("showAndRaise");
}

// The window of a call being started, once its start message is on its way
// or its time to show has come; a window dismissed meanwhile stays hidden.
void zemvoQuickMain::showPendingCallWindow()
{
    if (!m_callWindowShowPending)
        return;
    m_callWindowShowPending = false;
    m_callWindowShowDeadline.stop();
    callWindowCall("showAndRaise");
}

void zemvoQuickMain::handleAcceptCall(bool meeting)
{
    if (m_callWindow && m_dashboard && m_dashboard->inCall()) {
        callWindowCall("raise");
        return;
    }
    // A meeting is joined through the device test; a one-to-one call at
    // once, microphone on and camera off. A device test for a call of our
    // own gives way to the answer.
    if (meeting) {
        showDeviceTest(AVDeviceSelectionHelper::JoinMeeting);
        return;
    }
    m_avDeviceSelection->setAvTestWindowVisible(false);
    m_avDeviceSelection->setAvTestWindowContext(AVDeviceSelectionHelper::JoinCall);
    m_avDeviceSelection->joinWithoutTest();
}

// Joins the call that rang; false when that failed at once.
bool zemvoQuickMain::requestCallJoin()
{
    m_incomingCall->setCallRinging(false);
    ZemvoAudioVideoControlMgr *calls = callManager();
    if (!calls)
        return false;
    const QString vGroupId = calls->vGroupId();
    if (vGroupId.isEmpty()) {
        qCDebug(lcQuick) << "error getting convo from avMgr";
        dismissCallWindow(false);
        showMessageBox(tr("There was a problem joining this call"), QString(), {});
        return false;
    }
    m_convoActivator->activateConvo(vGroupId, true);
    const QPointer<ConvoItem> item = m_convoActivator->currentItem();
    const int type = item ? int(item->getConvoType()) : int(ConvoItem::OneToOne);
    const bool oneToOne = type != ConvoItem::Group && type != ConvoItem::Room;
    if (!oneToOne) {
        qCDebug(lcQuick) << "VV_UI_SOUND_IN_CALL";
        emit m_incomingCall->playJoinCallSound();
    }
    const QPointer<zemvoQuickMain> self(this);
    const auto failed = std::make_shared<bool>(false);
    calls->joinIncomingCall(
        m_pendingCallArgs, QString(),
        [self, calls] {
            if (self && self->m_dashboard) {
                self->m_dashboard->setInCall(true);
                self->m_dashboard->setCallID(calls->callId());
            }
        },
        [self, oneToOne, failed] {
            *failed = true;
            if (!self)
                return;
            self->m_pendingAVAction = NoAction;
            self->dismissCallWindow(false);
            self->showMessageBox(oneToOne ? tr("There was a problem joining this call")
                                          : tr("There was a problem joining this meeting"),
                                 QString(), {});
        });
    return !*failed;
}

// The window of the call joined, once loaded.
void zemvoQuickMain::finishJoinCall()
{
    m_pendingAVAction = NoAction;
    if (!m_callWindow)
        return;
    const QPointer<ConvoItem> item = m_convoActivator->currentItem();
    callWindowCall("setViewMode", {item ? int(item->getConvoType()) : int(ConvoItem::OneToOne)});
    m_callWindow->setProperty("isIncoming", true);
    callWindowCall("showAndRaise");
}

void zemvoQuickMain::handleDeclineCall()
{
    if (ZemvoAudioVideoControlMgr *calls = callManager())
        calls->declineCall();
}

void zemvoQuickMain::handleStopAVSession(bool abort)
{
    handleStopScreenShare();
    if (ZemvoAudioVideoControlMgr *calls = callManager())
        calls->stopAVSession(abort);
    if (m_dashboard) {
        m_dashboard->setInCall(false);
        m_dashboard->setCallID(QString());
    }
    m_incomingCall->setCallRinging(false);
    // A hang-up from the window: the session has stopped, so the window goes.
    if (!abort)
        nplShutdown();
}

// The chooser names a thumbnail; the media side shares by the screen's or
// window's identifier.
void zemvoQuickMain::handleStartScreenShare(int sharedScreenIndex, bool appSharingRequest)
{
    qCDebug(lcQuick) << "Start screen share on monitor: " << sharedScreenIndex;
    const quint64 id = appSharingRequest ? (m_appCapture ? m_appCapture->id(sharedScreenIndex) : 0)
                                         : (m_screenCapture ? m_screenCapture->screenId(sharedScreenIndex) : 0);
    // Refused when the call is not on the hub: nothing is shared then.
    if (m_callingAdapter && m_callingAdapter->startScreenShare(int(id), appSharingRequest))
        showFloatingControls(appSharingRequest ? 0 : sharedScreenIndex);
    else
        callWindowCall("stopScreenSharing", {});
}

// Loaded once, as a root object of its own; shown at the top of the
// shared screen while the share lasts.
void zemvoQuickMain::showFloatingControls(int screenIndex)
{
    if (!m_floatingControls) {
        QQmlComponent component(m_engine, QUrl(ZemvoQmlUrls::kFloatingScreenShareControls));
        QObject *made = component.create(m_rootContext);
        m_floatingControls = qobject_cast<ScreenshareFloatingControls *>(made);
        if (!m_floatingControls) {
            qCWarning(lcQuick) << "[VV QM] the screen share controls did not load:" << component.errorString();
            delete made;
            return;
        }
        static_cast<QObject *>(m_floatingControls.data())->setParent(this);
        m_rootContext->setContextProperty(QStringLiteral("screenshareFloatingControls"), m_floatingControls.data());
    }
    m_floatingControls->moveToScreen(screenIndex);
}

void zemvoQuickMain::handleStopScreenShare()
{
    if (m_floatingControls)
        m_floatingControls->hide();
    if (m_callingAdapter && m_callingAdapter->isRunning())
        m_callingAdapter->stopScreenShare();
}

void zemvoQuickMain::inviteUsersToOngoingCall(QString hashes)
{
    ZemvoAudioVideoControlMgr *calls = callManager();
    const QStringList list = hashes.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!calls || list.isEmpty())
        return;
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(calls->vGroupId());
    QList<ZemvoCore::ZemvoUser *> users;
    QStringList names;
    for (const QString &hash : list) {
        if (ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(hash)) {
            users.append(user);
            names.append(user->getDisplayName(true));
        }
    }
    if (users.isEmpty() || !convo)
        return;
    calls->inviteUsersToCall(users, convo);
    if (m_callingAdapter)
        m_callingAdapter->sendAddToCallNotification(users);
    // The inviting user sees the notice the other members get.
    const QString inviter = m_dashboard && !m_dashboard->myDisplayName().isEmpty() ? m_dashboard->myDisplayName()
                            : m_dashboard                                          ? m_dashboard->myUserId()
                                                                                   : QString();
    const QString text = ZemvoCore::ZemvoAudioVideoControlMessage::formatMeetingInviteText(names, inviter);
    if (text.isEmpty())
        return;
    showTimeredToast(text);
    if (m_analytics)
        m_analytics->addEvent(QStringLiteral("Invite to call"));
}

void zemvoQuickMain::playJoinCallTone()
{
    emit m_incomingCall->playJoinCallSound();
}

void zemvoQuickMain::playLeaveCallTone()
{
    emit m_incomingCall->playLeaveCallSound();
}

// ---- the manager's news ----

void zemvoQuickMain::onIncomingCall(QString statusMsg, QString subStatusMsg, QString, ZemvoCore::ZemvoUser *caller,
                                    ZemvoCore::ZemvoConvo *convo, bool invitation)
{
    if (!m_dashboard || !m_dashboard->loginCompleted() || m_dashboard->inCall())
        return;
    m_incomingCall->showIncomingCall(statusMsg, subStatusMsg, caller, convo, invitation);
}

void zemvoQuickMain::onCallEnded(QString error)
{
    if (m_dashboard && m_dashboard->inCall() && m_dashboard->loginCompleted()) {
        m_dashboard->setInCall(false);
        m_dashboard->setCallID(QString());
        dismissCallWindow(false);
    } else if (m_callWindow) {
        // Ended before it connected (not answered, declined): the window
        // of the outgoing call goes too.
        dismissCallWindow(false);
    }
    m_incomingCall->setCallRinging(false);
    m_incomingCall->setCallRingBack(false);
    if (!error.isEmpty())
        showMessageBox(error, QString(), {});
}
