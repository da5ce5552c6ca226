/*
 * Declares the one object that QML binds to for login, call, device and connection state.
 * Properties name a getter and a change signal, and those with no WRITE entry can't be assigned
 * from QML, though several still have a public C++ setter. Most members are plain stored values;
 * the connection notice is derived from others, and the device flags come from the scan. A further
 * group of signals carries results of operations and has no stored value behind it.
 */
#pragma once

// The user-interface state several controllers produce and the QML screens
// read ("zemvoDashboardData"): connection and login progress, the signed-in
// user's names and picture, the joined network, call state, the devices
// found at start, today's date texts, and result signals of device,
// phone-number, pending-action, password and log operations. GUI thread.

#include <QObject>
#include <QString>
#include <QFutureWatcher>
#include <QTimer>

// A new property needs its getter, setter, signal and member kept in step here. Some signals serve
// two properties, so check the NOTIFY entries before changing when one is emitted.
class DashboardData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isServerConnected READ isServerConnected WRITE setIsServerConnected NOTIFY isServerConnectedChanged)
    Q_PROPERTY(QString myUserId READ myUserId NOTIFY myUserIdChanged)
    Q_PROPERTY(bool online READ online NOTIFY sigOnlineChanged)
    Q_PROPERTY(bool loginAnimation READ loginAnimation WRITE setLoginAnimation NOTIFY loginAnimationChanged)
    Q_PROPERTY(bool restCallAnimation READ restCallAnimation WRITE setRestCallAnimation NOTIFY restCallAnimationChanged)
    Q_PROPERTY(bool legacyUserMigrating READ legacyUserMigrating WRITE setLegacyUserMigrating NOTIFY loginLegacyMigrationChanged)
    Q_PROPERTY(bool loginCompleted READ loginCompleted WRITE setLoginCompleted NOTIFY loginCompletedChanged)
    Q_PROPERTY(QString brandedProdName READ brandedProdName WRITE setBrandedProdName NOTIFY brandedProdNameChanged)
    Q_PROPERTY(QString myFirstName READ myFirstName WRITE setMyFirstName NOTIFY myFirstNameChanged)
    Q_PROPERTY(QString myLastName READ myLastName WRITE setMyLastName NOTIFY myLastNameChanged)
    Q_PROPERTY(QString myDisplayName READ myDisplayName WRITE setMyDisplayName NOTIFY myDisplayNameChanged)
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(QString profilePic READ profilePic WRITE setProfilePic NOTIFY profilePicChanged)
    Q_PROPERTY(QString joinedNetworkName READ joinedNetworkName WRITE setJoinedNetworkName NOTIFY joinedNetworkNameChanged)
    Q_PROPERTY(QString joinedNetworkAdmin READ joinedNetworkAdmin WRITE setJoinedNetworkAdmin NOTIFY joinedNetworkAdminChanged)
    Q_PROPERTY(QString joinedNetworkImage READ joinedNetworkImage WRITE setJoinedNetworkImage NOTIFY joinedNetworkImageChanged)
    Q_PROPERTY(bool microphoneExists READ microphoneExists NOTIFY microphoneExistsChanged)
    Q_PROPERTY(bool cameraExists READ cameraExists NOTIFY cameraExistsChanged)
    Q_PROPERTY(int loginProgress READ loginProgress WRITE setLoginProgress NOTIFY loginProgressChanged)
    Q_PROPERTY(QString loginProgressTimeRemaining READ loginProgressTimeRemaining WRITE setLoginProgressTimeRemaining NOTIFY loginProgressTimeRemainingChanged)
    Q_PROPERTY(bool changePasswordInProgress READ changePasswordInProgress WRITE setChangePasswordInProgress NOTIFY changePasswordInProgressChanged)
    Q_PROPERTY(bool inCall READ inCall WRITE setInCall NOTIFY inCallChanged)
    Q_PROPERTY(QString callID READ callID WRITE setCallID NOTIFY inCallChanged)
    Q_PROPERTY(bool broadCastCallHost READ broadCastCallHost WRITE setBroadCastCallHost NOTIFY broadCastCallHostChanged)
    Q_PROPERTY(bool showDebugToolTips READ showDebugToolTips WRITE setShowDebugToolTips NOTIFY showDebugToolTipsChanged)
    Q_PROPERTY(QString ssoError READ ssoError WRITE setSsoError NOTIFY ssoErrorChanged)
    Q_PROPERTY(QString todaysDate READ todaysDate NOTIFY todaysDateChanged)
    Q_PROPERTY(QString yesterdaysDate READ yesterdaysDate NOTIFY yesterdaysDateChanged)
    Q_PROPERTY(int callDuration READ callDuration WRITE setCallDuration NOTIFY callDurationChanged)
    Q_PROPERTY(bool callShuttingDown READ callShuttingDown WRITE setCallShuttingDown NOTIFY callShuttingDownChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable WRITE setUpdateAvailable NOTIFY updateAvailableChanged)
    // What the last operation on the log files came to, as the support
    // page shows it: where the archive went, or why it is not there.
    Q_PROPERTY(QString logsOperationText READ logsOperationText NOTIFY logsOperationComplete)
    // The passive bar over the window while signed in: the server cannot be
    // reached, or (for a few seconds) it can again. Empty: no bar.
    Q_PROPERTY(QString connectionNotice READ connectionNotice NOTIFY connectionNoticeChanged)
    Q_PROPERTY(bool connectionRestored READ connectionRestored NOTIFY connectionNoticeChanged)

public:
    // Whether a camera and an audio input exist; looked up once.
    struct Devices {
        // False by default, so a default-constructed Devices means that nothing has been found,
        // which is also the state before the scan ends.
        bool camera = false;
        bool microphone = false;
    };
    // Blocks while it asks the multimedia layer. It is static so that it can run on a worker with
    // no access to the object.
    static Devices findDevices();

    // The devices are looked up on a worker; the flags follow when found.
    explicit DashboardData(QObject *parent = nullptr);
    // With the devices already known (tests, machines without multimedia).
    DashboardData(const Devices &devices, QObject *parent);
    // May block for the rest of a device scan that is still running.
    ~DashboardData() override;

    bool isServerConnected() const { return m_isServerConnected; }
    QString myUserId() const { return m_myUserId; }
    // Kept apart from isServerConnected: it is set through slotOnlineFlag() and plays no part in
    // the connection notice.
    bool online() const { return m_online; }
    bool loginAnimation() const { return m_loginAnimation; }
    bool restCallAnimation() const { return m_restCallAnimation; }
    bool legacyUserMigrating() const { return m_legacyUserMigrating; }
    bool loginCompleted() const { return m_loginCompleted; }
    QString brandedProdName() const { return m_brandedProdName; }
    QString myFirstName() const { return m_myFirstName; }
    QString myLastName() const { return m_myLastName; }
    QString myDisplayName() const { return m_myDisplayName; }
    QString version() const { return m_version; }
    QString profilePic() const { return m_profilePic; }
    QString joinedNetworkName() const { return m_joinedNetworkName; }
    QString joinedNetworkAdmin() const { return m_joinedNetworkAdmin; }
    QString joinedNetworkImage() const { return m_joinedNetworkImage; }
    // Has no public setter, like cameraExists(): the value comes from a constructor or from the
    // scan.
    bool microphoneExists() const { return m_microphoneExists; }
    bool cameraExists() const { return m_cameraExists; }
    // Ranges from -1 to 100, where -1 means that no progress is shown and 0 is a bar that has
    // started but is empty.
    int loginProgress() const { return m_loginProgress; }
    QString loginProgressTimeRemaining() const { return m_loginProgressTimeRemaining; }
    bool changePasswordInProgress() const { return m_changePasswordInProgress; }
    bool inCall() const { return m_inCall; }
    QString callID() const { return m_callID; }
    bool broadCastCallHost() const { return m_broadCastCallHost; }
    bool showDebugToolTips() const { return m_showDebugToolTips; }
    QString ssoError() const { return m_ssoError; }
    QString todaysDate() const { return m_todaysDate; }
    QString yesterdaysDate() const { return m_yesterdaysDate; }
    // A stored number only; this class neither counts it up nor resets it when a call ends.
    int callDuration() const { return m_callDuration; }
    bool callShuttingDown() const { return m_callShuttingDown; }
    bool updateAvailable() const { return m_updateAvailable; }
    QString logsOperationText() const { return m_logsOperationText; }
    // Text and connectionRestored() belong together and change under one signal.
    QString connectionNotice() const { return m_connectionNotice; }
    // Tells the two notices apart: true with the "connected again" text, false during an outage
    // and when there is no notice.
    bool connectionRestored() const { return m_connectionRestored; }
    // How long "Connected again." stays; tests shorten it.
    void setRestoredNoticeMs(int ms) { m_restoredNoticeTimer.setInterval(ms); }

    // Also works out the connection notice again, which shows only while loginCompleted is true.
    void setIsServerConnected(bool value);
    // Reachable from C++ only, since the property has no WRITE entry.
    void setMyUserId(const QString &value);
    void setLoginAnimation(bool value);
    void setRestCallAnimation(bool value);
    void setLegacyUserMigrating(bool value);
    // Also decides whether the connection notice may show; false removes it at once.
    void setLoginCompleted(bool value);
    void setBrandedProdName(const QString &value);
    void setMyFirstName(const QString &value);
    void setMyLastName(const QString &value);
    void setMyDisplayName(const QString &value);
    void setVersion(const QString &value);
    void setProfilePic(const QString &value);
    void setJoinedNetworkName(const QString &value);
    void setJoinedNetworkAdmin(const QString &value);
    void setJoinedNetworkImage(const QString &value);
    // Above 100 is taken as 100, below -1 as -1 (no progress shown).
    void setLoginProgress(int value);
    void setLoginProgressTimeRemaining(const QString &value);
    void setChangePasswordInProgress(bool value);
    // Leaving a call also ends hosting a broadcast.
    void setInCall(bool value);
    // Independent of setInCall(): leaving a call doesn't clear the identifier.
    void setCallID(const QString &value);
    // Can be set whether or not a call is active; only the change of inCall from true to false
    // clears it again.
    void setBroadCastCallHost(bool value);
    void setShowDebugToolTips(bool value);
    // Emits on every write: the same error twice is shown twice.
    void setSsoError(const QString &value);
    void setCallDuration(int value);
    // Not tied to setInCall(), so the caller has to set it back to false once the shutdown is
    // over.
    void setCallShuttingDown(bool value);
    void setUpdateAvailable(bool value);
    // Ends the log files' operation with its outcome; every operation ends
    // with exactly one call, failed or not.
    void reportLogsOperation(const QString &text);
    // The date texts for the day `today` (the status tick passes the
    // current date).
    void setDates(const QDate &today);
    // Goes through the two setters, so the progress and the remaining time are announced by their
    // own signals.
    void resetLoginProgress();

    // Asks the active session on each call and has no change signal, so a QML binding on it isn't
    // refreshed when the session changes.
    Q_INVOKABLE QString getAppID();
    // Computed on each call. hasPendingUserActionsChanged tells QML when to ask again.
    Q_INVOKABLE bool hasPendingUserActions(const QString &userId);
    // Compares against the active session, so it is false for any password while there is none.
    Q_INVOKABLE bool checkPassword(const QString &password);

public slots:
    // The only writer of the online flag; it signals on every call.
    void slotOnlineFlag(bool inOnlineFlag);
    // Slot form of setIsServerConnected(), with the same effect on the notice.
    void slotIsServerConnected(bool isConnected);

signals:
    // The change signals carry no value, so a handler reads the property again.
    void isServerConnectedChanged();
    void myUserIdChanged();
    // Notifies for the online property, although its name doesn't follow the pattern of the
    // others.
    void sigOnlineChanged();
    void loginCompletedChanged();
    void brandedProdNameChanged();
    void myFirstNameChanged();
    void myLastNameChanged();
    void myDisplayNameChanged();
    void profilePicChanged();
    void joinedNetworkNameChanged();
    void joinedNetworkAdminChanged();
    void joinedNetworkImageChanged();
    void loginAnimationChanged();
    void restCallAnimationChanged();
    // Notifies for legacyUserMigrating; renaming either one means changing the Q_PROPERTY line
    // too.
    void loginLegacyMigrationChanged();
    void microphoneExistsChanged();
    void cameraExistsChanged();
    void versionChanged();
    void loginProgressChanged();
    void loginProgressTimeRemainingChanged();
    // Serves both inCall and callID, so a handler should read both and not assume that a call has
    // begun or ended.
    void inCallChanged();
    void broadCastCallHostChanged();
    void changePasswordInProgressChanged();
    void showDebugToolTipsChanged();
    // The methods of this class never emit this signal or the device, user action and phone
    // signals below. They are a meeting point: other objects emit them here, and QML listens in
    // one place.
    void refreshDevices();
    void deviceAdded(QString appId, QString deviceType, QString deviceId, QString lastLogin);
    // Where a result signal carries isSuccess, a failure arrives through the same signal, so
    // handlers must check the flag before changing what they show.
    void deviceSuspended(QString appId, QString deviceId, bool isSuccess);
    void userActionAdded(int actionType, QString userHashId, QString userId, QString userName);
    void userActionRemoved(int actionType, QString userHashId, QString userId, bool isSuccess);
    void userActionsPending(QString vgroupId);
    void connectionAdded(QString phone, bool isConfirmed, bool isSuccess);
    void connectionDeleted(QString phone, bool isSuccess);
    void connectionVerified(QString phone, bool isSuccess);
    void ssoErrorChanged();
    // Belongs to the invokable hasPendingUserActions(), not to a property, and isn't emitted by
    // this class itself.
    void hasPendingUserActionsChanged();
    void todaysDateChanged();
    void yesterdaysDateChanged();
    // Both the end of an operation and the change signal of logsOperationText, which is set before
    // it is emitted.
    void logsOperationComplete();
    void connectionNoticeChanged();
    // Reports success alone; it is separate from changePasswordInProgress, which has to be set
    // back on its own.
    void changePasswordCompleteSuccess();
    void callDurationChanged();
    void callShuttingDownChanged();
    void updateAvailableChanged();

private:
    // Shared by both constructors: sets the first values and prepares the notice timer.
    void init(const Devices &devices);
    // Takes the scan's result on this object's thread.
    void setDevices(const Devices &devices);
    // Must run after each change of m_loginCompleted or m_isServerConnected, since the notice is
    // derived from both.
    void updateConnectionNotice();
    // Drops a repeat of the same text and flag, so callers may set the notice freely.
    void setConnectionNotice(const QString &text, bool restored);

    // Starts as true so that signing in before the first connection report doesn't show an outage.
    bool m_isServerConnected = true;
    // Remembers that an outage was shown while signed in. Only then does a connection that returns
    // earn the "connected again" notice.
    bool m_connectionLost = false;
    bool m_connectionRestored = false;
    QString m_connectionNotice;
    // Runs only while that notice shows; its timeout clears the bar.
    QTimer m_restoredNoticeTimer;
    // Holds the scan's future, which the destructor waits on. It stays without a scan when the
    // devices were passed to the constructor.
    QFutureWatcher<Devices> m_deviceScan;
    QString m_logsOperationText;
    QString m_myUserId;
    bool m_online = false;
    bool m_loginAnimation = false;
    bool m_restCallAnimation = false;
    bool m_legacyUserMigrating = false;
    bool m_loginCompleted = false;
    QString m_brandedProdName;
    QString m_myFirstName;
    QString m_myLastName;
    QString m_myDisplayName;
    QString m_version;
    QString m_profilePic;
    QString m_joinedNetworkName;
    QString m_joinedNetworkAdmin;
    QString m_joinedNetworkImage;
    bool m_microphoneExists = false;
    bool m_cameraExists = false;
    // Starts at -1, no progress, the value resetLoginProgress() returns it to.
    int m_loginProgress = -1;
    QString m_loginProgressTimeRemaining;
    bool m_changePasswordInProgress = false;
    bool m_inCall = false;
    QString m_callID;
    // Cleared by setInCall() when a call ends, as well as by its own setter.
    bool m_broadCastCallHost = false;
    bool m_showDebugToolTips = false;
    QString m_ssoError;
    // Filled during construction and then only by setDates(), so the texts go stale at midnight
    // unless that is called again.
    QString m_todaysDate;
    QString m_yesterdaysDate;
    int m_callDuration = 0;
    bool m_callShuttingDown = false;
    bool m_updateAvailable = false;
};
