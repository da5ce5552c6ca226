/*
 * Declares the list model that feeds the call window's QML: rows are tiles read through roles,
 * while facts about the whole call, such as the stage user, the speaker and the sharer, are
 * properties with change signals. Control comes in either by direct calls on the GUI thread or by
 * the sig... request signals from elsewhere. Video takes a separate path through the VideoModel,
 * so pixels do not pass through the model's roles. Code that has no pointer to the model reaches
 * it through withCurrent, whose lock ties the model's lifetime to its users.
 */
#pragma once

#include "VideoModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <shared_mutex>

// Only declared here, so code that follows a tile or controller pointer includes the matching
// header itself.
class CallParticipantsModelItem;
class CallQmlController;

#include <ZemvoUser.h>

// Lets the pointer travel in a QVariant or as the argument of a queued signal. Only the address is
// carried: a queued request does not keep the user alive until its slot runs.
Q_DECLARE_METATYPE(ZemvoCore::ZemvoUser *)

// The tiles of the call window: a hero tile (the large stage), the self
// tile and one tile per remote participant, in order of arrival. Lives on
// the GUI thread. Other threads only emit the request signals (each runs
// its slot on the GUI thread, in order) and call deliverI420Frame.
class CallParticipantsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int userCount READ userCount NOTIFY userCountChanged)
    Q_PROPERTY(bool isHost READ isHost NOTIFY isHostChanged)
    Q_PROPERTY(bool selfUserAudioMute READ selfUserAudioMute NOTIFY selfUserAudioMuteChanged)
    Q_PROPERTY(bool heroWindowVisible READ heroWindowVisible WRITE setHeroWindowVisible NOTIFY heroWindowVisibleChanged)
    Q_PROPERTY(bool participantsJoined READ participantsJoined WRITE setParticipantsJoined NOTIFY
                   participantsJoinedChanged)
    Q_PROPERTY(bool callActive READ callActive WRITE setCallActive NOTIFY callActiveChanged)
    Q_PROPERTY(QString heroUserId READ heroUserId WRITE setHeroUserId NOTIFY heroUserIdChanged)
    Q_PROPERTY(QString activeSpeakerUserId READ activeSpeakerUserId NOTIFY activeSpeakerUserIdChanged)
    Q_PROPERTY(QString remoteScreenSharerUserId READ remoteScreenSharerUserId NOTIFY remoteScreenSharerUserIdChanged)
    Q_PROPERTY(VideoModel *videoModel READ videoModel CONSTANT)
    Q_PROPERTY(ScreenShareState screenShareState READ screenShareState WRITE setScreenShareState NOTIFY
                   screenShareStateChanged)
    Q_PROPERTY(PublishAccess selfPublishAccess READ selfPublishAccess WRITE setSelfPublishAccess NOTIFY
                   selfPublishAccessChanged)
public:
    // A single value holds the state, so self and remote sharing cannot both be recorded at once.
    enum ScreenShareState { NoScreenShare = 0, SelfScreenShare = 1, RemoteScreenShare = 2 };
    Q_ENUM(ScreenShareState)
    enum PublishAccess { PublishUnknown = 0, PublishAllowed = 1, PublishDenied = 2 };
    Q_ENUM(PublishAccess)
    enum UserInfoType { userId = 0, serverIdHash = 1, serverIdHashShort = 2 };
    Q_ENUM(UserInfoType)
    enum ItemRoles {
        // Starts above Qt::UserRole (256) to stay clear of Qt's own roles. The rest count up from
        // here, from displayNameRole at 357 to selectedRole at 371, so a role inserted in the
        // middle shifts the numbers of those after it.
        userIdRole = 356,
        displayNameRole,
        hashKeyRole,
        displayNameShortRole,
        audioMutedRole,
        connectionStatusRole,
        isHostRole,
        frameNumberRole,
        heroWindowRole,
        avatarViewRole,
        currentScreenShareRole,
        onHoldRole,
        sortKeyRole,
        congestionStatusRole,
        mirroredRole,
        selectedRole,
    };
    Q_ENUM(ItemRoles)

    // Milliseconds since the epoch; tests replace it.
    using Clock = qint64 (*)();
    // In the same unit as Clock's result, so the two can be added directly: a span begun at 1000
    // ends at 1200.
    static constexpr qint64 avatarGraceMs = 200;
    // The hero tile has no user to be recognised by, so this descriptor is what tells it apart
    // from the other tiles.
    static inline const QString heroDescriptor = QStringLiteral(":hero");

    explicit CallParticipantsModel(QObject *parent = nullptr);
    ~CallParticipantsModel() override;

    // Runs `use` with the process-wide model through which the calling
    // adapter reaches the call window, on any thread; not at all while
    // there is none. The model's destruction waits until `use` is done, so
    // a media thread may deliver frames through it; `use` must not wait
    // for the GUI thread.
    static void withCurrent(const std::function<void(CallParticipantsModel &)> &use);
    // Must not be called from inside a withCurrent callback: the callback runs with the gate held
    // shared, and replacing the model needs it exclusively, so the thread would wait for itself.
    static void setCurrent(CallParticipantsModel *model);

    // Takes a plain function pointer, so a lambda passed here can capture nothing; a test keeps
    // its fake time in a static or global variable.
    void setClock(Clock clock);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Counts tiles, not people: with the hero tile, the self tile and two remote tiles it returns
    // 4. The number of users is kept separately in users. Like the other inline getters it reads
    // its member without a lock, so it belongs on the GUI thread.
    int count() const { return int(tiles.size()); }
    int userCount() const { return users; }
    bool isHost() const { return host; }
    bool selfUserAudioMute() const { return selfMuted; }
    bool heroWindowVisible() const { return heroVisible; }
    bool participantsJoined() const { return joined; }
    void setParticipantsJoined(bool flag);
    bool callActive() const { return active; }
    void setCallActive(bool flag);
    QString heroUserId() const { return hero; }
    QString activeSpeakerUserId() const { return activeSpeaker; }
    QString remoteScreenSharerUserId() const { return remoteSharer; }
    ScreenShareState screenShareState() const { return shareState; }
    PublishAccess selfPublishAccess() const { return publishAccess; }
    // The signed-in user's ID; empty while there is no self user.
    QString selfUserId() const;
    CallQmlController *controller() const { return qmlController; }

    // The property of this name is CONSTANT, so QML may read the pointer once and keep it; that
    // holds because videoStore is never reassigned.
    Q_INVOKABLE VideoModel *videoModel() const;
    Q_INVOKABLE QStringList participants() const;
    Q_INVOKABLE bool participantInCall(const QString &hash) const;

    // Media threads: stores the frame, then asks the GUI thread to show it.
    void deliverI420Frame(const QString &userName, const quint8 *y, const quint8 *u, const quint8 *v, quint32 yStride,
                          quint32 uStride, quint32 vStride, int width, int height, VideoModel::FrameType type);

signals:
    // The property signals carry no value: a listener reads the getter again, so the member has to
    // be stored before its signal is emitted.
    void countChanged();
    void userCountChanged();
    void isHostChanged();
    void selfUserAudioMuteChanged();
    void heroWindowVisibleChanged();
    void participantsJoinedChanged();
    void callActiveChanged();
    void heroUserIdChanged();
    void activeSpeakerUserIdChanged();
    void remoteScreenSharerUserIdChanged();
    void screenShareStateChanged();
    void selfPublishAccessChanged();
    // From here to hidePoorConnectionBanner the signals are plain events without a property behind
    // them, so a listener that connects late has nothing to read back.
    void selfScreenShareEnded();
    void userRemoved();
    void showPoorConnectionBanner();
    void hidePoorConnectionBanner();

    // Requests, for any thread.
    void sigAddUser(ZemvoCore::ZemvoUser *user, const QString &serverIdHash, const QString &descriptor);
    void sigUpdateAllUserExceptHost(ZemvoCore::ZemvoUser *host, bool audioMuted);
    void sigRemoveUser(ZemvoCore::ZemvoUser *user);
    void sigStoreAngle(const QString &userName, int angle);
    void sigClearFrame(const QString &userName, bool remove);
    void sigIncrementFrame(const QString &userName);
    void sigSetHeroUserId(const QString &heroUserId);
    void sigSetAvatarView(const QString &userName, bool flag);
    void sigSetCurrentScreenShare(const QString &userName, bool flag);
    void sigSetActiveSpeaker(const QString &userName, bool flag);
    void sigSetRemoteScreenSharer(const QString &userName);
    void sigSetParticipantsJoined(bool flag);
    // The enums are spelled with their class name because Qt's meta-object system records
    // parameter types as text, and string-based connections match on that text.
    void sigSetProperty(const QString &userName, CallParticipantsModel::UserInfoType userType,
                        CallParticipantsModel::ItemRoles role, const QVariant &data);
    void sigSetCallActive(bool active);
    void sigSetScreenShareState(CallParticipantsModel::ScreenShareState state);
    void sigSetSelfPublishAccess(CallParticipantsModel::PublishAccess selfPublishAccess);

public slots:
    // Has no request signal, so it must be called on the GUI thread; the same goes for
    // setHeroWindowVisible.
    void reset(ZemvoCore::ZemvoUser *selfUser, const QString &serverIdHash, bool isLoggingOut = false);
    void addUser(ZemvoCore::ZemvoUser *user, const QString &serverIdHash, const QString &descriptor);
    void removeUser(ZemvoCore::ZemvoUser *user);
    // The parameter has the same name as the bool member host; a body that keeps the name reaches
    // the member as this->host.
    void updateAllUserExceptHost(ZemvoCore::ZemvoUser *host, bool audioMuted);
    // Only a direct caller sees the result; a signal connection drops it.
    bool incrementFrame(const QString &userName);
    void clearFrame(const QString &userName, bool remove);
    void setHeroUserId(const QString &heroUserId);
    void setAvatarView(const QString &userName, bool flag);
    void setCurrentScreenShare(const QString &userName, bool flag);
    void setActiveSpeaker(const QString &userName, bool flag);
    void setRemoteScreenSharer(const QString &userName);
    void setHeroWindowVisible(bool flag);
    void setScreenShareState(CallParticipantsModel::ScreenShareState state);
    // userType says which kind of name userName holds: a user ID, a server ID hash or a short
    // hash.
    void setProperty(const QString &userName, CallParticipantsModel::UserInfoType userType,
                     CallParticipantsModel::ItemRoles role, const QVariant &data);
    void setSelfPublishAccess(CallParticipantsModel::PublishAccess selfPublishAccess);

private:
    void connectRequests();
    CallParticipantsModelItem *makeUserTile(ZemvoCore::ZemvoUser *user, const QString &hash);
    bool isSelf(ZemvoCore::ZemvoUser *user) const;
    // A tile's user starts as null and stays so in the hero tile, so tile->user must be checked
    // before it is followed.
    static QString userIdOf(const CallParticipantsModelItem *tile);
    CallParticipantsModelItem *firstTileOf(const QString &userId) const;
    CallParticipantsModelItem *firstRemoteTile(const ZemvoCore::ZemvoUser *skip = nullptr) const;
    // Returns a list because several tiles can belong to one user ID; firstTileOf gives a single
    // one.
    QList<CallParticipantsModelItem *> tilesOf(const QString &userId) const;
    // In Qt's dataChanged an empty role list means that every role may have changed, so the
    // default is the widest notice.
    void announce(CallParticipantsModelItem *tile, const QVector<int> &roles = {});
    void recountUsers();
    void copyIntoHero(const CallParticipantsModelItem *tile);
    bool applyProperty(CallParticipantsModelItem *tile, const QString &id, ItemRoles role, const QVariant &data);
    QString userIdFor(const QString &name, UserInfoType type) const;

    // count() is this list's size, so tiles must be inserted and removed between the matching
    // begin and end calls of QAbstractListModel, or views lose track of the rows. The list holds
    // raw pointers: taking one out does not delete the tile.
    QList<CallParticipantsModelItem *> tiles;
    // A raw pointer that does not notice when the user is deleted, unlike the QPointer members
    // below.
    ZemvoCore::ZemvoUser *self = nullptr;
    bool host = false;
    bool selfMuted = false;
    bool joined = false;
    bool active = false;
    bool heroVisible = true;
    bool savedHeroVisible = true;
    QString hero;
    QString activeSpeaker;
    QString remoteSharer;
    // A stored count that userCount() returns as it stands; it goes stale if tiles change without
    // recountUsers.
    int users = 0;
    ScreenShareState shareState = NoScreenShare;
    PublishAccess publishAccess = PublishUnknown;
    QStringList speakerHistory;
    // Both maps lead from a hash to a user ID. QMap keeps one value per key, so inserting a hash
    // again replaces the user ID stored before.
    QMap<QString, QString> userIdByServerIdHash;
    QMap<QString, QString> userIdByShortHash;
    // The tile itself, whereas hero is a user ID. Both QPointers turn null when their tile is
    // deleted, so test them before use.
    QPointer<CallParticipantsModelItem> heroTile;
    QPointer<CallParticipantsModelItem> screenShareTile;
    // Set once at construction and read by media threads: never reassigned.
    VideoModel *const videoStore;
    CallQmlController *const qmlController;
    // Has no default here, unlike the plain members above: the constructor must set it before
    // anything asks for the time.
    Clock clock;

    // Held shared while another thread uses the current model, exclusively
    // while it is replaced or destroyed.
    static std::shared_mutex &currentGate();
    // Being atomic makes reading the pointer well defined but does not keep the model alive; that
    // takes the gate, held for as long as the pointer is used.
    static std::atomic<CallParticipantsModel *> currentModel;
};
