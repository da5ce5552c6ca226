#pragma once

#include "EnvironmentMgr.h"
#include "ZemvoDeviceSyncReport.h"
#include "ZemvoEventQueue.h"
#include "ZemvoFileMetadata.h"
#include "ZemvoMessageMetadata.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <Qt>

#include <atomic>
#include <functional>

#include "Switchboard.pb.h"

// Services and managers the runtime owns. Each later library that builds one
// of them adds its creation and deletion in its place in ZemvoRuntime.cpp.
class ZemvoSwitchboardService;
class ZemvoMessageService;
class ZemvoTaskService;
class ZemvoMockService;
class ZemvoShredderService;
class ZemvoFriendFinderService;
class ZemvoFileTransferService;
class ZemvoDirSearchService;
class ZemvoDatabaseService;
class ZemvoUserStatusRefreshMgr;
class ZemvoProxyMgr;
class ZemvoDeepLinkHandler;
class ZemvoSendContext;
class ZemvoRequestContext;
class DeviceBackup;
struct DeviceTransferStats;
class ZemvoJobContext;
class ZemvoUserValidateUpdate;
class QByteArray;
struct ZemvoCommandLineResult;

namespace ZemvoCore {
class ZemvoGuardMgr;
class ZemvoSecureRoomMgr;
class ZemvoOneToOneMgr;
class ZemvoKeyVerificationMgr;
class ZemvoLocationMgr;
class ZemvoEditMgr;
class ZemvoAudioVideoControlMgr;
class ZemvoRunTimeThread;
class ZemvoInbox;
class ZemvoConvo;
class ZemvoMessage;

// The one process-wide runtime: start-up parameters, command line, and every
// background service and manager, created in a fixed order at construction
// and deleted in a fixed order by stop(). Built, started and stopped on the
// GUI thread. The static facade (below) may be called from any thread: it
// reads the started flag and the member pointers atomically, and stop()
// empties each member before deleting its object.
class ZemvoRuntime
{
public:
    virtual ~ZemvoRuntime();
    ZemvoRuntime(const ZemvoRuntime &) = delete;
    ZemvoRuntime &operator=(const ZemvoRuntime &) = delete;

    // Builds the instance on the first call; later calls ignore the arguments.
    static ZemvoRuntime &instance(int argc, char **argv);
    static void start(int argc, char **argv, int productType, const QString &organizationName,
                      const QString &productName, const QString &defaultServerURL,
                      const QString &defaultDirectoryURL, const QString &urlScheme, bool production,
                      int editionType, const QString &dataLocation, int runtimeMode, bool keepEdits);
    void stop();
    static void shutdown();
    static bool isStarted();
    static QString editionTypeName();

    // The passwords of the two HTTP Basic credentials ("veziz_json" for
    // production, "veziz_json2" for development) come from configuration,
    // never from the code; main hands them over before start.
    static void setBasicPasswords(const QByteArray &production, const QByteArray &development);
    // The platform name and version text ("Windows", "v5.98.4 build 1")
    // that main hands over once the runtime has started; the backups
    // write them.
    static void setPlatformTexts(const QString &platformName, const QString &versionText);
    // How an unusable "-datalocation" is shown before the process exits
    // with -1 (the desktop client shows a message box). Default: a critical
    // log line.
    static void setConfigurationErrorReporter(std::function<void(const QString &, const QString &)> reporter);

    // ---- getters: the member as it is, possibly null ----
    static ZemvoMessageService *getMessageService();
    static ZemvoTaskService *getTaskService();
    static ZemvoSwitchboardService *getSwitchboardService();
    static ZemvoFileTransferService *getFileTransferService();
    static ZemvoDirSearchService *getDirSearchService();
    static ZemvoDatabaseService *getDatabaseService();
    static ZemvoShredderService *getShredderService();
    static EnvironmentMgr *getEnvironmentMgr();
    static ZemvoProxyMgr *getProxyMgr();
    static ZemvoGuardMgr *getGuardMgr();
    static ZemvoSecureRoomMgr *getSecureRoomMgr();
    static ZemvoOneToOneMgr *getOneToOneMgr();
    static ZemvoKeyVerificationMgr *getKeyVerificationMgr();
    static ZemvoLocationMgr *getLocationMgr();
    static ZemvoEditMgr *getEditMgr();
    static ZemvoUserStatusRefreshMgr *getUserStatusRefreshMgr();
    static ZemvoAudioVideoControlMgr *getAudioVideoControlMgr();
    static ZemvoDeepLinkHandler *getDeepLinkHandler();
    static bool isNetworkAvailable();
    // Present in the mock-server and drain modes only.
    static ZemvoRunTimeThread *getRunTimeThread();

    // ---- forwarding: false when not started or the target is absent ----
    static bool loginMessageService();
    static bool logoutMessageService(int reason);
    static bool resetMessageNetwork();
    static bool isMessageServiceLoggedIn();
    static bool sendMessage(ZemvoSendContext *context, bool autoDelete);
    // Hands the context over with auto-delete off; when it completes, on the
    // receiver's thread, calls onSuccess (status 1 and API code 0) or
    // onFailure (anything else) and releases the context. Null when the
    // send was not accepted; the completion hook then stays connected.
    static QPointer<ZemvoSendContext> sendMessageWithCallbacks(ZemvoSendContext *context, QObject *receiver,
                                                               std::function<void()> onSuccess,
                                                               std::function<void()> onFailure);
    static bool commitMessage(Qt::ApplicationState state, ZemvoInbox *inbox, ZemvoRequestContext *validation);
    // The commit worker owns the reports from here on; refused, they are
    // released.
    static bool commitDeviceSync(Qt::ApplicationState state, ZemvoDeviceSyncList reports);
    static bool requestMessageDownload(const QList<ZemvoMessage *> &messages, Qt::ApplicationState state);
    static bool publishToSubscribers(ZemvoMessage *message);
    static bool loginTaskService();
    static bool logoutTaskService();
    static bool makeRequest(ZemvoRequestContext *context, bool autoDelete, int delayMs);
    static bool makeJob(ZemvoJobContext *job, bool flag);
    static bool resetTaskNetwork();
    static bool holdConvoBackup(bool hold);
    static bool holdContactBackup(bool hold);
    static bool makeDatabaseRequest(ZemvoRequestContext *context, bool autoDelete);
    // The store load of a fresh sign-in, on the database worker: the message
    // table is cleaned and every stored user and conversation is listed
    // (caching each conversation's newest page with onDemandCaching, else
    // all its messages). `done` runs once on the receiver's thread with
    // whether it loaded. Start receiving (the message service, the push
    // channel) only from there, so that nothing that arrives misses its
    // stored conversation or sender. False when nobody is signed in.
    // With a device backup another device handed over (both not owned,
    // kept until done), the store is filled from it instead.
    static bool loadSignedInStore(bool onDemandCaching, QObject *receiver, std::function<void(bool loaded)> done,
                                  DeviceBackup *deviceBackup = nullptr, DeviceTransferStats *restoreStats = nullptr);
    static bool cacheMessages(ZemvoConvo *convo, int limit);
    static bool markMessagesRead(ZemvoConvo *convo, bool isLocal);
    static bool loginSwitchboard(const QString &userIdHash, const QString &appIdHash, const QString &authToken,
                                 const QString &networkId, bool enablePresence);
    static bool logoutSwitchboard(bool silentLogoff);
    static bool setPresenceStatus(SwitchboardMessage_Presence_Status status);
    static bool isSwitchboardLoggedIn();
    static bool clearUploadRequests();
    static bool reportDeviceSync(const QString &vGroupID, qlonglong lastViewTime, qlonglong lastReadTime,
                                 int unreadCount, const QString &reportLabel);
    // Attachment transfers, forwarded to the file transfer service; false
    // when it is not up.
    static bool fileTransferCommand(int command, const QString &guid);
    static bool scheduleDownload(const QString &guid, const QString &domain, const QByteArray &key,
                                 const QString &newFileName, bool showStatus, bool openAfterDownload);
    static bool scheduleDownloadByteArray(const QString &guid, const QString &domain, const QByteArray &key, int flags);
    static bool scheduleUpload(const QString &convo, const QString &newFileName, const FileInfo &fileInfo, int flags);
    static bool scheduleUploadByteArray(const QByteArray &contents, const QString &guid, const QByteArray &key,
                                        int flags);
    // An attachment from bytes in memory (no plain copy on the disk).
    static bool scheduleUploadData(const QString &convo, const QString &label, const QByteArray &contents,
                                   const FileInfo &fileInfo);
    static bool loginFileTransfer(const QString &bucketId, const QString &key, const QString &secret,
                                  const QString &url, const QString &region, int locale);
    static bool loginFileTransferProxy(int locale);
    static bool logoutFileTransfer();
    // The sign-in's storage settings handed on (object store or the
    // server's file proxy), and the logout of the transfers.
    static bool configureS3FileTransfer(const QString &bucketId, const QString &key, const QString &secret,
                                        const QString &url, const QString &region, int locale);
    static bool configureProxyFileTransfer(int locale);
    static bool logoutFileTransferService();
    static bool startShredder();
    static bool startShredderWithIntensity(int intensity);
    static bool stopShredder();
    static bool startSuperShred();
    static bool cancelSuperShred();
    // The contact finder matches the computer's address book with the
    // network; this runtime makes no contact-finder service, so both are
    // refused (false).
    static bool startFriendFinder();
    static bool stopFriendFinder();

    // A stored file (uploaded by scheduleUpload) to one user as a file
    // message, as sendText sends a text.
    static QPointer<ZemvoSendContext> sendFile(const QString &userId, const FileInfo &file, QObject *receiver,
                                               std::function<void(ZemvoSendContext *)> done, QString *error);

    // A text message to one user, in the one-to-one conversation with them
    // (made when there is none), through sendMessageWithCallbacks: `done`
    // runs once on the receiver's thread with the completed context, which
    // is released after it. Null (with the reason in `error`) when nobody
    // is signed in or the recipient or conversation cannot be made.
    static QPointer<ZemvoSendContext> sendText(const QString &userId, const QString &text, QObject *receiver,
                                               std::function<void(ZemvoSendContext *)> done, QString *error);
    // The same with the metadata's buttons and table in the body (a bot's
    // message).
    static QPointer<ZemvoSendContext> sendText(const QString &userId, const QString &text,
                                               const ZemvoMessageMetadata &metadata, QObject *receiver,
                                               std::function<void(ZemvoSendContext *)> done, QString *error);

    // The one-to-one conversation with the user, as a composer opens it
    // before anything is sent or received: found by its id (the same on
    // both ends) or made once. Its id; empty (with the reason in `error`)
    // when nobody is signed in or the user or conversation cannot be made.
    static QString openOneToOne(const QString &userId, QString *error);

    // Calls `visit` for each message the conversation holds in memory (all
    // conversations when vGroupID is empty), under the lists' locks: the
    // visit must not block. The number visited; -1 when nobody is signed
    // in or there is no such conversation.
    static int visitMessages(const QString &vGroupID, const std::function<void(ZemvoMessage *)> &visit);

    // ---- sign-in state ----
    // Closes the signed-in user's session and the local store (keys wiped,
    // connections closed); false when nobody was signed in. The task
    // service stays logged in for the next sign-in or registration.
    static bool signOut();
    // The signed-in user's name and this device's app id; empty when nobody
    // is signed in.
    static QString signedInUserName();
    static QString signedInAppId();

    // ---- events and timing (no started check) ----
    static bool postEvent(const ZemvoEvent &event, bool secondToken);
    static void markStartTime(bool restart);
    static void markLoginTime(bool restart);
    static void markLoadTime(bool restart);
    static void markElapsed(bool restart);
    static qint64 timingSlot(int slot); // 1 to 4; 0 = not recorded

private:
    ZemvoRuntime(int argc, char **argv);
    static ZemvoRuntime *existing();
    void construct(int argc, char **argv);
    void createServicesAndManagers();
    void createOneToOneMgr();
    void createSecureRoomMgr();
    void createAudioVideoControlMgr();
    void deleteAudioVideoControlMgr();
    static void installSessionHooks();
    static void installContactHooks();
    static void installDerivedTexts();
    static EnvironmentAccount *environmentAccount();
    void connectUserStatusRefresh();
    void createDeepLinkHandler(const ::ZemvoCommandLineResult &commandLine, const QString &program);
    void startRunTimeThread();
    void stopRunTimeThread();
    void mark(int slot, bool restart);

    // Members in the declared order of the runtime.
    std::atomic<bool> m_networkAvailable{true};
    std::atomic<ZemvoRunTimeThread *> m_runTimeThread{nullptr};
    std::atomic<ZemvoSwitchboardService *> m_switchboardService{nullptr};
    std::atomic<ZemvoMessageService *> m_messageService{nullptr};
    std::atomic<ZemvoTaskService *> m_taskService{nullptr};
    std::atomic<ZemvoMockService *> m_mockService{nullptr};
    std::atomic<ZemvoShredderService *> m_shredderService{nullptr};
    std::atomic<ZemvoFriendFinderService *> m_friendFinderService{nullptr};
    std::atomic<ZemvoFileTransferService *> m_fileTransferService{nullptr};
    std::atomic<ZemvoDirSearchService *> m_dirSearchService{nullptr};
    std::atomic<ZemvoDatabaseService *> m_databaseService{nullptr};
    std::atomic<ZemvoGuardMgr *> m_guardMgr{nullptr};
    std::atomic<ZemvoSecureRoomMgr *> m_secureRoomMgr{nullptr};
    std::atomic<ZemvoOneToOneMgr *> m_oneToOneMgr{nullptr};
    std::atomic<ZemvoKeyVerificationMgr *> m_keyVerificationMgr{nullptr};
    std::atomic<ZemvoLocationMgr *> m_locationMgr{nullptr};
    std::atomic<ZemvoEditMgr *> m_editMgr{nullptr};
    std::atomic<ZemvoUserStatusRefreshMgr *> m_userStatusRefreshMgr{nullptr};
    std::atomic<ZemvoAudioVideoControlMgr *> m_audioVideoControlMgr{nullptr};
    std::atomic<EnvironmentMgr *> m_environmentMgr{nullptr};
    std::atomic<ZemvoProxyMgr *> m_proxyMgr{nullptr};
    ZemvoEventQueue m_eventQueue;
    std::atomic<ZemvoDeepLinkHandler *> m_deepLinkHandler{nullptr};
    QElapsedTimer m_phaseTimer;
    std::atomic<qint64> m_timing[4] = {0, 0, 0, 0};
};

} // namespace ZemvoCore
