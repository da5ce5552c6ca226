#pragma once

// The names the window and the native side share: every by-name connection
// from a signal of main.qml to a native slot, the signals no native object
// receives, and the functions of main.qml the native side calls. The wiring
// of zemvoQuickMain and its contract test both read these tables, so a name
// is spelt once.

#include <QList>
#include <QStringList>

namespace MainWindowContract {

// Who receives a window signal.
enum class Receiver {
    FrontController,
    MainController,
    ConvoModelMgr,
    SecureRoomMgr,
    OneToOneMgr,
    UserStatusRefreshMgr,
    OidcWorkFlow,
    EnterpriseWorkFlow,
    Location,
};

// Where the connection is made: in the room group (its bot-button row after
// the group's log line), the one-to-one and service groups, by a sign-in
// flow, or in the loading step itself.
enum class Group { Room, RoomButtons, OneToOne, Service, Flow, Main };

// Whether the receiving slot exists yet; pending rows wait for the part of
// the client that brings their slot, and are not connected.
enum class State { Built, Pending };

struct Connection
{
    const char *signal;
    Receiver receiver;
    const char *slot;
    Group group;
    State state;
    // The connection reaches the receiver's signal, not a slot.
    bool toSignal = false;
};

struct Function
{
    const char *name;
    int arity;
};

// A core service's signal that reaches the application controller by name.
enum class Service { PushChannel, Messages, Tasks };

struct ServiceConnection
{
    Service sender;
    const char *signal;
    const char *slot;
};

// In the order the connections are made.
const QList<Connection> &connections();
const QList<ServiceConnection> &serviceConnections();
// Declared by the window but received by no native object.
const QStringList &unconnectedSignals();
const QList<Function> &functions();
// Context properties of the window's contract that no object serves yet.
const QStringList &pendingContextProperties();

const char *receiverName(Receiver receiver);

} // namespace MainWindowContract
