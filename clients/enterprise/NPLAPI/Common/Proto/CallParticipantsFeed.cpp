/*
 * Passes on hub news about call members as signals of the current participants model. Each request
 * captures its arguments by value and goes through onModelThread, and users are looked up only
 * once it runs there. Connection levels also need the set of hashes reported last time, so that
 * members who vanish from a report can be reset. Pictures take a different path: deliverPicture
 * hands their planes straight to the model on the calling thread.
 */
#include "CallParticipantsFeed.h"

#include "CallParticipantsModel.h"
#include "CallQmlController.h"
#include "PopcornLog.h"
#include "ZemvoAudioVideoControlMessage.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QMetaObject>

#include <mutex>

namespace {

// Also the level for a member the hub has stopped reporting, so an old poor level does not stick.
constexpr int kBestLevel = 4;
// The model matches connection levels by this many leading characters of the hash: "0123456789" is
// looked up as "012345", and a shorter hash is used whole.
constexpr int kShortHashLength = 6;

// Users are looked up on the model's thread: a sign-out releases them
// there, so no user pointer crosses from the media threads.
ZemvoCore::ZemvoUser *userOf(const QString &serverIdHash)
{
    return serverIdHash.isEmpty() ? nullptr : ZemvoCore::getUserWithServerIDHash(serverIdHash);
}

// Empty for an empty or unknown hash. The hold and mute setters then emit nothing, while
// setScreenSharer passes the empty ID on.
QString userIdOf(const QString &serverIdHash)
{
    ZemvoCore::ZemvoUser *user = userOf(serverIdHash);
    return user ? user->getUserID() : QString();
}

// Empty when there is no self user; the self setters then do nothing.
QString selfUserId()
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    return self ? self->getUserID() : QString();
}

// Queued calls cross threads through Qt's event queue, whose locks
// ThreadSanitizer cannot see (Qt is not instrumented): a request is also
// handed over under a lock of ours. Recursive: on the model's own thread
// the call runs at once, inside the sender's hold.
std::recursive_mutex &handOver()
{
    // One lock for all requests, built on first use, which C++ guarantees to happen once even when
    // threads race here.
    static std::recursive_mutex lock;
    return lock;
}

// Runs `request` on the current model's thread, in call order; it goes
// with the model when the model goes first.
void onModelThread(std::function<void(CallParticipantsModel *)> request)
{
    CallParticipantsModel::withCurrent([&request](CallParticipantsModel &model) {
        // The model is also the context object of the call below. Qt discards a queued call whose
        // context is destroyed, so the raw pointer captured by the lambda is not used after the
        // model is gone.
        CallParticipantsModel *target = &model;
        std::lock_guard<std::recursive_mutex> sent(handOver());
        QMetaObject::invokeMethod(
            target,
            [target, request = std::move(request)] {
                // The lambda is not mutable, so the request can only be copied out, not moved. A
                // queued request runs after the lock is released and does not hold up other
                // senders while it emits.
                std::function<void(CallParticipantsModel *)> run;
                {
                    std::lock_guard<std::recursive_mutex> received(handOver());
                    run = request;
                }
                run(target);
            },
            Qt::AutoConnection);
    });
}

} // namespace

void CallParticipantsFeed::addUser(const std::string &serverIdHash)
{
    if (serverIdHash.empty()) {
        qCInfo(lcPopcorn) << "[VV CM] Cannot add empty user id to call";
        return;
    }
    const QString hash = QString::fromStdString(serverIdHash);
    onModelThread([hash](CallParticipantsModel *model) {
        ZemvoCore::ZemvoUser *user = userOf(hash);
        // A member the directory does not know gets no tile; the feed keeps no note of it to try
        // again later.
        if (!user) {
            qCInfo(lcPopcorn) << "[VV CM] Cannot add user id to call";
            return;
        }
        qCInfo(lcPopcorn) << "[VV CM] adding user to the call:" << user->getUserID();
        emit model->sigSetParticipantsJoined(true);
        emit model->sigAddUser(user, hash, QString());
    });
}

// Names as the self user knows them; an invitee unknown here by its ID.
void CallParticipantsFeed::showInvitationNotice(const std::string &inviterIdHash, const QStringList &inviteeUserIds)
{
    const QString inviterHash = QString::fromStdString(inviterIdHash);
    onModelThread([inviterHash, inviteeUserIds](CallParticipantsModel *model) {
        // Without a known inviter there is no name for the text, and without a controller there is
        // nowhere to show it.
        ZemvoCore::ZemvoUser *inviter = userOf(inviterHash);
        if (!inviter || !model->controller())
            return;
        QStringList names;
        for (const QString &userId : inviteeUserIds) {
            ZemvoCore::ZemvoUser *invitee = ZemvoCore::getUserWithUserID(userId);
            names.append(invitee ? invitee->getDisplayName(true) : userId);
        }
        const QString text =
            ZemvoCore::ZemvoAudioVideoControlMessage::formatMeetingInviteText(names, inviter->getDisplayName(true));
        if (!text.isEmpty())
            emit model->controller()->signalTimeredToast(QString(), text);
    });
}

void CallParticipantsFeed::removeUser(const std::string &serverIdHash)
{
    const QString hash = QString::fromStdString(serverIdHash);
    onModelThread([hash](CallParticipantsModel *model) {
        if (ZemvoCore::ZemvoUser *user = userOf(hash))
            emit model->sigRemoveUser(user);
    });
}

void CallParticipantsFeed::setCallActive(bool active)
{
    onModelThread([active](CallParticipantsModel *model) { emit model->sigSetCallActive(active); });
}

void CallParticipantsFeed::removeAllTiles()
{
    // No tile is named here: the only signal sent is the one that makes the call inactive.
    qCInfo(lcPopcorn) << "[VV CM] Removing all remote video tiles";
    setCallActive(false);
}

void CallParticipantsFeed::setOnHold(const std::string &serverIdHash, bool onHold)
{
    const QString hash = QString::fromStdString(serverIdHash);
    onModelThread([hash, onHold](CallParticipantsModel *model) {
        // sigSetProperty finds its row by a value and the role holding it, here the user ID, and
        // then sets another role of that row.
        const QString userId = userIdOf(hash);
        if (!userId.isEmpty())
            emit model->sigSetProperty(userId, CallParticipantsModel::userId, CallParticipantsModel::onHoldRole,
                                       onHold);
    });
}

void CallParticipantsFeed::setAudioMuted(const std::string &serverIdHash, bool muted)
{
    const QString hash = QString::fromStdString(serverIdHash);
    onModelThread([hash, muted](CallParticipantsModel *model) {
        const QString userId = userIdOf(hash);
        if (userId.isEmpty())
            return;
        qCInfo(lcPopcorn) << "[VV CM] audio mute changed for:" << userId << muted;
        emit model->sigSetProperty(userId, CallParticipantsModel::userId, CallParticipantsModel::audioMutedRole,
                                   muted);
    });
}

void CallParticipantsFeed::setSelfAudioMuted(bool muted)
{
    onModelThread([muted](CallParticipantsModel *model) {
        const QString self = selfUserId();
        if (!self.isEmpty())
            emit model->sigSetProperty(self, CallParticipantsModel::userId, CallParticipantsModel::audioMutedRole,
                                       muted);
    });
}

void CallParticipantsFeed::setSelfVideoOn(bool on)
{
    onModelThread([on](CallParticipantsModel *model) {
        const QString self = selfUserId();
        // The signal asks for the avatar, the opposite of video: turning video on sends false.
        if (!self.isEmpty())
            emit model->sigSetAvatarView(self, !on);
    });
}

void CallParticipantsFeed::setScreenSharer(const std::string &serverIdHash)
{
    const QString hash = QString::fromStdString(serverIdHash);
    onModelThread([hash](CallParticipantsModel *model) {
        // The ID is emitted even when empty, as that is how a share ends. A hash that resolves to
        // no user clears the sharer too.
        const QString userId = userIdOf(hash);
        qCInfo(lcPopcorn) << "[VV CM] setting screen sharer to:" << userId;
        emit model->sigSetRemoteScreenSharer(userId);
    });
}

void CallParticipantsFeed::setConnectionLevels(const std::map<std::string, int> &levels)
{
    // With a and b known from the last report and b:2, c:3 arriving, a lands in gone and gets 4, b
    // gets 2, c gets 3, and m_levelled becomes b and c.
    std::set<std::string> gone;
    {
        // Held for the set only. On the model's own thread a request runs at once inside tell, and
        // this mutex cannot be taken twice by one thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string &hash : m_levelled)
            if (!levels.count(hash))
                gone.insert(hash);
        m_levelled.clear();
        for (const auto &entry : levels)
            m_levelled.insert(entry.first);
    }
    // Told on the model's thread, as every other change of the model.
    const auto tell = [](const std::string &hash, int level) {
        const QString shortHash = QString::fromStdString(hash.substr(0, kShortHashLength));
        onModelThread([shortHash, level](CallParticipantsModel *model) {
            emit model->sigSetProperty(shortHash, CallParticipantsModel::serverIdHashShort,
                                       CallParticipantsModel::connectionStatusRole, level);
        });
    };
    for (const auto &[hash, level] : levels)
        tell(hash, level);
    for (const std::string &hash : gone)
        tell(hash, kBestLevel);
}

void CallParticipantsFeed::deliverPicture(const QString &userId, NPLAVPacket *picture)
{
    uint8_t *planes[3];
    int strides[3], width = 0, height = 0;
    // The order matters: the packet is checked for null before its planes are asked for, and a
    // packet that yields no planes is dropped.
    if (userId.isEmpty() || !picture || NPLAVPacketGetVideoPlanes(picture, planes, strides, &width, &height) != 0)
        return;
    // Everything is captured by reference, so this relies on the model taking the picture before
    // withCurrent returns; queueing it would leave the planes and strides dangling.
    CallParticipantsModel::withCurrent([&](CallParticipantsModel &model) {
        model.deliverI420Frame(userId, planes[0], planes[1], planes[2], quint32(strides[0]), quint32(strides[1]),
                               quint32(strides[2]), width, height, VideoModel::I420Frame);
    });
}
