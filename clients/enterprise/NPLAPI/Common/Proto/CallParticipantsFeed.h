#pragma once

#include <npl/NPLMedia.h>

#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <set>
#include <string>

// What the hub connection tells the call window's participants model
// (the process-wide one, CallParticipantsModel::withCurrent): members
// joining and leaving, their hold, mute and connection levels, the
// sharer, the call's activity and the pictures of each member. Members
// are named by their server ID hash, as the hub names them.
//
// Threads: any. Everything but the pictures is a queued request on the
// model's thread; pictures are copied into the model's frame store on
// the calling (media) thread. Without a current model nothing happens.
class CallParticipantsFeed
{
public:
    void addUser(const std::string &serverIdHash);
    void removeUser(const std::string &serverIdHash);
    void setCallActive(bool active);
    void removeAllTiles();
    void setOnHold(const std::string &serverIdHash, bool onHold);
    void setAudioMuted(const std::string &serverIdHash, bool muted);
    void setSelfAudioMuted(bool muted);
    void setSelfVideoOn(bool on);
    // Empty when the share ends.
    void setScreenSharer(const std::string &serverIdHash);
    // Levels 0 to 4 by server ID hash; members reported before and missing
    // now get 4.
    void setConnectionLevels(const std::map<std::string, int> &levels);
    // The call window's notice that a member (by server ID hash) invited
    // these users (by user ID) into the call.
    void showInvitationNotice(const std::string &inviterIdHash, const QStringList &inviteeUserIds);
    // An I420 picture of that user (by user ID); the self-view's or a
    // decoded one of another member.
    static void deliverPicture(const QString &userId, NPLAVPacket *picture);

private:
    std::mutex m_mutex;
    std::set<std::string> m_levelled; // guarded by m_mutex
};
