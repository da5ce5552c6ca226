#include "CallParticipantsFeed.h"

#include "CallParticipantsModel.h"
#include "PopcornLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

namespace {

constexpr int kBestLevel = 4;
constexpr int kShortHashLength = 6;

ZemvoCore::ZemvoUser *userOf(const std::string &serverIdHash)
{
    return serverIdHash.empty() ? nullptr
                                : ZemvoCore::getUserWithServerIDHash(QString::fromStdString(serverIdHash));
}

QString userIdOf(const std::string &serverIdHash)
{
    ZemvoCore::ZemvoUser *user = userOf(serverIdHash);
    return user ? user->getUserID() : QString();
}

QString selfUserId()
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    return self ? self->getUserID() : QString();
}

} // namespace

void CallParticipantsFeed::addUser(const std::string &serverIdHash)
{
    CallParticipantsModel *model = CallParticipantsModel::current();
    if (!model)
        return;
    if (serverIdHash.empty()) {
        qCInfo(lcPopcorn) << "[VV CM] Cannot add empty user id to call";
        return;
    }
    ZemvoCore::ZemvoUser *user = userOf(serverIdHash);
    if (!user) {
        qCInfo(lcPopcorn) << "[VV CM] Cannot add user id to call";
        return;
    }
    qCInfo(lcPopcorn) << "[VV CM] adding user to the call:" << user->getUserID();
    emit model->sigSetParticipantsJoined(true);
    emit model->sigAddUser(user, QString::fromStdString(serverIdHash), QString());
}

void CallParticipantsFeed::removeUser(const std::string &serverIdHash)
{
    CallParticipantsModel *model = CallParticipantsModel::current();
    if (ZemvoCore::ZemvoUser *user = model ? userOf(serverIdHash) : nullptr)
        emit model->sigRemoveUser(user);
}

void CallParticipantsFeed::setCallActive(bool active)
{
    if (CallParticipantsModel *model = CallParticipantsModel::current())
        emit model->sigSetCallActive(active);
}

void CallParticipantsFeed::removeAllTiles()
{
    qCInfo(lcPopcorn) << "[VV CM] Removing all remote video tiles";
    setCallActive(false);
}

void CallParticipantsFeed::setOnHold(const std::string &serverIdHash, bool onHold)
{
    CallParticipantsModel *model = CallParticipantsModel::current();
    const QString userId = model ? userIdOf(serverIdHash) : QString();
    if (!userId.isEmpty())
        emit model->sigSetProperty(userId, CallParticipantsModel::userId, CallParticipantsModel::onHoldRole, onHold);
}

void CallParticipantsFeed::setAudioMuted(const std::string &serverIdHash, bool muted)
{
    CallParticipantsModel *model = CallParticipantsModel::current();
    const QString userId = model ? userIdOf(serverIdHash) : QString();
    if (userId.isEmpty())
        return;
    qCInfo(lcPopcorn) << "[VV CM] audio mute changed for:" << userId << muted;
    emit model->sigSetProperty(userId, CallParticipantsModel::userId, CallParticipantsModel::audioMutedRole, muted);
}

void CallParticipantsFeed::setSelfAudioMuted(bool muted)
{
    CallParticipantsModel *model = CallParticipantsModel::current();
    const QString self = model ? selfUserId() : QString();
    if (!self.isEmpty())
        emit model->sigSetProperty(self, CallParticipantsModel::userId, CallParticipantsModel::audioMutedRole, muted);
}

void CallParticipantsFeed::setSelfVideoOn(bool on)
{
    CallParticipantsModel *model = CallParticipantsModel::current();
    const QString self = model ? selfUserId() : QString();
    if (!self.isEmpty())
        emit model->sigSetAvatarView(self, !on);
}

void CallParticipantsFeed::setScreenSharer(const std::string &serverIdHash)
{
    CallParticipantsModel *model = CallParticipantsModel::current();
    if (!model)
        return;
    const QString userId = userIdOf(serverIdHash);
    qCInfo(lcPopcorn) << "[VV CM] setting screen sharer to:" << userId;
    emit model->sigSetRemoteScreenSharer(userId);
}

void CallParticipantsFeed::setConnectionLevels(const std::map<std::string, int> &levels)
{
    CallParticipantsModel *model = CallParticipantsModel::current();
    std::set<std::string> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string &hash : m_levelled)
            if (!levels.count(hash))
                gone.insert(hash);
        m_levelled.clear();
        for (const auto &entry : levels)
            m_levelled.insert(entry.first);
    }
    if (!model)
        return;
    const auto tell = [model](const std::string &hash, int level) {
        const QString shortHash = QString::fromStdString(hash.substr(0, kShortHashLength));
        emit model->sigSetProperty(shortHash, CallParticipantsModel::serverIdHashShort,
                                   CallParticipantsModel::connectionStatusRole, level);
    };
    for (const auto &[hash, level] : levels)
        tell(hash, level);
    for (const std::string &hash : gone)
        tell(hash, kBestLevel);
}

void CallParticipantsFeed::deliverPicture(const QString &userId, NPLAVPacket *picture)
{
    CallParticipantsModel *model = CallParticipantsModel::current();
    uint8_t *planes[3];
    int strides[3], width = 0, height = 0;
    if (!model || userId.isEmpty() || !picture ||
        NPLAVPacketGetVideoPlanes(picture, planes, strides, &width, &height) != 0)
        return;
    model->deliverI420Frame(userId, planes[0], planes[1], planes[2], quint32(strides[0]), quint32(strides[1]),
                            quint32(strides[2]), width, height, VideoModel::I420Frame);
}
