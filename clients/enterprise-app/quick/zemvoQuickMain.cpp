/*
 * Builds the QML engine and the objects the main window reads by name, fills them for a session,
 * empties them afterwards, and carries calls by name between C++ and QML. The constructor makes
 * the engine first and then the helpers and models, in an order where later ones use earlier ones.
 * attachSessionModels and resetSessionModels change only what those objects hold, so the names QML
 * binds to stay valid from one login to the next. The main window is kept in one file-wide pointer
 * that the static functions share. Settings, dashboard and main controller may be null, and the
 * code that uses them allows for it.
 */
#include "zemvoQuickMain.h"

#include "LinkImageProviderStore.h"

#include "ConvoMembersModel.h"

#include "ActiveConvoController.h"
#include "AppMigrator.h"
#include "VoiceMemoRecorder.h"
#include "AnalyticsManager.h"
#include "Branding.h"
#include "CallParticipantsModel.h"
#include "CallQmlController.h"
#include "CallingStatisticsHelper.h"
#include "CoachMarkMgr.h"
#include "ConvoGuardMgrLevels.h"
#include "ConvoSecureRoomStates.h"
#include "ConvoMembersModel.h"
#include "ConvoNotifyMsg.h"
#include "ConvoModel.h"
#include "ConvoModelMgr.h"
#include "MessageModel.h"
#include "DashboardData.h"
#include "EmojiFormatter.h"
#include "EnvironmentMgr.h"
#include "FileNameValidator.h"
#include "IDConnectHelper.h"
#include "SortedIDConnectHelperModel.h"
#include "SortedUnverifiedUsersHelperModel.h"
#include "UnverifiedUsersHelper.h"
#include "UserImageStore.h"
#include "ZemvoUserList.h"
#include "InCallNotificationMgr.h"
#include "IncomingCallHelper.h"
#include "KeyboardShortcutHelper.h"
#include "ModalMessageCallbackWrapper.h"
#include "ResourceFonts.h"
#include "CursorBlinkTimeout.h"
#include "PasswordCheckHelper.h"
#include "ProductIdentity.h"
#include "QuickResponseHelper.h"
#include "ScreenResolutionMonitor.h"
#include "ScreensaverBlocker.h"
#include "Settings.h"
#include "SortedCallParticipantsModel.h"
#include "SuperShredderHelper.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoGuardMgr.h"
#include "ZemvoImageProvider.h"
#include "ZemvoImageProviderQMLBridge.h"
#include "ZemvoInbox.h"
#include "ZemvoEditMgr.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoSecureRoomMgr.h"
#include "LocalUrlInterceptor.h"
#include "ZemvoQmlTypes.h"
#include "ZemvoQuickLog.h"
#include "ZemvoRuntime.h"
#include "ZemvoUserStatusRefreshMgr.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMetaMethod>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>

#include <array>

using ZemvoCore::ZemvoRuntime;

namespace {

// The sent mark of own messages is the edition's image of that name.
void followSentMarkImage(Branding *branding)
{
    // Runs once now for the current palette and again on every change. If the palette has no such
    // image, the lookups yield an empty map and then an empty string, which is passed on as it is.
    const auto apply = [branding] {
        const QVariantMap images = branding->palette().value(QStringLiteral("images")).toMap();
        MessageModel::setSentMarkImage(images.value(QStringLiteral("ic_check_mark_timestamp_14_x_11")).toString());
    };
    apply();
    QObject::connect(branding, &Branding::paletteChanged, branding, apply);
}

// Doesn't own the window. A QPointer turns null by itself when the window is destroyed, so
// invokeMainWindow then returns false instead of reaching a dead object.
QPointer<QQuickWindow> g_mainWindow;
// Qt's invoke functions take at most ten arguments, and both by-name calls below always pass ten
// slots. Raising this alone would not let more through.
constexpr int kMaxInvokeArguments = 10;
} // namespace

// Has no QObject parent, so whoever creates it must delete it. The order matters: the engine
// exists before its root context is filled, and the context is filled before a window is loaded,
// so bindings find their names at once.
zemvoQuickMain::zemvoQuickMain(QObject *mainController, Settings *settings, DashboardData *dashboard)
    : QObject(nullptr)
    , m_mainController(mainController)
    , m_settings(settings)
    , m_dashboard(dashboard)
{
    // Makes both types known by name, which queued connections need, as do lookups that go by a
    // parameter's type.
    qRegisterMetaType<ModalMessageCallbackWrapper *>("ModalMessageCallbackWrapper*");
    qRegisterMetaType<ZemvoLoginMode::Mode>("ZemvoLoginMode::Mode");
    m_engine = new QQmlApplicationEngine(this);
    m_engine->addImportPath(QStringLiteral("qml"));
    m_engine->addImportPath(QStringLiteral("qrc:/qml/widgets/"));
    m_urlInterceptor = LocalUrlInterceptor::install(m_engine);
    m_rootContext = m_engine->rootContext();
    ZemvoQmlTypes::registerTypes(m_engine);
    ResourceFonts::install();
    // No pointer is kept; as a child it lives as long as the front controller.
    new CursorBlinkTimeout(CursorBlinkTimeout::kDefaultTimeoutMs, this);
    createContextProperties();
    // Qt asks the filter installed last first. createHelpers has already installed the two
    // shortcut helpers' filters, so this one comes before them, and a Tab it swallows never
    // reaches them.
    QCoreApplication::instance()->installEventFilter(this);
    m_profilePicPollTimer = new QTimer(this);
    // Only prepared here; the constructor does not start the polling.
    m_profilePicPollTimer->setInterval(kProfilePicPollMs);
    connect(m_profilePicPollTimer, &QTimer::timeout, this, &zemvoQuickMain::slotServerProfilePicPollTimeout);
}

zemvoQuickMain::~zemvoQuickMain()
{
    qCDebug(lcQuick).noquote() << "deleting zemvoQuickMain";
    MessageModel::setDefaultLinkImageStore(nullptr); // the provider goes with the engine
    // The application object may already be gone when this runs late in shutdown.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    returnReactions();
    const QList<QObject *> roots = m_engine->rootObjects();
    // Cleared before the window is deleted, so a call by name made while it is being torn down
    // finds no window and returns false.
    g_mainWindow = nullptr;
    if (!roots.isEmpty())
        delete roots.first();
    m_voiceMemoRecorder.reset();
    delete m_openSourceWindow.data();
    dropSpareCallWindow();
    // The lists, children, outlive the room states.
    if (m_convoModelMgr)
        m_convoModelMgr->setRoomStates(nullptr);
    // The store must let go of its provider here, because the engine deletes the image providers
    // later, in the QObject base destructor.
    UserImageStore::setProvider(nullptr);
    // The engine, a child, goes with the QObject base, taking the image
    // providers with it; the theme and the emoji formatter, made after it,
    // go after it.
}

// The root-context names in the order the window's contract gives them,
// for the objects that exist; MainWindowContract lists the others. Every
// object here is a child made after the engine, so the engine (and the
// window's bindings) go first.
void zemvoQuickMain::createContextProperties()
{
    createMessageEntryHelpers();
    // Made early because the coach marks below take the branding, the settings and the analytics
    // manager, in that order, in their constructor.
    m_branding = new Branding(this);
    m_rootContext->setContextProperty(QStringLiteral("branding"), m_branding);
    followSentMarkImage(m_branding);
    m_rootContext->setContextProperty(QStringLiteral("zemvoSettings"), m_settings.data());
    m_analytics = new AnalyticsManager(m_settings, this);
    m_rootContext->setContextProperty(QStringLiteral("analyticsManager"), m_analytics);
    m_inCallNotifications = new InCallNotificationMgr(this);
    m_rootContext->setContextProperty(QStringLiteral("inCallNotificationMgr"), m_inCallNotifications);
    m_coachMarks = new CoachMarkMgr(m_branding, m_settings, m_analytics, this);
    m_rootContext->setContextProperty(QStringLiteral("coachMark"), m_coachMarks);
    createConversationModels();
    if (m_dashboard) {
        // Starts as connected; afterwards the controller's online signal, wired in
        // connectEnvironment, reports changes through slotOnlineFlag.
        m_dashboard->setIsServerConnected(true);
        m_dashboard->setBrandedProdName(Branding::brandedProductName());
        // Support asks what runs where: the version, and the system itself
        // rather than the platform name the server knows this client by.
        m_dashboard->setVersion(versionString(true) + QLatin1Char(' ') + buildString(true) + QLatin1Char('\n')
                                + runningSystemName());
        connect(m_dashboard, SIGNAL(loginCompletedChanged()), this, SLOT(loginStateChanged()));
    }
    // Outside the null check on purpose of the name: without a dashboard QML still finds
    // zemvoDashboardData, as null, rather than an undefined name.
    m_rootContext->setContextProperty(QStringLiteral("zemvoDashboardData"), m_dashboard.data());
    m_rootContext->setContextProperty(QStringLiteral("environmentMgr"), EnvironmentMgr::instance());
    connectEnvironment();
    createContactModels();
    addImageProviders();
    createFileSharePreparation();
    createVoiceMemos();
    createLocation();
    createPeopleModels();
    m_emojiFormatter = new EmojiFormatter(this);
    // The activator was made long before the formatter, so it gets it through a setter instead of
    // its constructor.
    m_convoActivator->setEmojiFormatter(m_emojiFormatter);
    if (m_settings)
        connect(m_emojiFormatter, &EmojiFormatter::recentlyUsedEmojisSettingChanged, m_settings.data(),
                &Settings::saveRecentlyUsedEmojis);
    m_rootContext->setContextProperty(QStringLiteral("emj"), m_emojiFormatter);
    createEmojiSearch();
    m_quickResponses = new QuickResponseHelper(this);
    m_rootContext->setContextProperty(QStringLiteral("quickResponseHelper"), m_quickResponses);
    createCallModels();
    // Has to follow the emoji formatter, whose image scale it sets.
    createHelpers();
}

// The network's options that the preferences keep a copy of, and the
// application controller's password-change result (reached by name: the
// controller lives above this library).
void zemvoQuickMain::connectEnvironment()
{
    if (EnvironmentMgr *environment = EnvironmentMgr::instance()) {
        connect(environment, &EnvironmentMgr::onForceZOAChanged, this, &zemvoQuickMain::slotForceZOAChanged);
        connect(environment, &EnvironmentMgr::onRandomizeDomainsChanged, this,
                &zemvoQuickMain::slotRandomizeDomainsChanged);
        connect(environment, &EnvironmentMgr::onQuickResponsesChanged, this,
                &zemvoQuickMain::slotQuickResponsesChanged);
    }
    // The signature must be in Qt's normalized form, without spaces or const references, because
    // connectMainController looks it up as text.
    connectMainController("signalChangePasswordCompleted(bool,QString,bool)", this,
                          SLOT(slotChangePasswordResponseHandler(bool,QString,bool)));
    // The dashboard follows the controller's online state. (The controller
    // shows its own errors' boxes, so its signalError is not connected: the
    // box would show twice.)
    connectMainController("signalOnlineFlag(bool)", m_dashboard.data(), SLOT(slotOnlineFlag(bool)));
}

// Connects a signal of the main controller given only by its text. A missing controller, receiver
// or signal is skipped without a warning, so a simpler controller, such as one in a test, can
// declare neither of the signals asked for here.
void zemvoQuickMain::connectMainController(const char *signal, QObject *receiver, const char *slot)
{
    if (!m_mainController || !receiver || m_mainController->metaObject()->indexOfSignal(signal) < 0)
        return;
    // String-based connect wants the code that SIGNAL() puts in front, which is "2":
    // "signalOnlineFlag(bool)" becomes "2signalOnlineFlag(bool)". The lookup above needs the bare
    // text, so the prefix is added only here. The slot already has its own from SLOT().
    connect(m_mainController, QByteArray(QByteArray("2") + signal).constData(), receiver, slot);
}

// The window's small helpers; the migrator runs once, here.
void zemvoQuickMain::createHelpers()
{
    m_screenRM = new ScreenResolutionMonitor(this);
    m_rootContext->setContextProperty(QStringLiteral("screenRM"), m_screenRM);
    // Emoji images are drawn for the screen's scale.
    m_emojiFormatter->setImageScale(float(m_screenRM->scale()));
    // The signal tells only of later changes, which is why the scale was also set directly above.
    connect(m_screenRM, &ScreenResolutionMonitor::scaleChanged, m_emojiFormatter,
            [this] { m_emojiFormatter->setImageScale(float(m_screenRM->scale())); });
    m_superShredder = new SuperShredderHelper(this);
    m_rootContext->setContextProperty(QStringLiteral("superShredderHelper"), m_superShredder);
    m_passwordCheck = new PasswordCheckHelper(this);
    m_rootContext->setContextProperty(QStringLiteral("passwordCheckHelper"), m_passwordCheck);
    m_keyboardShortcuts = new KeyboardShortcutHelper(this);
    // The two shortcut helpers are of one class and both filter the whole application's events;
    // the object name is what tells the main window's from the call window's.
    m_keyboardShortcuts->setObjectName(QStringLiteral("keyboardShortcutHelperMainWindow"));
    QCoreApplication::instance()->installEventFilter(m_keyboardShortcuts);
    m_rootContext->setContextProperty(QStringLiteral("keyboardShortcutHelper"), m_keyboardShortcuts);
    m_fileNameValidator = new FileNameValidator(this);
    m_rootContext->setContextProperty(QStringLiteral("fileNameValidator"), m_fileNameValidator);
    m_appMigrator = new AppMigrator(m_settings, this);
    m_appMigrator->migrate();
    m_screensaverBlocker = new ScreensaverBlocker(this);
    m_rootContext->setContextProperty(QStringLiteral("screensaverBlocker"), m_screensaverBlocker);
    m_callKeyboardShortcuts = new KeyboardShortcutHelper(this);
    m_callKeyboardShortcuts->setObjectName(QStringLiteral("keyboardShortcutHelperCallWindow"));
    QCoreApplication::instance()->installEventFilter(m_callKeyboardShortcuts);
    m_rootContext->setContextProperty(QStringLiteral("keyboardShortcutHelperCallWindow"), m_callKeyboardShortcuts);
}

// The contact models that exist, in the order the window's names give them.
// The call banner answers nothing until calls can be taken.
void zemvoQuickMain::createContactModels()
{
    m_incomingCall = new IncomingCallHelper(this, this);
    m_rootContext->setContextProperty(QStringLiteral("incomingCallHelper"), m_incomingCall);
    createDeviceSelection();
    m_unverifiedUsers = new UnverifiedUsersHelper(this);
    // m_userStatus was fetched in createConversationModels, which has to run first.
    m_unverifiedUsers->setUserStatusRefreshMgr(m_userStatus);
    m_sortedUnverifiedUsers = new SortedUnverifiedUsersHelperModel(this);
    // The sorted model is a view over the same rows, so filling or clearing m_unverifiedUsers
    // shows under both names. The ID connect pair below works the same way.
    m_sortedUnverifiedUsers->setSourceModel(m_unverifiedUsers);
    m_rootContext->setContextProperty(QStringLiteral("unverifiedUsersHelper"), m_unverifiedUsers);
    m_rootContext->setContextProperty(QStringLiteral("sortedUnverifiedUsersHelper"), m_sortedUnverifiedUsers);
    m_idConnect = new IDConnectHelper(this);
    m_sortedIdConnect = new SortedIDConnectHelperModel(this);
    m_sortedIdConnect->setSourceModel(m_idConnect);
    m_rootContext->setContextProperty(QStringLiteral("iDConnectHelper"), m_idConnect);
    m_rootContext->setContextProperty(QStringLiteral("sortedIDConnectHelperModel"), m_sortedIdConnect);
}

// Makes the activator first, since the models, the guard levels and the member lists all attach to
// it. The connections are made before any session is attached, so they already serve the first
// conversation opened.
void zemvoQuickMain::createConversationModels()
{
    m_convoActivator = new ActiveConvoController(m_coachMarks, this);
    m_rootContext->setContextProperty(QStringLiteral("convoActivator"), m_convoActivator);
    m_rootContext->setContextProperty(QStringLiteral("convoNotifyMsg"), m_convoActivator->notifyMsg());
    m_convoActivator->setDashboardData(m_dashboard);
    m_userStatus = ZemvoRuntime::getUserStatusRefreshMgr();
    m_oneToOneMgr = ZemvoRuntime::getOneToOneMgr();
    m_secureRoomMgr = ZemvoRuntime::getSecureRoomMgr();
    m_editMgr = ZemvoRuntime::getEditMgr();
    m_convoActivator->setUserStatusRefreshMgr(m_userStatus);
    m_convoActivator->setAudioVideoControlMgr(ZemvoRuntime::getAudioVideoControlMgr());
    connect(m_convoActivator, &ActiveConvoController::convoDetectSuspectUsers, this,
            &zemvoQuickMain::slotConvoDetectSuspectUsers);
    m_convoModelMgr = new ConvoModelMgr(m_settings, this);
    m_convoModelMgr->setRootContext(m_rootContext);
    // Sets "convoMessages" (null) and the six list views.
    m_convoModelMgr->setupModels(m_convoActivator);
    m_rootContext->setContextProperty(QStringLiteral("convoModelMgr"), m_convoModelMgr);
    // The two know each other: setupModels took the activator, and now the activator gets the
    // manager. Neither can have the other in its constructor.
    m_convoActivator->setConvoModelMgr(m_convoModelMgr);
    // Rooms show once synchronised, and never once left or deleted here.
    m_roomStates = std::make_unique<ConvoSecureRoomStates>(m_secureRoomMgr);
    // Only lent: m_roomStates keeps ownership, and the destructor takes the pointer back before
    // the states go.
    m_convoModelMgr->setRoomStates(m_roomStates.get());
    // Hands the guard levels to both the activator and the model manager, so it can't run before
    // both exist.
    connectGuardMgr();
    createSearch();
    createLinkPreviews();
    createSavedItems();
    // An opened conversation scrolls to its unread bookmark once the
    // stored messages down to it are paged in.
    connect(m_convoModelMgr, &ConvoModelMgr::gotoMsgId, this, &zemvoQuickMain::slotGotoMsgId);
    connect(m_convoModelMgr, &ConvoModelMgr::signalConvoDeleted, this, &zemvoQuickMain::slotConvoDeleted);
    connect(m_convoModelMgr, &ConvoModelMgr::newLocalConvoAdded, this, &zemvoQuickMain::onNewLocalConvoAdded);
    connect(m_convoModelMgr, &ConvoModelMgr::signalInboxActivity, this, &zemvoQuickMain::showInboxNotification);
    // The tray badge follows the unread count, without a notice.
    connect(m_convoModelMgr, &ConvoModelMgr::unreadCountChanged, this, [this] { updateTrayAndNotify(false, nullptr); });
    m_convoActivator->setSettings(m_settings);
    // With no conversation current the window reads no message model.
    // The manage-users strip follows the open conversation; with none open
    // the window reads no message model.
    connect(m_convoActivator, &ConvoActivator::currentConvoChanged, this, [this] {
        // Tested because this connection is made before createContactModels makes the helper. The
        // clearing comes first so that people of the previous conversation don't stay in the
        // strip.
        if (m_unverifiedUsers)
            m_unverifiedUsers->clear();
        if (m_convoActivator->currentItem())
            checkForUnverified();
        else
            m_rootContext->setContextProperty(QStringLiteral("convoMessages"), nullptr);
    });
    if (m_settings)
        connect(m_settings, &Settings::combinedConvoListChanged, m_convoActivator,
                &ActiveConvoController::activateLandingPage);
    createMemberModels();
}

// The open conversation's members, and its people and bots to mention. A
// new current conversation replaces the rows (loading appends).
void zemvoQuickMain::createMemberModels()
{
    // No members hold these three; the parent keeps them alive and the lambdas below carry the
    // pointers.
    auto *members = new ConvoMembersModel(this, false, ConvoMembersModel::AllMembers);
    auto *mentionPeople = new ConvoMembersModel(this, true, ConvoMembersModel::People);
    auto *mentionBots = new ConvoMembersModel(this, false, ConvoMembersModel::Bots);
    m_rootContext->setContextProperty(QStringLiteral("convoMembersModel"), members);
    m_rootContext->setContextProperty(QStringLiteral("atMentionsMembersModel"), mentionPeople);
    m_rootContext->setContextProperty(QStringLiteral("atMentionsBotsModel"), mentionBots);
    connect(m_convoActivator, &ConvoActivator::currentConvoChanged, this, [this, members, mentionPeople, mentionBots] {
        const QString vgroupID = m_convoActivator->vgroupID();
        for (ConvoMembersModel *model : {members, mentionPeople, mentionBots})
            model->setConvo(vgroupID);
    });
    // A change of users reloads only the two mention lists. With no users the ID passed is empty
    // instead of the conversation's: an empty list gives QString(), one user gives vgroupID().
    connect(m_convoActivator, &ActiveConvoController::convoUsersChanged, this, [this, mentionPeople, mentionBots] {
        const QString vgroupID = m_convoActivator->convoUsers().toStringList().isEmpty()
                                     ? QString() : m_convoActivator->vgroupID();
        for (ConvoMembersModel *model : {mentionPeople, mentionBots})
            model->setConvo(vgroupID);
    });
}

// The security levels reach the open conversation and the lists; QML reads
// the switch as "guardMgr". The manager changes on worker threads.
void zemvoQuickMain::connectGuardMgr()
{
    ZemvoCore::ZemvoGuardMgr *guard = ZemvoRuntime::getGuardMgr();
    m_rootContext->setContextProperty(QStringLiteral("guardMgr"), guard);
    if (!guard)
        return;
    // Owned here and lent as a plain pointer to the activator and the model manager. Without a
    // guard manager the function has already returned, so neither is given levels, though QML
    // still has the name, as null.
    m_guardLevels = std::make_unique<ConvoGuardMgrLevels>(guard);
    m_convoActivator->setGuardLevels(m_guardLevels.get());
    m_convoModelMgr->setGuardLevels(m_guardLevels.get());
    // Queued, so the slot runs from the event loop of the activator's thread whichever thread
    // emits the signal.
    connect(guard, &ZemvoCore::ZemvoGuardMgr::signalGuardConfigChanged, m_convoActivator,
            &ActiveConvoController::slotGuardConfigChanged, Qt::QueuedConnection);
}

// One participants model stands behind three of the names: itself, its controller and the sorted
// view over it. They must all come from the same instance to show the same call.
void zemvoQuickMain::createCallModels()
{
    m_callParticipants = new CallParticipantsModel(this);
    // The calling adapter reaches the call window through it.
    CallParticipantsModel::setCurrent(m_callParticipants);
    m_sortedCallParticipants = new SortedCallParticipantsModel(this);
    m_sortedCallParticipants->setCallParticipantsModel(m_callParticipants);
    m_rootContext->setContextProperty(QStringLiteral("callParticipantsModel"), m_callParticipants);
    m_rootContext->setContextProperty(QStringLiteral("callQmlController"), m_callParticipants->controller());
    m_rootContext->setContextProperty(QStringLiteral("sortedCallParticipantsModel"), m_sortedCallParticipants);
    m_callingStats = new CallingStatisticsHelper(this);
    m_rootContext->setContextProperty(QStringLiteral("callingStatsHelper"), m_callingStats);
}

// The two picture stores QML reads by id; the engine owns them.
void zemvoQuickMain::addImageProviders()
{
    // Made without a parent because addImageProvider hands them to the engine. The plain pointers
    // kept here are valid only as long as the engine, and must not be deleted.
    m_imageServer = new ZemvoImageProvider;
    m_fileMessageImageServer = new ZemvoImageProvider;
    m_fileMessageImageServer->setDefaultImage(QStringLiteral(":/images/default_favicon.png"));
    // The ID is what QML image URLs name as their provider, so it has to match the text used in
    // the QML.
    m_engine->addImageProvider(QStringLiteral("imageserver"), m_imageServer);
    m_engine->addImageProvider(QStringLiteral("filemessageimageserver"), m_fileMessageImageServer);
    // QML reaches the store's functions through these bridges, since a context property has to be
    // a QObject or a value.
    m_imageServerBridge = new ZemvoImageProviderQMLBridge(m_imageServer, this);
    m_fileMessageImageServerBridge = new ZemvoImageProviderQMLBridge(m_fileMessageImageServer, this);
    m_rootContext->setContextProperty(QStringLiteral("imageserverQml"), m_imageServerBridge);
    m_rootContext->setContextProperty(QStringLiteral("filemessageimageserverQml"), m_fileMessageImageServerBridge);
    createLinkImageStore();
}

// The conversations of the session that signed in. The conversation backup
// starts from what this session changes; the account's details are fetched
// once the lists are there.
void zemvoQuickMain::attachSessionModels(QObject *sessionConvoList)
{
    // The cast gives null both for a null argument and for an object of another class; either way
    // the core's own list is attached below.
    auto *convos = qobject_cast<ZemvoConvoList *>(sessionConvoList);
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    // Only ever switches the combined list off. When the environment allows it, or there is none,
    // the current choice stays.
    if (environment && !environment->allowCombinedDashboard())
        m_convoModelMgr->setCombinedConvoList(false);
    m_convoModelMgr->attachConvos(convos ? convos : ZemvoCore::getConvoList());
    m_convoModelMgr->installCombinedListOptionHandler();
    m_unverifiedUsers->setUserList(&ZemvoUserList::instance());
    attachPeopleModels();
    // Cleared after the lists are attached, so a mark set while attaching them doesn't count as a
    // change of this session.
    ZemvoCore::ZemvoConvo::convoBackupNeeded = false;
    // Called by name because the controller's class isn't known here. If it has no such slot, Qt
    // logs a warning and the login goes on.
    if (m_mainController)
        QMetaObject::invokeMethod(m_mainController, "slotDevInfoStart");
}

// Nothing of the session that ended stays on screen or in a model.
void zemvoQuickMain::resetSessionModels()
{
    // Undoes attachSessionModels, starting with the lists. The objects themselves stay, emptied,
    // for the next login to fill.
    m_convoModelMgr->detachConvos();
    m_convoModelMgr->uninstallCombinedListOptionHandler();
    m_unverifiedUsers->shutdown();
    // If this changes the current conversation, the handlers from createConversationModels and
    // createMemberModels run now: with none open they clear the strip and set convoMessages to
    // null.
    m_convoActivator->deactivateAllConvos();
    if (m_dashboard) {
        // The user ID goes before the login flag, so whatever reacts to the flag no longer sees
        // the old user.
        m_dashboard->setMyUserId(QString());
        m_dashboard->setLoginCompleted(false);
    }
    m_idConnect->clear();
    resetPeopleModels();
    m_quickResponses->setQuickResponses({});
    m_superShredder->reset();
    m_keyboardShortcuts->reset();
    m_callKeyboardShortcuts->reset();
    // A block taken during the session must not outlast it and keep the screen awake.
    m_screensaverBlocker->unblockScreensaver();
    m_incomingCall->clear();
    m_callingStats->reset();
    m_callParticipants->reset(nullptr, QString(), true);
}

// May be null: none was given, or the object has since been destroyed.
Settings *zemvoQuickMain::settings() const
{
    return m_settings.data();
}

DashboardData *zemvoQuickMain::dashboardData() const
{
    return m_dashboard.data();
}

QQuickWindow *zemvoQuickMain::mainWindow()
{
    return g_mainWindow.data();
}

// Takes no ownership; passing null makes later window calls return false.
void zemvoQuickMain::setMainWindow(QQuickWindow *window)
{
    g_mainWindow = window;
}

// Calls a QML function of the window by name and argument count. True means it was found and run;
// its return value is dropped. A showMessageBox with five parameters is found only when five
// arguments are given, since defaults don't count.
bool zemvoQuickMain::invokeMainWindow(const char *function, const QVariantList &arguments)
{
    QQuickWindow *window = g_mainWindow.data();
    if (!window)
        return false;
    if (arguments.size() > kMaxInvokeArguments) {
        qCWarning(lcQuick).noquote() << QStringLiteral("main window call %1: too many arguments").arg(function);
        return false;
    }
    // An unset argument has no name, and Qt stops reading at the first such one. So all ten can be
    // passed every time: with two arguments, args[2] to args[9] are ignored.
    std::array<QGenericArgument, kMaxInvokeArguments> args{};
    // Each entry only points at its value in the caller's list. QML functions take untyped
    // parameters, which Qt exposes as QVariant, so every argument goes in as one.
    for (int i = 0; i < arguments.size(); ++i)
        args[i] = Q_ARG(QVariant, arguments.at(i));
    QVariant result;
    // A direct call runs at once on the calling thread, so this belongs on the window's thread. It
    // is also what makes a return value possible, which a queued call can't deliver.
    const bool called = QMetaObject::invokeMethod(window, function, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result),
                                                  args[0], args[1], args[2], args[3], args[4], args[5], args[6],
                                                  args[7], args[8], args[9]);
    if (!called)
        qCWarning(lcQuick).noquote() << QStringLiteral("the main window has no function %1 taking %2 arguments")
                                            .arg(QLatin1String(function))
                                            .arg(arguments.size());
    return called;
}

// Calls one of this object's own methods by name, converting the arguments to its parameter types.
// Slots with default arguments can be called with fewer, as Qt lists each shorter form as a method
// of its own. The first match in name and count decides.
bool zemvoQuickMain::callByName(const char *function, const QVariantList &arguments)
{
    const QMetaObject *meta = metaObject();
    // Starting at methodOffset leaves out what QObject declares, so deleteLater, for instance,
    // can't be called this way.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != function || method.parameterCount() != arguments.size()
            || arguments.size() > kMaxInvokeArguments)
            continue;
        // A copy, because convert changes the value in place and the caller's list must stay as it
        // was.
        QVariantList values = arguments;
        std::array<QGenericArgument, kMaxInvokeArguments> args{};
        for (int a = 0; a < values.size(); ++a) {
            // A string "5" for an int parameter becomes 5, while "abc" fails and ends the call
            // with false. No other method of that name and count is then tried, and nothing is
            // logged.
            if (!values[a].convert(method.parameterType(a)))
                return false;
            args[a] = QGenericArgument(method.parameterTypes().at(a).constData(), values[a].constData());
        }
        // The slot has finished when this returns. Its own return value is dropped, so true says
        // only that it was called.
        return method.invoke(this, Qt::DirectConnection, args[0], args[1], args[2], args[3], args[4], args[5],
                             args[6], args[7], args[8], args[9]);
    }
    qCWarning(lcQuick).noquote() << QStringLiteral("the front controller has no slot %1 taking %2 arguments")
                                        .arg(QLatin1String(function))
                                        .arg(arguments.size());
    return false;
}

// Swallows Tab while the splash screen shows, so focus can't move to controls behind it. As a
// filter on the application it sees events for every object, so anything but a key press is passed
// on at once.
bool zemvoQuickMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only a fresh press is considered; repeats go to the base class. Shift+Tab arrives as
        // Key_Backtab and isn't matched.
        if (!key->isAutoRepeat() && key->key() == Qt::Key_Tab) {
            const QList<QObject *> roots = m_engine->rootObjects();
            // Before a window is loaded there are no roots, and a window without this property
            // yields an invalid value that reads as false. In both cases Tab goes through.
            return !roots.isEmpty() && roots.first()->property("splashScreenVisible").toBool();
        }
    }
    return QObject::eventFilter(watched, event);
}
