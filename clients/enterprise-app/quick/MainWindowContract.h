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

// The later part of the client a pending name waits for. Nothing: the name
// needs no other part, so its absence is a fault of this one.
enum class Waits {
    Nothing,
    Calls,                  // calls and the call window
    Files,                  // files and attachments
    MessageEntry,           // the message editor, spell check, clipboard, emoji search
    VoiceMemosAndLocations, // voice memos and shared locations
    SearchAndSavedItems,    // search, saved items and link previews
    People,                 // people, the user directory and member models
    SignOnAndProvisioning,  // single sign-on and provisioning
    DeviceLinking,          // device linking and the backup job
};

struct Connection
{
    const char *signal;
    Receiver receiver;
    const char *slot;
    Group group;
    State state;
    Waits waitsFor = Waits::Nothing;
    // The connection reaches the receiver's signal, not a slot.
    bool toSignal = false;
};

// A root-context name the window reads, and what it waits for while no
// object serves it.
struct ContextProperty
{
    const char *name;
    Waits waitsFor = Waits::Nothing;
};

// An image provider the engine serves by id ("" for the QR codes, which
// their library registers under its own id).
struct ImageProvider
{
    const char *id;
    Waits waitsFor = Waits::Nothing;
};

// A native class the window uses as a QML type; the reason is the error an
// uncreatable type gives when QML tries to make one (empty: creatable).
struct QmlType
{
    const char *module;
    const char *name;
    const char *uncreatableReason;
    Waits waitsFor = Waits::Nothing;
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
// Every root-context name set before the window loads, in the order set.
const QList<ContextProperty> &contextProperties();
// The image providers, in the order added.
const QList<ImageProvider> &imageProviders();
// The registered QML types (all version 1.0), in the order registered.
const QList<QmlType> &qmlTypes();

const char *receiverName(Receiver receiver);
// What a pending name waits for, and the work item that builds it (0 for
// Nothing).
const char *waitsName(Waits waits);
int laterIssue(Waits waits);

} // namespace MainWindowContract
