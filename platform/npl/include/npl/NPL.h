/* The calling library's plain interface, network side: re-entrant locks,
 * conditions and named threads; ports that open connections to a hub by a
 * primary or secondary address, directly or through the TLS or SOCKS
 * fallback; connections that carry packets (a 16-bit id and bytes) on
 * 16-bit channels; and network queues that deliver their events.
 *
 * Results: 0 is success unless a function says otherwise. Handles are
 * opaque; a function given a null handle does nothing and fails. */
#ifndef NPL_H
#define NPL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NPLLock NPLLock;
typedef struct NPLCondition NPLCondition;
typedef struct NPLThread NPLThread;
typedef struct NPLPort NPLPort;
typedef struct NPLNetQueue NPLNetQueue;
typedef struct NPLConnection NPLConnection;
typedef struct NPLPacket NPLPacket;

/* ---- locks, conditions, threads ---- */

/* A lock its holder may enter again; each enter needs its leave. */
NPLLock *NPLLockCreate(void);
void NPLLockEnter(NPLLock *lock);
void NPLLockLeave(NPLLock *lock);
void NPLLockDestroy(NPLLock *lock);

/* Waits with the lock entered exactly once; timeoutMs -1 waits without
 * limit. Returns 0 when woken, 1 on time-out. */
NPLCondition *NPLConditionCreate(void);
int NPLConditionWait(NPLCondition *condition, NPLLock *lock, int timeoutMs);
void NPLConditionWakeOne(NPLCondition *condition);
void NPLConditionDestroy(NPLCondition *condition);

typedef void (*NPLThreadEntry)(void *argument);
/* flags must be 0; the name is cut to the system's 15 characters. */
NPLThread *NPLThreadCreate(NPLThreadEntry entry, void *argument, int flags, const char *name);
/* Both free the handle. */
int NPLThreadJoin(NPLThread *thread);
int NPLThreadDetach(NPLThread *thread);

/* ---- errors ---- */

enum {
    NPL_ERROR_NONE = 0,
    NPL_ERROR_ARGUMENT = 1,
    NPL_ERROR_RESOURCE = 2,
    NPL_ERROR_ADDRESS = 3,
    NPL_ERROR_REFUSED = 4,
    NPL_ERROR_TIMEOUT = 5,
    NPL_ERROR_TLS = 6,
    NPL_ERROR_PROXY = 7,
    NPL_ERROR_HANDSHAKE = 8,
    NPL_ERROR_CLOSED = 9,
};
/* The last error of the calling thread. */
int NPLGetLastError(void);

/* ---- packets ---- */

/* A copy of the bytes with the packet id. A packet given to
 * NPLConnectionSend belongs to the library; any other is freed with
 * NPLPacketRelease. */
NPLPacket *NPLPacketFromData(const void *data, uint32_t size, uint16_t id);
uint16_t NPLPacketGetId(const NPLPacket *packet);
uint32_t NPLPacketGetSize(const NPLPacket *packet);
const uint8_t *NPLPacketGetBuffer(const NPLPacket *packet);
void NPLPacketRelease(NPLPacket *packet);

/* ---- network queues ---- */

enum {
    NPL_EVENT_CONNECTED = 0,
    NPL_EVENT_CLOSED = 1,
    NPL_EVENT_PACKET = 3,
    NPL_EVENT_USER = 1000, /* first type free for the program's own events */
};

/* Why a connection closed (the reason of an NPL_EVENT_CLOSED). A hub may
 * close with a reason of its own, which is passed on. */
enum {
    NPL_CLOSE_LOCAL = 0,           /* this side disconnected */
    NPL_CLOSE_PEER = 101,          /* the hub closed the stream */
    NPL_CLOSE_FAILED = 102,        /* read or write failed, or a bad frame */
    NPL_CLOSE_NETWORK_CHANGE = 104 /* the network path changed */
};

typedef struct NPLNetEvent {
    int type;
    NPLConnection *connection; /* valid until the event is released */
    NPLPacket *packet;         /* NPL_EVENT_PACKET; freed with the event */
    uint16_t channel;          /* NPL_EVENT_PACKET */
    int reason;                /* NPL_EVENT_CLOSED */
    void *user;                /* the queue's context, or the posted pointer */
} NPLNetEvent;

NPLNetQueue *NPLNetQueueCreate(void);
/* The next event, or null after timeoutMs (-1: no limit) or once closed. */
NPLNetEvent *NPLNetQueueGetEvent(NPLNetQueue *queue, int timeoutMs);
/* Posts an event of the program's own type with a pointer it owns. */
int NPLNetQueuePostEvent(NPLNetQueue *queue, int type, void *user);
void NPLNetQueueReleaseEvent(NPLNetEvent *event);
/* Drops undelivered events; connections still posting to it are ignored. */
void NPLNetQueueClose(NPLNetQueue *queue);

/* ---- ports ---- */

/* flags must be 0. */
NPLPort *NPLPortCreate(int flags);
int NPLPortSetQueue(NPLPort *port, NPLNetQueue *queue, void *context);
/* Properties (integers are 4 bytes, texts their characters):
 *   "fallbackProtocol"  "tls" or "socks": how to reach the hub when the
 *                       direct stream fails
 *   "fallbackProxyPort" the local SOCKS5 proxy port of "socks"
 *   "useFallbackOnly"   1: skip the direct stream
 *   "tlsCertificates"   PEM certificates trusted besides the system's
 *   "connectTimeoutMs"  per attempt, default 5000 */
int NPLPortSetProperty(NPLPort *port, const char *name, const void *value, int length);
/* Blocks until the hub answers on one address ("host:port",
 * "[v6]:port"). Returns 0 with the primary, 1 with the secondary, 2 when
 * neither could be reached (NPLGetLastError says why). */
int NPLPortConnectDual(NPLPort *port, const char *primary, const char *secondary, NPLConnection **connection);
/* Disconnects what the port opened and waits for their threads. */
void NPLPortClose(NPLPort *port);

/* ---- connections ---- */

enum { NPL_STATE_UP = 2, NPL_STATE_DOWN = 3 };

/* The first queue set starts delivery: NPL_EVENT_CONNECTED, then packets,
 * then one NPL_EVENT_CLOSED. */
int NPLConnectionSetQueue(NPLConnection *connection, NPLNetQueue *queue, void *context);
/* Packets of one channel go to this queue instead. */
int NPLConnectionSetChannelQueue(NPLConnection *connection, uint16_t channel, NPLNetQueue *queue, void *context);
int NPLConnectionSetUserData(NPLConnection *connection, int slot, void *data); /* slots 0 to 3 */
void *NPLConnectionGetUserData(NPLConnection *connection, int slot);
/* Takes the packet whatever the result. */
int NPLConnectionSend(NPLConnection *connection, uint16_t channel, NPLPacket *packet);
int NPLConnectionIsCongested(NPLConnection *connection);
int NPLConnectionGetState(NPLConnection *connection);
void NPLConnectionDisconnect(NPLConnection *connection);
/* Gives up the caller's handle; a connection still up is disconnected. */
void NPLConnectionRelease(NPLConnection *connection);

#ifdef __cplusplus
}
#endif

#endif
