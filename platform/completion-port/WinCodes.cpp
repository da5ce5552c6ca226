#include "WinCodes.h"

#include <cerrno>
#include <netdb.h>
#include <sys/socket.h>

namespace cport::win {
namespace {

struct ErrnoRow {
    int linux;
    uint32_t windows;
};

// The one mapping table. Where Linux has several errno values for one Windows
// meaning, each gets its own row.
constexpr ErrnoRow kErrnoTable[] = {
    {0, ERROR_SUCCESS},
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},  // EWOULDBLOCK is the same value on Linux
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},  // also a datagram truncated to the buffer
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},  // a send on a connection the peer reset
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {ECANCELED, ERROR_OPERATION_ABORTED},  // a cancelled overlapped operation
    {ENOENT, ERROR_NOT_FOUND},             // nothing to cancel
};

struct GaiRow {
    int gai;
    uint32_t windows;
};

constexpr GaiRow kGaiTable[] = {
    {0, ERROR_SUCCESS},
    {EAI_NONAME, WSAHOST_NOT_FOUND},
    {EAI_NODATA, WSANO_DATA},
    {EAI_ADDRFAMILY, WSANO_DATA},
    {EAI_AGAIN, WSATRY_AGAIN},
    {EAI_FAIL, WSANO_RECOVERY},
    {EAI_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
    {EAI_FAMILY, WSAEAFNOSUPPORT},
    {EAI_SOCKTYPE, WSAEPROTOTYPE},
    {EAI_SERVICE, WSATYPE_NOT_FOUND},
    {EAI_BADFLAGS, WSAEINVAL},
    {EAI_CANCELED, WSA_E_CANCELLED},
};

}  // namespace

uint32_t errorFromErrno(int err)
{
    for (const ErrnoRow& row : kErrnoTable) {
        if (row.linux == err)
            return row.windows;
    }
    return kUnmappedErrnoBit | static_cast<uint32_t>(err);
}

uint32_t errorFromGai(int gaiError, int savedErrno)
{
    if (gaiError == EAI_SYSTEM)
        return errorFromErrno(savedErrno);
    for (const GaiRow& row : kGaiTable) {
        if (row.gai == gaiError)
            return row.windows;
    }
    return WSANO_RECOVERY;
}

int familyToLinux(int winFamily)
{
    switch (winFamily) {
    case AF_UNSPEC_W: return AF_UNSPEC;
    case AF_INET_W: return AF_INET;
    case AF_INET6_W: return AF_INET6;
    default: return -1;
    }
}

int familyFromLinux(int linuxFamily)
{
    switch (linuxFamily) {
    case AF_UNSPEC: return AF_UNSPEC_W;
    case AF_INET: return AF_INET_W;
    case AF_INET6: return AF_INET6_W;
    default: return -1;
    }
}

int recvFlagsToLinux(uint32_t winFlags)
{
    int flags = 0;
    if (winFlags & MSG_PEEK_W)
        flags |= MSG_PEEK;
    // MSG_PUSH_IMMEDIATE has no Linux flag: a stream receive already completes
    // with whatever is queued instead of waiting to fill the buffer.
    return flags;
}

}  // namespace cport::win
