#pragma once
// The overlapped block handed to an asynchronous socket call and returned in
// its completion entry. The first five fields are the Windows ones; `request`
// is what the Linux kernel reads and writes while the call is in flight, kept
// inside the block so it stays valid exactly as long as the block does.
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace cport {

enum class RequestKind : uint8_t {
    None,
    Receive,        // recv into the caller's buffer
    ReceiveReady,   // zero-length receive: waits for readability only
    Send,
    SendReady,      // zero-length send: waits for writability only
    ReceiveFrom,    // recvmsg with a source address
    Accept,         // the accepted descriptor lands in `acceptedFd`
    Connect,
    Posted,         // an immediate success queued because skip-on-success is off
};

class CompletionPort;

struct IoRequest {
    CompletionPort *port = nullptr;  // port the request was issued on
    RequestKind kind = RequestKind::None;
    bool datagram = false;
    int fd = -1;             // descriptor the request was issued on
    uint64_t key = 0;        // completion key of the socket at submission
    uint32_t length = 0;     // caller's buffer length
    int acceptedFd = -1;     // accept: the new descriptor until someone takes it
    msghdr message{};
    iovec vector{};
    sockaddr_storage address{};  // receive-from source, accept peer, connect target
    socklen_t addressLength = 0;
};

struct Overlapped {
    uint64_t internal = 0;      // 0 on success, else the Linux errno of the failure
    uint64_t internalHigh = 0;  // bytes transferred
    uint32_t offset = 0;
    uint32_t offsetHigh = 0;
    void *hEvent = nullptr;
    IoRequest request;
};

// One dequeued completion (OVERLAPPED_ENTRY): 32 bytes like the original.
struct OverlappedEntry {
    uint64_t completionKey = 0;
    Overlapped *overlapped = nullptr;
    uint64_t internal = 0;
    uint32_t bytesTransferred = 0;
    uint32_t reserved = 0;
};

// Takes the descriptor an accept delivered but nobody claimed and closes it, so a
// cancelled accept that raced with a connection leaks nothing.
void discardUnclaimedResult(Overlapped &overlapped);

}  // namespace cport
