#include "CallParticipantsModel.h"

#include "CallParticipantsModelItem.h"
#include "CallQmlController.h"
#include "CallWindowLog.h"

#include <ZemvoUser.h>

#include <QDateTime>
#include <QMetaEnum>
#include <QQmlEngine>

using ZemvoCore::ZemvoUser;

std::atomic<CallParticipantsModel *> CallParticipantsModel::currentModel{nullptr};

namespace {

const int lowestConnectionStatus = 0;
const int highestConnectionStatus = 4;
// Below this many bars the connection counts as poor.
const int poorConnectionBelow = 2;

qint64 systemClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Initials of the first two parts of the name split at single spaces.
QString initialsOf(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char(' '));
    QString initials;
    for (int i = 0; i < qMin(2, int(parts.size())); ++i) {
        if (!parts[i].isEmpty())
            initials += parts[i].at(0).toUpper();
    }
    return initials;
}

} // namespace

CallParticipantsModel::CallParticipantsModel(QObject *parent)
    : QAbstractListModel(parent),
      videoStore(new VideoModel(this)),
      qmlController(new CallQmlController(this)),
      clock(&systemClock)
{
    qRegisterMetaType<ZemvoUser *>("ZemvoCore::ZemvoUser*");
    qRegisterMetaType<ScreenShareState>("CallParticipantsModel::ScreenShareState");
    qRegisterMetaType<PublishAccess>("CallParticipantsModel::PublishAccess");
    qRegisterMetaType<ItemRoles>("CallParticipantsModel::ItemRoles");
    qRegisterMetaType<UserInfoType>("CallParticipantsModel::UserInfoType");
    connectRequests();
}

CallParticipantsModel::~CallParticipantsModel()
{
    {
        // Waits for the media threads that are delivering through this model.
        const std::unique_lock<std::shared_mutex> lock(currentGate());
        CallParticipantsModel *expected = this;
        currentModel.compare_exchange_strong(expected, nullptr);
    }
    qDeleteAll(tiles);
}

std::shared_mutex &CallParticipantsModel::currentGate()
{
    static std::shared_mutex gate;
    return gate;
}

void CallParticipantsModel::withCurrent(const std::function<void(CallParticipantsModel &)> &use)
{
    const std::shared_lock<std::shared_mutex> lock(currentGate());
    if (CallParticipantsModel *model = currentModel.load())
        use(*model);
}

void CallParticipantsModel::setCurrent(CallParticipantsModel *model)
{
    const std::unique_lock<std::shared_mutex> lock(currentGate());
    currentModel.store(model);
}

void CallParticipantsModel::setClock(Clock source)
{
    clock = source ? source : &systemClock;
}

// Automatic connections: a request emitted on the GUI thread runs at once,
// one emitted elsewhere is queued to the GUI thread in emission order.
void CallParticipantsModel::connectRequests()
{
    using M = CallParticipantsModel;
    connect(this, &M::sigAddUser, this, &M::addUser);
    connect(this, &M::sigUpdateAllUserExceptHost, this, &M::updateAllUserExceptHost);
    connect(this, &M::sigRemoveUser, this, &M::removeUser);
    connect(this, &M::sigStoreAngle, videoStore, &VideoModel::storeAngle);
    connect(this, &M::sigClearFrame, this, &M::clearFrame);
    connect(this, &M::sigIncrementFrame, this, &M::incrementFrame);
    connect(this, &M::sigSetHeroUserId, this, &M::setHeroUserId);
    connect(this, &M::sigSetAvatarView, this, &M::setAvatarView);
    connect(this, &M::sigSetCurrentScreenShare, this, &M::setCurrentScreenShare);
    connect(this, &M::sigSetActiveSpeaker, this, &M::setActiveSpeaker);
    connect(this, &M::sigSetRemoteScreenSharer, this, &M::setRemoteScreenSharer);
    connect(this, &M::sigSetParticipantsJoined, this, &M::setParticipantsJoined);
    connect(this, &M::sigSetProperty, this, &M::setProperty);
    connect(this, &M::sigSetCallActive, this, &M::setCallActive);
    connect(this, &M::sigSetScreenShareState, this, &M::setScreenShareState);
    connect(this, &M::sigSetSelfPublishAccess, this, &M::setSelfPublishAccess);
}

// A list: the tiles are rows of the root only, so that views and proxies
// never find children under a tile.
int CallParticipantsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(tiles.size());
}

QVariant CallParticipantsModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= tiles.size())
        return {};
    const CallParticipantsModelItem *tile = tiles.at(index.row());
    switch (role) {
    case userIdRole:
        return tile->user ? tile->user->getUserID() : tile->descriptor;
    case displayNameRole:
        return tile->displayName;
    case hashKeyRole:
        return tile->user ? tile->user->getServerIDHash() : QString();
    case displayNameShortRole:
        return tile->displayNameShort;
    case audioMutedRole:
        return tile->audioMuted;
    case connectionStatusRole:
        return tile->connectionStatus;
    case isHostRole:
        return tile->isHost;
    case frameNumberRole:
        return tile->frameNumber;
    case heroWindowRole:
        return tile->heroWindow;
    case avatarViewRole:
        return tile->avatarView;
    case currentScreenShareRole:
        return tile->currentScreenShare;
    case onHoldRole:
        return tile->onHold;
    case sortKeyRole:
        return tile->sortKey;
    case congestionStatusRole:
        return int(tile->congestionStatus);
    case mirroredRole:
        return tile->mirrored;
    case selectedRole:
        return false;
    default:
        return {};
    }
}

QHash<int, QByteArray> CallParticipantsModel::roleNames() const
{
    return {
        {userIdRole, "userName"},
        {displayNameRole, "displayName"},
        {hashKeyRole, "hashKey"},
        {displayNameShortRole, "callDisplayNameShort"},
        {audioMutedRole, "callAudioMuted"},
        {connectionStatusRole, "callConnectionStatus"},
        {isHostRole, "callIsHost"},
        {frameNumberRole, "callFrameNumber"},
        {heroWindowRole, "callHeroWindow"},
        {avatarViewRole, "callAvatarView"},
        {currentScreenShareRole, "callCurrentScreenShare"},
        {onHoldRole, "callOnHold"},
        {congestionStatusRole, "callCongestionStatus"},
        {mirroredRole, "callMirrored"},
        {selectedRole, "selected"},
    };
}

void CallParticipantsModel::setParticipantsJoined(bool flag)
{
    if (joined == flag)
        return;
    joined = flag;
    emit participantsJoinedChanged();
}

void CallParticipantsModel::setCallActive(bool flag)
{
    if (active == flag)
        return;
    active = flag;
    emit callActiveChanged();
}

QString CallParticipantsModel::selfUserId() const
{
    return self ? self->getUserID() : QString();
}

VideoModel *CallParticipantsModel::videoModel() const
{
    QQmlEngine::setObjectOwnership(videoStore, QQmlEngine::CppOwnership);
    return videoStore;
}

QStringList CallParticipantsModel::participants() const
{
    QStringList hashes;
    for (const CallParticipantsModelItem *tile : tiles) {
        if (tile->user)
            hashes << tile->user->getServerIDHash();
    }
    return hashes;
}

bool CallParticipantsModel::participantInCall(const QString &hash) const
{
    for (const CallParticipantsModelItem *tile : tiles) {
        if (tile->user && tile->user->getServerIDHash() == hash)
            return true;
    }
    if (!hash.isEmpty())
        qCDebug(lcCallWindow) << "[VV CpM] user is NOT in the call" << hash;
    return false;
}

void CallParticipantsModel::deliverI420Frame(const QString &userName, const quint8 *y, const quint8 *u,
                                             const quint8 *v, quint32 yStride, quint32 uStride, quint32 vStride,
                                             int width, int height, VideoModel::FrameType type)
{
    if (userName.isEmpty())
        return;
    videoStore->storeFrame(userName, y, u, v, yStride, uStride, vStride, width, height, type);
    emit sigIncrementFrame(userName);
}

// ---- tiles ----

bool CallParticipantsModel::isSelf(ZemvoUser *user) const
{
    return user && self && (user == self || user->getUserID() == self->getUserID());
}

QString CallParticipantsModel::userIdOf(const CallParticipantsModelItem *tile)
{
    return tile && tile->user ? tile->user->getUserID() : QString();
}

CallParticipantsModelItem *CallParticipantsModel::firstTileOf(const QString &id) const
{
    if (id.isEmpty())
        return nullptr;
    for (CallParticipantsModelItem *tile : tiles) {
        if (tile->user && tile->user->getUserID() == id)
            return tile;
    }
    return nullptr;
}

CallParticipantsModelItem *CallParticipantsModel::firstRemoteTile(const ZemvoUser *skip) const
{
    for (CallParticipantsModelItem *tile : tiles) {
        if (tile->user && tile->user != skip && !isSelf(tile->user))
            return tile;
    }
    return nullptr;
}

QList<CallParticipantsModelItem *> CallParticipantsModel::tilesOf(const QString &id) const
{
    QList<CallParticipantsModelItem *> found;
    for (CallParticipantsModelItem *tile : tiles) {
        if (!id.isEmpty() && tile->user && tile->user->getUserID() == id)
            found << tile;
    }
    return found;
}

void CallParticipantsModel::announce(CallParticipantsModelItem *tile, const QVector<int> &roles)
{
    const int row = int(tiles.indexOf(tile));
    if (row < 0)
        return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

void CallParticipantsModel::recountUsers()
{
    users = 0;
    for (const CallParticipantsModelItem *tile : tiles)
        users += tile->user ? 1 : 0;
}

CallParticipantsModelItem *CallParticipantsModel::makeUserTile(ZemvoUser *user, const QString &hash)
{
    auto *tile = new CallParticipantsModelItem;
    tile->user = user;
    const QString id = user->getUserID();
    userIdByServerIdHash.insert(hash, id);
    userIdByShortHash.insert(hash.left(6), id);
    const bool selfTile = isSelf(user);
    tile->sortKey = selfTile ? QStringLiteral("0") : QStringLiteral("1");
    tile->mirrored = selfTile;
    tile->displayName = user->getDisplayName(true);
    tile->displayNameShort = initialsOf(tile->displayName);
    tile->sortKey += (tile->displayName + id).toLower();
    return tile;
}

void CallParticipantsModel::addUser(ZemvoUser *user, const QString &hash, const QString &descriptor)
{
    if (!self)
        return;
    const bool userTile = user && !hash.isEmpty() && descriptor.isEmpty();
    const bool placeholder = !user && hash.isEmpty() && !descriptor.isEmpty();
    if (!userTile && !placeholder) {
        qCDebug(lcCallWindow) << (descriptor.isEmpty() ? "[VV CpM] addUser error, missing input"
                                                       : "[VV CpM] addUser error, invalid input");
        return;
    }
    for (const CallParticipantsModelItem *tile : tiles) {
        if ((userTile && tile->user == user) || (placeholder && tile->descriptor == descriptor))
            return;
    }
    const int usersBefore = users;
    const int row = int(tiles.size());
    beginInsertRows(QModelIndex(), row, row);
    CallParticipantsModelItem *tile = userTile ? makeUserTile(user, hash) : new CallParticipantsModelItem(descriptor);
    if (descriptor == heroDescriptor) {
        tile->heroWindow = true;
        heroTile = tile;
    }
    tiles.append(tile);
    recountUsers();
    endInsertRows();
    // The first remote participant takes the stage.
    if (userTile && usersBefore == 1)
        setHeroUserId(user->getUserID());
    emit userCountChanged();
    emit countChanged();
}

void CallParticipantsModel::removeUser(ZemvoUser *user)
{
    if (!user)
        return;
    const QString id = user->getUserID();
    speakerHistory.removeAll(id);
    CallParticipantsModelItem *tile = nullptr;
    for (CallParticipantsModelItem *candidate : tiles) {
        if (candidate->user == user) {
            tile = candidate;
            break;
        }
    }
    if (!tile)
        return;

    if (hero == id) {
        clearFrame(hero, true);
        incrementFrame(hero);
        QString replacement;
        if (self) {
            if (!speakerHistory.isEmpty() && !speakerHistory.first().isEmpty())
                replacement = speakerHistory.first();
            else
                replacement = userIdOf(firstRemoteTile(user));
        }
        setActiveSpeaker(replacement, true);
        setHeroUserId(replacement);
        // An empty stage shows no name; a new hero keeps the one just copied.
        if (heroTile && !firstTileOf(hero)) {
            heroTile->displayName.clear();
            heroTile->displayNameShort.clear();
            announce(heroTile);
        }
    }
    if (activeSpeaker == id)
        setActiveSpeaker(QString(), false);
    if (screenShareTile == tile) {
        screenShareTile = nullptr;
        setRemoteScreenSharer(QString());
    }

    const int row = int(tiles.indexOf(tile));
    beginRemoveRows(QModelIndex(), row, row);
    tiles.removeAt(row);
    clearFrame(id, true);
    tile->deleteLater();
    recountUsers();
    endRemoveRows();
    emit countChanged();
    emit userCountChanged();
    emit userRemoved();
}

void CallParticipantsModel::reset(ZemvoUser *selfUser, const QString &hash, bool isLoggingOut)
{
    const int countBefore = count();
    const int usersBefore = users;
    self = selfUser;
    userIdByServerIdHash.clear();
    userIdByShortHash.clear();

    beginResetModel();
    qDeleteAll(tiles);
    tiles.clear();
    videoStore->clearAll();
    host = false;
    if (!isLoggingOut && self) {
        auto *heroPlaceholder = new CallParticipantsModelItem(heroDescriptor);
        heroPlaceholder->heroWindow = true;
        heroTile = heroPlaceholder;
        tiles << heroPlaceholder << makeUserTile(self, hash);
    }
    recountUsers();
    if (countBefore > 0)
        qCInfo(lcCallWindow) << "[VV CpM] clearing participants";

    hero.clear();
    emit heroUserIdChanged();
    activeSpeaker.clear();
    speakerHistory.clear();
    emit activeSpeakerUserIdChanged();
    screenShareTile = nullptr;
    selfMuted = false;
    heroVisible = true;
    emit heroWindowVisibleChanged();
    setParticipantsJoined(false);
    setSelfPublishAccess(PublishUnknown);
    endResetModel();

    // QML binds to both counts: tell it when the reset changed them.
    if (count() != countBefore)
        emit countChanged();
    if (users != usersBefore)
        emit userCountChanged();
}

// ---- the stage ----

void CallParticipantsModel::copyIntoHero(const CallParticipantsModelItem *tile)
{
    heroTile->onHold = tile->onHold;
    heroTile->audioMuted = tile->audioMuted;
    heroTile->currentScreenShare = tile->currentScreenShare;
    heroTile->displayName = tile->displayName;
    heroTile->displayNameShort = tile->displayNameShort;
    heroTile->avatarSetTime = tile->avatarSetTime;
}

void CallParticipantsModel::setHeroUserId(const QString &heroUserId)
{
    if (!self || (!remoteSharer.isEmpty() && heroUserId != remoteSharer) || (!heroUserId.isEmpty() && !heroVisible))
        return;
    QString name = heroUserId;
    // The self user never takes the stage: the latest other speaker does.
    if (name == selfUserId()) {
        name.clear();
        for (const QString &speaker : std::as_const(speakerHistory)) {
            if (speaker != selfUserId()) {
                name = speaker;
                break;
            }
        }
    }
    qCDebug(lcCallWindow) << "[VV CpM] setHeroUserId:" << name;
    hero = name;
    if (heroTile) {
        CallParticipantsModelItem *tile = firstTileOf(name);
        if (tile) {
            copyIntoHero(tile);
            tile->avatarView = true;
        }
        heroTile->avatarView = true;
        announce(heroTile);
        if (tile)
            announce(tile);
    }
    emit heroUserIdChanged();
}

void CallParticipantsModel::setHeroWindowVisible(bool flag)
{
    if (!self || heroVisible == flag)
        return;
    heroVisible = flag;
    if (!flag && heroTile && !hero.isEmpty()) {
        setAvatarView(hero, heroTile->avatarView);
    } else if (flag) {
        QString next = !remoteSharer.isEmpty() ? remoteSharer : activeSpeaker;
        if (next.isEmpty())
            next = userIdOf(firstRemoteTile());
        if (!next.isEmpty())
            setHeroUserId(next);
    }
    emit heroWindowVisibleChanged();
}

void CallParticipantsModel::setCurrentScreenShare(const QString &userName, bool)
{
    setHeroWindowVisible(true);
    setHeroUserId(userName);
}

void CallParticipantsModel::setActiveSpeaker(const QString &userName, bool flag)
{
    if (!self || userName == activeSpeaker)
        return;
    if (userName.isEmpty()) {
        activeSpeaker.clear();
        emit activeSpeakerUserIdChanged();
        return;
    }
    if (userName != selfUserId() && !screenShareTile && userName != hero)
        setHeroUserId(userName);
    for (CallParticipantsModelItem *tile : tilesOf(userName)) {
        if (tile->speaking != flag) {
            tile->speaking = flag;
            tile->avatarView = true;
            announce(tile, {avatarViewRole});
        }
    }
    activeSpeaker = userName;
    speakerHistory.removeAll(userName);
    speakerHistory.prepend(userName);
    emit activeSpeakerUserIdChanged();
}

void CallParticipantsModel::setRemoteScreenSharer(const QString &userName)
{
    if (!userName.isEmpty()) {
        CallParticipantsModelItem *tile = firstTileOf(userName);
        if (!tile)
            return;
        screenShareTile = tile;
        if (remoteSharer != userName) {
            remoteSharer = userName;
            emit remoteScreenSharerUserIdChanged();
        }
        savedHeroVisible = heroVisible;
        setHeroWindowVisible(true);
        setHeroUserId(userName);
        if (self && shareState != RemoteScreenShare) {
            shareState = RemoteScreenShare;
            emit screenShareStateChanged();
        }
        return;
    }
    if (remoteSharer.isEmpty())
        return;
    if (self && shareState != NoScreenShare) {
        const bool wasSelfShare = shareState == SelfScreenShare;
        shareState = NoScreenShare;
        emit screenShareStateChanged();
        if (wasSelfShare)
            emit selfScreenShareEnded();
    }
    screenShareTile = nullptr;
    remoteSharer.clear();
    emit remoteScreenSharerUserIdChanged();
    setHeroWindowVisible(savedHeroVisible);
    if (!activeSpeaker.isEmpty())
        setHeroUserId(activeSpeaker);
}

void CallParticipantsModel::setScreenShareState(ScreenShareState state)
{
    if (!self || state == shareState)
        return;
    const ScreenShareState before = shareState;
    shareState = state;
    emit screenShareStateChanged();
    if (state == SelfScreenShare)
        setAvatarView(selfUserId(), true);
    if (before == SelfScreenShare && state == NoScreenShare)
        emit selfScreenShareEnded();
}

void CallParticipantsModel::setSelfPublishAccess(PublishAccess access)
{
    if (access == publishAccess)
        return;
    publishAccess = access;
    emit selfPublishAccessChanged();
}

// ---- frames and avatars ----

bool CallParticipantsModel::incrementFrame(const QString &userName)
{
    if (!self || userName.isEmpty() || (userName == selfUserId() && shareState == SelfScreenShare))
        return false;
    const qint64 now = clock();
    const auto inGrace = [now](const CallParticipantsModelItem *tile) {
        return tile->avatarView && now - tile->avatarSetTime < avatarGraceMs;
    };
    const bool onStage = userName == hero || userName == remoteSharer;
    if (onStage && heroTile) {
        if (!inGrace(heroTile)) {
            ++heroTile->frameNumber;
            heroTile->avatarView = false;
        }
        announce(heroTile, {frameNumberRole, avatarViewRole});
    }
    CallParticipantsModelItem *tile = firstTileOf(userName);
    if (!tile)
        return true;
    // A frame already on its way does not undo a switch to the avatar.
    if (inGrace(tile))
        return false;
    tile->avatarView = userName != selfUserId() && onStage ? heroVisible : false;
    ++tile->frameNumber;
    announce(tile, {frameNumberRole, avatarViewRole});
    return true;
}

void CallParticipantsModel::setAvatarView(const QString &userName, bool flag)
{
    if (userName.isEmpty() || !flag)
        return;
    clearFrame(userName, false);
    QList<CallParticipantsModelItem *> affected = tilesOf(userName);
    if (userName == hero && heroTile)
        affected << heroTile;
    const qint64 now = clock();
    for (CallParticipantsModelItem *tile : affected) {
        if (tile->avatarView)
            continue;
        tile->avatarView = true;
        tile->avatarSetTime = now;
        ++tile->frameNumber;
        announce(tile, {frameNumberRole, avatarViewRole});
    }
}

void CallParticipantsModel::clearFrame(const QString &userName, bool remove)
{
    videoStore->clearFrame(userName, remove);
}

// ---- participant properties ----

QString CallParticipantsModel::userIdFor(const QString &name, UserInfoType type) const
{
    switch (type) {
    case userId:
        return name;
    case serverIdHash:
        return userIdByServerIdHash.value(name);
    case serverIdHashShort:
        return userIdByShortHash.value(name);
    }
    return {};
}

void CallParticipantsModel::setProperty(const QString &userName, UserInfoType userType, ItemRoles role,
                                        const QVariant &data)
{
    if (!self)
        return;
    const QString id = userIdFor(userName, userType);
    if (id.isEmpty())
        return;
    QList<CallParticipantsModelItem *> matching = tilesOf(id);
    if (id == hero && heroTile)
        matching << heroTile;
    for (CallParticipantsModelItem *tile : matching) {
        if (applyProperty(tile, id, role, data))
            announce(tile, {role});
    }
}

// True when the tile's value changed. The self user's own tile also drives
// the model's self state (host, mute, poor-connection banner).
bool CallParticipantsModel::applyProperty(CallParticipantsModelItem *tile, const QString &id, ItemRoles role,
                                          const QVariant &data)
{
    const bool selfTile = tile != heroTile && id == selfUserId();
    switch (role) {
    case connectionStatusRole: {
        bool isInt = false;
        const int value = qBound(lowestConnectionStatus, data.toInt(&isInt), highestConnectionStatus);
        if (!isInt || tile->connectionStatus == value)
            return false;
        const int before = tile->connectionStatus;
        tile->connectionStatus = value;
        qCDebug(lcCallWindow) << "[VV CpM] Connection status for user " << id << value;
        if (selfTile && before >= poorConnectionBelow && value < poorConnectionBelow) {
            qCDebug(lcCallWindow) << "[VV CpM] show poor connection banner";
            emit showPoorConnectionBanner();
        } else if (selfTile && before < poorConnectionBelow && value >= poorConnectionBelow) {
            qCDebug(lcCallWindow) << "[VV CpM] hide poor connection banner";
            emit hidePoorConnectionBanner();
        }
        return true;
    }
    case isHostRole:
        if (tile->isHost == data.toBool())
            return false;
        tile->isHost = data.toBool();
        qCDebug(lcCallWindow) << "[VV CpM] Host status for user " << id << tile->isHost;
        if (selfTile && host != tile->isHost) {
            host = tile->isHost;
            emit isHostChanged();
        }
        return true;
    case audioMutedRole:
        if (tile->audioMuted == data.toBool())
            return false;
        tile->audioMuted = data.toBool();
        qCDebug(lcCallWindow) << "[VV CpM] Mute status for user " << id << tile->audioMuted;
        if (selfTile && selfMuted != tile->audioMuted) {
            selfMuted = tile->audioMuted;
            emit selfUserAudioMuteChanged();
        }
        return true;
    case onHoldRole:
        if (tile->onHold == data.toBool())
            return false;
        tile->onHold = data.toBool();
        qCDebug(lcCallWindow) << "[VV CpM] On-Hold status for user " << id << tile->onHold;
        return true;
    case congestionStatusRole: {
        const auto value = CallParticipantsModelItem::CongestionStatus(data.toInt());
        if (tile->congestionStatus == value)
            return false;
        tile->congestionStatus = value;
        qCDebug(lcCallWindow) << "[VV CpM] Congestion Status status for user " << id
                              << QMetaEnum::fromType<CallParticipantsModelItem::CongestionStatus>().valueToKey(value);
        return true;
    }
    default:
        return false;
    }
}

void CallParticipantsModel::updateAllUserExceptHost(ZemvoUser *hostUser, bool audioMuted)
{
    if (!self || !hostUser)
        return;
    if (!isSelf(hostUser) && selfMuted != audioMuted) {
        selfMuted = audioMuted;
        emit selfUserAudioMuteChanged();
    }
    for (CallParticipantsModelItem *tile : std::as_const(tiles)) {
        if (!tile->user || tile->user == hostUser || tile->audioMuted == audioMuted)
            continue;
        tile->audioMuted = audioMuted;
        announce(tile, {audioMutedRole});
        qCDebug(lcCallWindow) << "[VV CpM] Updating mute status for " << tile->user->getUserID() << audioMuted;
    }
}
