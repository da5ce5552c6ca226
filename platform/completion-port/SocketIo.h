#pragma once
// Overlapped socket calls (WSARecv, WSASend, WSARecvFrom, AcceptEx, ConnectEx,
// CancelIoEx, WSAGetOverlappedResult) and the completion-port association of a
// socket. Each call returns 0 when it finished at once (no packet follows while
// skip-on-success is set), ERROR_IO_PENDING when a packet will follow, or the
// error code. Owner thread of the associated port only.
#include "Overlapped.h"

#include <cstdint>

namespace cport {

class CompletionPort;

struct SocketHandle {
    int fd = -1;
    int type = 0;  // SOCK_STREAM or SOCK_DGRAM
    CompletionPort *port = nullptr;
    uint64_t key = 0;
    bool skipOnSuccess = false;
};

// WSASocketA(..., WSA_FLAG_OVERLAPPED). Family 0 with a stream type gives the
// placeholder that AcceptEx fills: Linux creates the descriptor at accept time.
uint32_t createSocket(int winFamily, int winType, int protocol, SocketHandle &out);
void closeSocket(SocketHandle &socket);

// CreateIoCompletionPort(handle, port, key, 0): a second association fails.
uint32_t associate(SocketHandle &socket, CompletionPort &port, uint64_t key);
// NtSetInformationFile(FileReplaceCompletionInformation): move to another port.
uint32_t replaceAssociation(SocketHandle &socket, CompletionPort &port, uint64_t key);
// SetFileCompletionNotificationModes.
uint32_t setCompletionNotificationModes(SocketHandle &socket, uint32_t flags);

uint32_t receive(SocketHandle &socket, void *buffer, uint32_t length, uint32_t winFlags, Overlapped &ov);
uint32_t send(SocketHandle &socket, const void *buffer, uint32_t length, Overlapped &ov);
// The source address is written to ov.request.address.
uint32_t receiveFrom(SocketHandle &socket, void *buffer, uint32_t length, Overlapped &ov);
// The accepted descriptor is left in ov.request.acceptedFd and the peer address
// in ov.request.address; the caller takes the descriptor (sets it to -1).
uint32_t acceptEx(SocketHandle &listener, Overlapped &ov);
uint32_t connectEx(SocketHandle &socket, const sockaddr *address, socklen_t length, Overlapped &ov);

// CancelIoEx. Returns once the kernel has let go of the request's memory; the
// completion of the request is still delivered by the port.
uint32_t cancelIoEx(SocketHandle &socket, Overlapped &ov);
// WSAGetOverlappedResult(no wait) after the packet was taken: 0 when the block
// reports success, else the failure's error code.
uint32_t overlappedResult(const SocketHandle &socket, const Overlapped &ov);

}  // namespace cport
