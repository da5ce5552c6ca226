#pragma once

#include "HeadlessCommand.h"

#include <QJsonObject>
#include <QObject>

#include <functional>

namespace ZemvoCore {
class ZemvoControlMessage;
class ZemvoConvo;
class ZemvoGroupControlCreateSecureRoom;
class ZemvoSecureRoomMgr;
class ZemvoUser;
}

// The driver's room and conversation commands. Room changes go through the
// secure room manager's operations, which answer once the send completed
// and the manager applied or refused it:
//   room-create <title> <user[,user...]>   a room, the signed-in user its
//                                          moderator
//   group-create <user[,user...]>          a group; one with exactly these
//                                          members is reopened instead
//   room-send <conversation> <text>        a text to the room
//   room-title <conversation> <title>      a settings change
//   room-forge-title <conversation> <title> the same change written and sent
//                                          past the manager's checks, as a
//                                          modified client would
//   room-remove <conversation> <user>      a member change
//   room-add <conversation> <user>         a member change
//   room-leave <conversation>              leave (the manager's)
//   room-delete <conversation>             delete for all (the manager's)
//   room-pin <conversation> <on | off>     pin on the user's other devices
//   recall <conversation> <message id>     recall a message everywhere
//   star <conversation> <message id>       star it on the user's other devices
//   recovery-request <conversation>        ask the members for the room state
//   list-conversations                     every conversation, briefly
//   conversation <conversation>            one conversation's state
class HeadlessRooms : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessRooms(QObject *parent = nullptr);

    static bool handles(const QString &name);
    void execute(const HeadlessCommand &command);

signals:
    void signalAnswer(QJsonObject answer);

private:
    void createRoom(const QString &title, const QString &userList, bool isRoom);
    void createValidatedRoom(const QString &title, const QList<ZemvoCore::ZemvoUser *> &users, bool isRoom);
    void afterValidation(const QList<ZemvoCore::ZemvoUser *> &users, std::function<void()> then);
    static QByteArray signingKeyOf(ZemvoCore::ZemvoUser *user);
    // A new room configuration with this title and time-to-live (seconds),
    // the rest as it is.
    void editConfig(ZemvoCore::ZemvoConvo *convo, const QString &title, int ttl);
    void forgeTitle(ZemvoCore::ZemvoConvo *convo, const QString &title);
    void editMembers(ZemvoCore::ZemvoConvo *convo, const QString &userId, bool add);
    // Runs one of the manager's operations (start answers the vGroupID, or
    // nothing when it failed) and answers once its send completed and the
    // manager's completion ran: ok when nothing reported an error.
    void runOperation(const std::function<QString()> &start);
    void listConversations();
    void describe(const QString &vGroupID);
    // The room's current state with the signed-in user, as a change sends it.
    void fillState(ZemvoCore::ZemvoGroupControlCreateSecureRoom *state, ZemvoCore::ZemvoConvo *convo,
                   const QList<ZemvoCore::ZemvoUser *> &members);
    void send(int type, ZemvoCore::ZemvoConvo *convo, const QByteArray &body, bool selfOnly);
    // To exactly these users (all members and the user when empty).
    void send(int type, ZemvoCore::ZemvoConvo *convo, const QByteArray &body,
              const QList<ZemvoCore::ZemvoUser *> &recipients);
    void fail(const QString &error);
    ZemvoCore::ZemvoSecureRoomMgr *manager();
};
