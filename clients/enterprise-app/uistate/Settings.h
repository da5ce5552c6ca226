/*
 * Offers preferences to QML as Qt properties and gives the C++ controllers plain load and save
 * calls for lists and counters that are not bound. A QML assignment runs the property's WRITE
 * accessor, and the NOTIFY signal is what makes bindings call the getter again. Where the getter
 * is `yes` or `no`, QML reads that fixed answer whatever the setter does. The server list store
 * arrives through a separate call after construction, so it has to be handed over before values
 * that live there can be read from it. Two-factor answers come back to private slots, and the
 * matching signals carry an error flag.
 */
#pragma once

// The user's preferences for QML ("zemvoSettings"). Each property lives in
// one place: the local settings store (ZemvoSettings), the server list
// store, the account's preferences file, the alpha settings file, the
// network's configuration (EnvironmentMgr), memory, or the build. Two-factor
// set-up talks to the server. GUI thread.

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

// Forward declarations are enough because the answer slots below take these types by pointer. The
// full definitions are needed only where a slot looks inside the request, which keeps the request
// headers out of files that merely read a preference.
class ZemvoConfirmTwoFactor;
class ZemvoGetQRCode;

// Each Q_PROPERTY line ties a getter, setter and signal together by name, so renaming one of them
// means changing that line too, while QML looks the property up by its own name. A CONSTANT
// property is not followed after a binding has read it, so its value must hold for the object's
// lifetime. One with neither CONSTANT nor NOTIFY, such as alwaysReauthenticate, may change without
// waking a binding, so QML has to read it at the moment it is needed.
class Settings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int autoLogoutTime READ autoLogoutTime WRITE setAutoLogoutTime NOTIFY autoLogoutTimeChanged)
    Q_PROPERTY(bool visualNotification READ visualNotification WRITE setVisualNotification NOTIFY visualNotificationChanged)
    Q_PROPERTY(bool audioNotification READ audioNotification WRITE setAudioNotification NOTIFY audioNotificationChanged)
    Q_PROPERTY(bool fileTransfer READ fileTransfer WRITE setFileTransfer NOTIFY fileTransferChanged)
    Q_PROPERTY(bool isDebug READ isDebug WRITE setIsDebug NOTIFY isDebugChanged)
    Q_PROPERTY(bool isAutoUpdateSupported READ yes CONSTANT)
    Q_PROPERTY(bool isAlpha READ no CONSTANT)
    Q_PROPERTY(bool isBeta READ no CONSTANT)
    Q_PROPERTY(bool isEnterprise READ yes CONSTANT)
    Q_PROPERTY(bool isBlackout READ no CONSTANT)
    Q_PROPERTY(bool isMessenger READ no CONSTANT)
    Q_PROPERTY(bool isProfessional READ no CONSTANT)
    Q_PROPERTY(bool isProduct READ yes CONSTANT)
    Q_PROPERTY(bool isSCIF READ no CONSTANT)
    Q_PROPERTY(bool isMac READ no CONSTANT)
    Q_PROPERTY(bool isWindows READ yes CONSTANT)
    Q_PROPERTY(bool isWindows7 READ isWindows7 CONSTANT)
    Q_PROPERTY(bool isWindows8 READ isWindows8 CONSTANT)
    Q_PROPERTY(bool isLinux READ no CONSTANT)
    Q_PROPERTY(bool ssoEnabled READ ssoEnabled NOTIFY ssoEnabledChanged)
    Q_PROPERTY(QString ssoNetworkId READ ssoNetworkId)
    Q_PROPERTY(int minTTL READ minTTL CONSTANT)
    Q_PROPERTY(int verificationVideoTimeUnit READ verificationVideoTimeUnit WRITE setVerificationVideoTimeUnit NOTIFY verificationVideoTimeUnitChanged)
    Q_PROPERTY(bool enableChangePW READ enableChangePW WRITE setEnableChangePW NOTIFY enableChangePWChanged)
    Q_PROPERTY(bool showSupportLinks READ no CONSTANT)
    Q_PROPERTY(bool isFriendFinderEnabled READ isFriendFinderEnabled NOTIFY friendFinderEnabledChanged)
    Q_PROPERTY(bool isMacContactsEnabled READ isMacContactsEnabled NOTIFY macContactsEnabledChanged)
    Q_PROPERTY(bool is2FAEnabled READ is2FAEnabled WRITE set2FAEnabled NOTIFY is2FAEnabledChanged)
    Q_PROPERTY(bool is2FAActive READ is2FAActive NOTIFY is2FAActiveChanged)
    Q_PROPERTY(bool isAutoLoginEnabled READ isAutoLoginEnabled WRITE setAutoLoginEnabled NOTIFY isAutoLoginEnabledChanged)
    Q_PROPERTY(bool isAutoLoginCheckEnable READ isAutoLoginCheckEnable WRITE setIsAutoLoginCheckEnable NOTIFY isAutoLoginCheckEnableChanged)
    Q_PROPERTY(bool isPasswordConfigured READ yes WRITE setIsPasswordConfigured NOTIFY isPasswordConfiguredChanged)
    Q_PROPERTY(bool isPresenceEnabled READ isPresenceEnabled WRITE setPresenceEnabled NOTIFY presenceEnabledChanged)
    Q_PROPERTY(bool isAutoUnlockMessages READ isAutoUnlockMessages WRITE setAutoUnlockMessages NOTIFY isAutoUnlockMessagesChanged)
    Q_PROPERTY(bool isTcpCalling READ isTcpCalling WRITE setTcpCalling NOTIFY isTcpCallingChanged)
    Q_PROPERTY(bool HDVideo READ no WRITE setHDVideo NOTIFY HDVideoChanged)
    Q_PROPERTY(bool hardwareAcceleratedVideoCall READ no WRITE setHardwareAcceleratedVideoCall NOTIFY hardwareAcceleratedVideoCallChanged)
    Q_PROPERTY(bool fboVideoPaint READ fboVideoPaint WRITE setFboVideoPaint NOTIFY fboVideoPaintChanged)
    Q_PROPERTY(bool alwaysReauthenticate READ alwaysReauthenticate)
    Q_PROPERTY(bool isAlwaysReauthDisplayEnabled READ isAlwaysReauthDisplayEnabled NOTIFY isAlwaysReauthDisplayEnabledChanged)
    Q_PROPERTY(bool rememberPassword READ rememberPassword WRITE setRememberPassword NOTIFY rememberPasswordChanged)
    Q_PROPERTY(bool messagesRightSide READ messagesRightSide WRITE setMessagesRightSide NOTIFY messagesRightSideChanged)
    Q_PROPERTY(bool isApplicationSharingEnabled READ yes WRITE setEnableApplicationSharing NOTIFY enableApplicationSharingChanged)
    Q_PROPERTY(bool isForceSimplexAudioEnabled READ no WRITE setEnableForceSimplexAudio NOTIFY enableForceSimplexAudioChanged)
    Q_PROPERTY(bool isMacNativeAudioProcEnabled READ no WRITE setEnableMacNativeAudioProc NOTIFY enableMacNativeAudioProcChanged)
    Q_PROPERTY(bool disableCrop READ no CONSTANT)
    Q_PROPERTY(bool nplBandwidthLogging READ no WRITE setNplBandwidthLogging NOTIFY nplBandwidthLoggingChanged)
    Q_PROPERTY(bool isCallStatsEnabled READ no WRITE setEnableCallStats NOTIFY enableCallStatsChanged)
    Q_PROPERTY(bool isCleanAttachmentsEnabled READ no WRITE setEnableCleanAttachments NOTIFY enableCleanAttachmentsChanged)
    Q_PROPERTY(bool isEnableZOAProxy READ isEnableZOAProxy WRITE setEnableZOAProxy NOTIFY enableProxyChanged)
    Q_PROPERTY(bool allowManageServers READ yes CONSTANT)
    Q_PROPERTY(QString oidcURLProtocol READ oidcURLProtocol CONSTANT)
    Q_PROPERTY(bool displayMaps READ displayMaps WRITE setDisplayMaps NOTIFY displayMapsChanged)
    Q_PROPERTY(int zoomLevel READ zoomLevel WRITE setZoomLevel NOTIFY zoomLevelChanged)
    Q_PROPERTY(int mapType READ mapType WRITE setMapType NOTIFY mapTypeChanged)
    Q_PROPERTY(bool ignoreOutOfNetworkAlert READ no WRITE setIgnoreOutOfNetworkAlert NOTIFY ignoreOutOfNetworkAlertChanged)
    Q_PROPERTY(int leftSideWidth READ leftSideWidth WRITE setLeftSideWidth NOTIFY leftSideWidthChanged)
    Q_PROPERTY(int defaultLeftSideWidth READ defaultLeftSideWidth CONSTANT)
    Q_PROPERTY(int minimumLeftSideWidth READ minimumLeftSideWidth CONSTANT)
    Q_PROPERTY(bool forceZOA READ forceZOA WRITE setForceZOA NOTIFY onForceZOAChanged)
    Q_PROPERTY(bool loggingEnabledForce READ loggingEnabledForce CONSTANT)
    Q_PROPERTY(bool loggingEnabled READ loggingEnabled WRITE setLoggingEnabled NOTIFY onLoggingEnabledChanged)
    Q_PROPERTY(bool loggingEmulateProduction READ loggingEmulateProduction WRITE setLoggingEmulateProduction NOTIFY onLoggingEmulateProductionChanged)
    Q_PROPERTY(bool randomizeDomains READ randomizeDomains WRITE setRandomizeDomains NOTIFY onRandomizeDomainsChanged)
    Q_PROPERTY(bool enableNotifications READ enableNotifications WRITE setEnableNotifications NOTIFY enableNotificationsChanged)
    Q_PROPERTY(bool onlyShow1To1Notifications READ onlyShow1To1Notifications WRITE setOnlyShow1To1Notifications NOTIFY onlyShow1To1NotificationsChanged)
    Q_PROPERTY(bool showAnonymousNotifications READ showAnonymousNotifications WRITE setShowAnonymousNotifications NOTIFY showAnonymousNotificationsChanged)
    Q_PROPERTY(bool linkPreviewsEnabled READ linkPreviewsEnabled WRITE setLinkPreviewsEnabled NOTIFY linkPreviewsEnabledChanged)
    Q_PROPERTY(bool woEnableRichLinkPreviews READ yes CONSTANT)
    Q_PROPERTY(bool convoListMessagePreview READ no WRITE setConvoListMessagePreview NOTIFY convoListMessagePreviewChanged)
    Q_PROPERTY(bool dmConvoList READ dmConvoList WRITE setDmConvoList NOTIFY dmConvoListChanged)
    Q_PROPERTY(bool showUnreadSection READ yes WRITE setShowUnreadSection NOTIFY showUnreadSectionChanged)
    Q_PROPERTY(bool woCallGridSort READ yes CONSTANT)
    Q_PROPERTY(bool combinedConvoList READ yes CONSTANT)
    Q_PROPERTY(bool isAutoAcceptCallsEnabled READ no WRITE setEnableAutoAcceptCalls NOTIFY enableAutoAcceptCallsChanged)
    Q_PROPERTY(bool isAutoStartCallsEnabled READ no WRITE setEnableAutoStartCalls NOTIFY enableAutoStartCallsChanged)
    Q_PROPERTY(bool isAutoStartCameraEnabled READ no WRITE setEnableAutoStartCamera NOTIFY enableAutoStartCameraChanged)
    Q_PROPERTY(bool screenShareWindowExclusion READ screenShareWindowExclusion WRITE setScreenShareWindowExclusion NOTIFY screenShareWindowExclusionChanged)
    Q_PROPERTY(bool showLastMessageConvoPreview READ no WRITE setShowLastMessageConvoPreview NOTIFY showLastMessageConvoPreviewChanged)
    Q_PROPERTY(bool woEnableNewRoomManagementScreens READ yes CONSTANT)
    Q_PROPERTY(bool woEnableNewProfileCard READ yes CONSTANT)
    Q_PROPERTY(bool woEnableAddModReminder READ yes CONSTANT)
    Q_PROPERTY(bool woEnableJoinMeetingButton READ yes CONSTANT)
    Q_PROPERTY(bool woEnablePersonalAlerts READ yes CONSTANT)
    Q_PROPERTY(bool woEnableSSOReauthCheck READ yes CONSTANT)
    Q_PROPERTY(bool avShowTestWhenJoining READ avShowTestWhenJoining WRITE setAvShowTestWhenJoining NOTIFY avShowTestWhenJoiningChanged)
    Q_PROPERTY(bool avJoinMicMuted READ avJoinMicMuted WRITE setAvJoinMicMuted NOTIFY avJoinMicMutedChanged)
    Q_PROPERTY(bool avJoinCameraMuted READ avJoinCameraMuted WRITE setAvJoinCameraMuted NOTIFY avJoinCameraMutedChanged)
    Q_PROPERTY(QString avPreferredCameraDevice READ avPreferredCameraDevice WRITE setAvPreferredCameraDevice NOTIFY avPreferredCameraDeviceChanged)
    Q_PROPERTY(QString avPreferredMicDevice READ avPreferredMicDevice WRITE setAvPreferredMicDevice NOTIFY avPreferredMicDeviceChanged)
    Q_PROPERTY(QString avPreferredSpeakerDevice READ avPreferredSpeakerDevice WRITE setAvPreferredSpeakerDevice NOTIFY avPreferredSpeakerDeviceChanged)
    Q_PROPERTY(bool participantLeaveSound READ participantLeaveSound WRITE setParticipantLeaveSound NOTIFY participantLeaveSoundChanged)
    Q_PROPERTY(QString convoSorting READ convoSorting WRITE setConvoSorting NOTIFY convoSortingChanged)
    Q_PROPERTY(bool isLegacyWebEngine READ no CONSTANT)
    Q_PROPERTY(bool cacheSettingsEnabled READ no WRITE setCacheSettingsEnabled NOTIFY cacheSettingsEnabledChanged)
    Q_PROPERTY(bool botButtonFeatureEnabled READ yes WRITE setBotButtonFeatureEnabled NOTIFY botButtonFeatureEnabledChanged)
    Q_PROPERTY(bool botButtonMsgEnabled READ yes CONSTANT)
    Q_PROPERTY(bool botSectionFeatureEnabled READ yes CONSTANT)
    Q_PROPERTY(bool botListComponentFeatureEnabled READ yes CONSTANT)
    Q_PROPERTY(bool retryMsgAndMessageInfoEnabled READ no CONSTANT)
    Q_PROPERTY(bool editMessageEnabled READ yes CONSTANT)
    Q_PROPERTY(bool saveDraftMessage READ saveDraftMessage WRITE setSaveDraftMessage NOTIFY saveDraftMessageChanged)
    Q_PROPERTY(bool callingEnabled READ yes CONSTANT)

public:
    // Both widths are class constants, so C++ can use them without an object, while QML gets the
    // same numbers from the two width getters. The default of 320 lies 105 above the minimum of
    // 215; a change to either has to keep that order.
    static constexpr int defaultLeftWidth = 320;
    static constexpr int minimumLeftWidth = 215;

    // `store` is the controller's local settings store, never owned; null
    // only in set-ups without one (the store-backed values then read their
    // fallbacks and their writes do nothing).
    explicit Settings(QSettings *store, QObject *parent = nullptr);
    // The server list store ("forceZOA", "randomizeDomains"), never owned.
    void setServerListStore(QSettings *servers) { m_servers = servers; }

    // ---- READ accessors ----
    bool yes() const { return true; }
    // Shared getter, like `yes`, for properties with a fixed value. When such a property also has
    // a WRITE, as isCallStatsEnabled does, QML may assign true and the setter runs, yet the next
    // read is false again. Many properties name this one function, so making one of them
    // adjustable takes a getter of its own and not a change here.
    bool no() const { return false; }
    // Answers from the field alone, as do the other inline getters that return a member, so the
    // read needs no store. A new value is visible to C++ as soon as the field is assigned, but a
    // QML binding follows only once the change signal has been emitted.
    int autoLogoutTime() const { return m_autoLogoutTime; }
    bool visualNotification() const { return m_visualNotification; }
    bool audioNotification() const { return m_audioNotification; }
    bool fileTransfer() const { return m_fileTransfer; }
    bool isDebug() const { return m_isDebug; }
    bool isWindows7() const;
    bool isWindows8() const;
    bool ssoEnabled() const;
    QString ssoNetworkId() const;
    int minTTL() const;
    int verificationVideoTimeUnit() const { return m_verificationVideoTimeUnit; }
    bool enableChangePW() const { return m_enableChangePW; }
    bool isFriendFinderEnabled() const;
    bool isMacContactsEnabled() const;
    bool is2FAEnabled() const;
    bool is2FAActive() const;
    bool isAutoLoginEnabled() const;
    bool isAutoLoginCheckEnable() const;
    bool isPresenceEnabled() const;
    bool isAutoUnlockMessages() const;
    bool isTcpCalling() const;
    // Whether calls send 720p video (the property itself reads false).
    bool isHDVideo() const;
    bool fboVideoPaint() const { return m_fboVideoPaint; }
    bool alwaysReauthenticate() const;
    bool isAlwaysReauthDisplayEnabled() const;
    bool rememberPassword() const;
    bool messagesRightSide() const;
    bool isEnableZOAProxy() const;
    QString oidcURLProtocol() const { return QStringLiteral("zemvoent"); }
    bool displayMaps() const;
    int zoomLevel() const;
    int mapType() const;
    // A width of 0 in m_leftSideWidth means that this run has set none. Zero can serve as that
    // mark because it lies far below the minimum of 215 and so cannot be mistaken for a usable
    // width.
    int leftSideWidth() const;
    int defaultLeftSideWidth() const { return defaultLeftWidth; }
    int minimumLeftSideWidth() const { return minimumLeftWidth; }
    bool forceZOA() const;
    bool loggingEnabledForce() const;
    bool loggingEnabled() const;
    bool loggingEmulateProduction() const;
    bool randomizeDomains() const;
    // TrayNotices::updateTrayAndNotify asks this after it has refreshed the badge, so switching it
    // off stops the toasts for new messages while the unread badge keeps changing. It is asked
    // again on each new message, so a change takes effect with the next one.
    bool enableNotifications() const;
    // Silences rooms only. With it on, TrayNotices::messageNoticeText returns an empty text for
    // any convoType other than 0, even when the message mentions the user.
    bool onlyShow1To1Notifications() const;
    // Changes the wording and not the number of toasts. TrayNotices first decides whether a
    // message deserves one and then swaps a text such as "Ann sent a file in Sales" for "You have
    // a new message", which hides both sender and conversation.
    bool showAnonymousNotifications() const;
    bool linkPreviewsEnabled() const;
    bool dmConvoList() const;
    bool screenShareWindowExclusion() const { return m_screenShareWindowExclusion; }
    bool avShowTestWhenJoining() const;
    bool avJoinMicMuted() const;
    bool avJoinCameraMuted() const;
    QString avPreferredCameraDevice() const;
    QString avPreferredMicDevice() const;
    QString avPreferredSpeakerDevice() const;
    bool participantLeaveSound() const;
    QString convoSorting() const;
    bool saveDraftMessage() const { return m_saveDraftMessage; }

    // ---- WRITE accessors that are no slots ----
    void setAutoLogoutTime(int value);
    // The setters in this group are neither slots nor invokable, so QML reaches them by assigning
    // the property and cannot call them by name. Moving one to the public slots would open that
    // second way in.
    void setVisualNotification(bool value);
    void setAudioNotification(bool value);
    void setFileTransfer(bool value);
    void setIsDebug(bool value);
    void setVerificationVideoTimeUnit(int value);
    void setEnableChangePW(bool value);
    void setIsAutoLoginCheckEnable(bool value);
    void setIsPasswordConfigured(bool value);
    void setMessagesRightSide(bool value);
    void setEnableNotifications(bool value);
    void setOnlyShow1To1Notifications(bool value);
    void setShowAnonymousNotifications(bool value);
    void setLinkPreviewsEnabled(bool value);
    void setAvShowTestWhenJoining(bool value);
    void setAvJoinMicMuted(bool value);
    void setAvJoinCameraMuted(bool value);
    void setAvPreferredCameraDevice(const QString &value);
    void setAvPreferredMicDevice(const QString &value);
    void setAvPreferredSpeakerDevice(const QString &value);
    void setConvoSorting(const QString &value);
    // The empty body is deliberate in effect: with a WRITE in place QML may assign the property
    // without a read-only error, but nothing is stored and no signal is emitted. The other setters
    // with an empty body behave the same way, so a control bound to such a property must not
    // expect its change to stick.
    void setCacheSettingsEnabled(bool) {}
    void setBotButtonFeatureEnabled(bool) {}
    void setSaveDraftMessage(bool value);

    // ---- invokable from QML ----
    Q_INVOKABLE QString getLastLoggedInUser();
    // Always empty: the cached password of automatic login never reaches
    // the interface; an automatic login signs in from the key cache.
    Q_INVOKABLE QString getPassword() { return QString(); }
    Q_INVOKABLE void clearRecentlyUsedEmojis();
    Q_INVOKABLE void setConvoListMessagePreview(bool) {}
    Q_INVOKABLE void setShowUnreadSection(bool) {}
    // This is both the WRITE accessor of dmConvoList and invokable, so an assignment and a direct
    // call from QML run the same code.
    Q_INVOKABLE void setDmConvoList(bool flag);
    Q_INVOKABLE void setParticipantLeaveSound(bool flag);

    // ---- for the controllers ----
    QStringList loadQuickResponses();
    // The class declares no signal for the quick responses, nor for the spelling words, searches,
    // emojis or tutorial progress below. A controller that holds a loaded copy is therefore not
    // told when another caller saves, and has to load again to see the change.
    void saveQuickResponses(const QStringList &responses);
    // The words the user added to the spelling dictionary, sealed.
    QStringList loadSpellingWords();
    void saveSpellingWords(const QStringList &words);
    QStringList loadRecentSearches();
    void saveRecentSearches(const QStringList &searches);
    QString loadRecentlyUsedEmojis();
    void saveRecentlyUsedEmojis(const QString &emojis);
    QStringList loadTutorialProgress();
    void saveTutorialProgress(const QStringList &progress);
    void clearTutorialProgress();
    double messageDownloadRate();
    void setMessageDownloadRate(double rate);
    int messageDownloadRateCounter();
    void setMessageDownloadRateCounter(double counter);
    int productVersion();
    bool setProductVersion(int version);
    bool hasCombinedConvoListSetting();
    // QML's combinedConvoList is CONSTANT and reads true through `yes`, so a value given here does
    // not alter what QML sees.
    void storeCombinedConvoList(bool combined);
    QString analyticsUniqueID();
    // For C++ only, since QML has no WRITE for ssoNetworkId and this is no slot. The property has
    // no NOTIFY either, so a binding that has already read the old id keeps it.
    void setSsoNetworkId(const QString &networkId);

public slots:
    void setDisplayMaps(bool flag);
    void setZoomLevel(int value);
    void setMapType(int value);
    void set2FAEnabled(bool flag);
    // is2FAActive has no WRITE because a change needs the code as well, which a property
    // assignment could not carry. QML therefore calls this slot with both values. Enabled and
    // active are separate states, each with its own getter and signal.
    void set2FAActive(bool flag, QString code);
    void setAutoLoginEnabled(bool flag);
    void setPresenceEnabled(bool flag);
    void setAutoUnlockMessages(bool flag);
    void setTcpCalling(bool flag);
    // The HDVideo property is read through `no`, so it stays false in QML after a call with true.
    // C++ code that needs the choice in force has to ask isHDVideo().
    void setHDVideo(bool flag);
    void setHardwareAcceleratedVideoCall(bool) {}
    void setFboVideoPaint(bool flag);
    void setRememberPassword(bool flag);
    void setEnableDirectorySearch(bool flag);
    void setEnableApplicationSharing(bool flag);
    void setEnableForceSimplexAudio(bool flag);
    void setEnableMacNativeAudioProc(bool flag);
    void setNplBandwidthLogging(bool) {}
    void setEnableCallStats(bool flag);
    void setEnableCleanAttachments(bool flag);
    void setEnableZOAProxy(bool flag);
    void setLeftSideWidth(int leftSideWidth, bool forceSave);
    // The form that the leftSideWidth property uses, since a WRITE accessor gets just the new
    // value. The two-argument form has no default for forceSave; giving it one would make a call
    // with a single width ambiguous between the two overloads.
    void setLeftSideWidth(int leftSideWidth);
    void setAnalyticsUniqueID(QString analyticsUniqueID);
    void setForceZOA(bool flag);
    void setRandomizeDomains(bool flag);
    void setLoggingEnabled(bool flag);
    void setLoggingEmulateProduction(bool flag);
    void reset();
    void setEnableAutoAcceptCalls(bool) {}
    void setEnableAutoStartCalls(bool) {}
    void setEnableAutoStartCamera(bool) {}
    void setScreenShareWindowExclusion(bool flag);
    void setIgnoreOutOfNetworkAlert(bool flag);
    void setShowLastMessageConvoPreview(bool flag);

signals:
    void autoLogoutTimeChanged();
    void visualNotificationChanged();
    void audioNotificationChanged();
    void fileTransferChanged();
    void isDebugChanged();
    void verificationVideoTimeUnitChanged();
    void enableChangePWChanged();
    void enableDirectorySearchChanged();
    void enableApplicationSharingChanged();
    void enableForceSimplexAudioChanged();
    void enableMacNativeAudioProcChanged();
    void disableCropChanged();
    void nplBandwidthLoggingChanged();
    void enableCallStatsChanged();
    void enableCleanAttachmentsChanged();
    void enableProxyChanged();
    // The signal's own name starts with "on", as do the two logging signals and the domain one
    // after it. A C++ connection has to spell it that way, as &Settings::onForceZOAChanged, and
    // not derive it from the property name.
    void onForceZOAChanged();
    void onLoggingEnabledChanged();
    void onLoggingEmulateProductionChanged();
    void onRandomizeDomainsChanged();
    void enableAutoAcceptCallsChanged();
    void enableAutoStartCallsChanged();
    void enableAutoStartCameraChanged();
    void avShowTestWhenJoiningChanged();
    void avJoinMicMutedChanged();
    void avJoinCameraMutedChanged();
    void avPreferredCameraDeviceChanged();
    void avPreferredMicDeviceChanged();
    void avPreferredSpeakerDeviceChanged();
    void participantLeaveSoundChanged();
    void showLastMessageConvoPreviewChanged();
    void convoSortingChanged();
    void friendFinderEnabledChanged();
    void macContactsEnabledChanged();
    // As the NOTIFY signal of is2FAEnabled this also makes bindings read the getter again, but it
    // can report a failure, so a handler has to look at isError before it uses the secret. No
    // getter returns the secret: a listener that misses the signal cannot ask this class for it
    // later.
    void is2FAEnabledChanged(bool isError, QString secret);
    void is2FAActiveChanged(bool isError);
    // Being emitted does not mean that automatic login was switched on. The two flags and two
    // message texts describe the outcome, so a handler should check isError and read
    // isAutoLoginEnabled for the state itself.
    void isAutoLoginEnabledChanged(bool isError, bool passwordFail, QString errMsg1, QString errMsg2);
    void isAutoLoginCheckEnableChanged();
    void isPasswordConfiguredChanged();
    void presenceEnabledChanged();
    void isAutoUnlockMessagesChanged();
    void isTcpCallingChanged();
    void HDVideoChanged();
    void hardwareAcceleratedVideoCallChanged();
    void fboVideoPaintChanged();
    void isAlwaysReauthDisplayEnabledChanged();
    void rememberPasswordChanged();
    void ssoEnabledChanged();
    void displayMapsChanged();
    void zoomLevelChanged();
    void mapTypeChanged();
    void leftSideWidthChanged();
    void enableNotificationsChanged();
    void onlyShow1To1NotificationsChanged();
    void showAnonymousNotificationsChanged();
    void messagesRightSideChanged();
    void linkPreviewsEnabledChanged();
    void screenShareWindowExclusionChanged();
    void ignoreOutOfNetworkAlertChanged();
    void convoListMessagePreviewChanged();
    void dmConvoListChanged();
    void showUnreadSectionChanged();
    void combinedConvoListChanged();
    void cacheSettingsEnabledChanged();
    void saveDraftMessageChanged();
    void botButtonFeatureEnabledChanged();

private slots:
    void slotQRCodeAnswered(ZemvoGetQRCode *request);
    // Activation and deactivation are answered by the same request class, so the slot that was
    // connected is what tells the two apart. A request connected to the wrong one would be taken
    // for the opposite operation.
    void slotActivationAnswered(ZemvoConfirmTwoFactor *request);
    void slotDeactivationAnswered(ZemvoConfirmTwoFactor *request);

private:
    // `value` and `current` share the type T, so both must deduce to exactly the same type: a
    // string literal next to a QString does not compile. The signal is a template parameter of its
    // own so that any member signal can be passed. Only the declaration is here, so the definition
    // must be visible in the source file that calls it.
    template <typename T, typename Signal>
    void setPreference(const QString &key, const T &value, const T &current, Signal signal);

    // Has no initializer, unlike the other members, so the constructor must set it, to null if
    // need be. As the object does not own it, the store has to outlive this object.
    QSettings *m_store;
    // Stays null until setServerListStore is called, so code that reads or writes the server list
    // values has to cope with null. Like m_store it must outlive this object.
    QSettings *m_servers = nullptr;
    int m_autoLogoutTime = -1;
    bool m_visualNotification = false;
    bool m_audioNotification = false;
    bool m_fileTransfer = false;
    bool m_isDebug = false;
    int m_verificationVideoTimeUnit = 1200;
    bool m_enableChangePW = false;
    bool m_directorySearch = false;
    // Starts false although isApplicationSharingEnabled reads true in QML, because that property's
    // getter is `yes`. The next five flags are in the reverse position: their properties are read
    // through `no`, so setting a field to true leaves QML reading false.
    bool m_applicationSharing = false;
    bool m_forceSimplexAudio = false;
    bool m_macNativeAudioProc = false;
    bool m_callStats = false;
    bool m_cleanAttachments = false;
    bool m_ignoreOutOfNetworkAlert = false;
    int m_leftSideWidth = 0; // 0: none set in this run, the stored one holds
    QString m_analyticsUniqueID;
    bool m_screenShareWindowExclusion = false;
    bool m_fboVideoPaint = false;
    bool m_combinedConvoList = true;
    // Starts true, unlike most flags here, so drafts count as saved until something sets this to
    // false.
    bool m_saveDraftMessage = true;
};
