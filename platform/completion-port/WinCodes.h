#pragma once
// The Windows error codes, flags and constants that the tunnel runtime compares,
// and the one table that maps them to their Linux meanings. Everything the
// completion-port layer reports uses the Windows numbering, so code above it can
// compare against the values it was written for.
#include <cstdint>

namespace cport::win {

// Errors (GetLastError / WSAGetLastError numbering).
inline constexpr uint32_t ERROR_SUCCESS = 0;
inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t WAIT_IO_COMPLETION = 192;
inline constexpr uint32_t WAIT_TIMEOUT = 258;
inline constexpr uint32_t ERROR_OPERATION_ABORTED = 995;
inline constexpr uint32_t ERROR_IO_PENDING = 997;  // also WSA_IO_PENDING
inline constexpr uint32_t ERROR_NOT_FOUND = 1168;
inline constexpr uint32_t WSAEINTR = 10004;
inline constexpr uint32_t WSAEBADF = 10009;
inline constexpr uint32_t WSAEACCES = 10013;
inline constexpr uint32_t WSAEFAULT = 10014;
inline constexpr uint32_t WSAEINVAL = 10022;
inline constexpr uint32_t WSAEMFILE = 10024;
inline constexpr uint32_t WSAEWOULDBLOCK = 10035;
inline constexpr uint32_t WSAEINPROGRESS = 10036;
inline constexpr uint32_t WSAEALREADY = 10037;
inline constexpr uint32_t WSAENOTSOCK = 10038;
inline constexpr uint32_t WSAEDESTADDRREQ = 10039;
inline constexpr uint32_t WSAEMSGSIZE = 10040;
inline constexpr uint32_t WSAEPROTOTYPE = 10041;
inline constexpr uint32_t WSAENOPROTOOPT = 10042;
inline constexpr uint32_t WSAEPROTONOSUPPORT = 10043;
inline constexpr uint32_t WSAEOPNOTSUPP = 10045;
inline constexpr uint32_t WSAEAFNOSUPPORT = 10047;
inline constexpr uint32_t WSAEADDRINUSE = 10048;
inline constexpr uint32_t WSAEADDRNOTAVAIL = 10049;
inline constexpr uint32_t WSAENETDOWN = 10050;
inline constexpr uint32_t WSAENETUNREACH = 10051;
inline constexpr uint32_t WSAENETRESET = 10052;
inline constexpr uint32_t WSAECONNABORTED = 10053;
inline constexpr uint32_t WSAECONNRESET = 10054;
inline constexpr uint32_t WSAENOBUFS = 10055;
inline constexpr uint32_t WSAEISCONN = 10056;
inline constexpr uint32_t WSAENOTCONN = 10057;
inline constexpr uint32_t WSAESHUTDOWN = 10058;
inline constexpr uint32_t WSAETIMEDOUT = 10060;
inline constexpr uint32_t WSAECONNREFUSED = 10061;
inline constexpr uint32_t WSAEHOSTUNREACH = 10065;
inline constexpr uint32_t WSATYPE_NOT_FOUND = 10109;
inline constexpr uint32_t WSA_E_CANCELLED = 10111;
inline constexpr uint32_t WSAHOST_NOT_FOUND = 11001;
inline constexpr uint32_t WSATRY_AGAIN = 11002;
inline constexpr uint32_t WSANO_RECOVERY = 11003;
inline constexpr uint32_t WSANO_DATA = 11004;

// A Linux error with no Windows counterpart keeps its errno under the
// application-defined bit (bit 29), so it is never confused with a real code.
inline constexpr uint32_t kUnmappedErrnoBit = 0x20000000;

// Address families, socket types and protocols as the callers pass them.
inline constexpr int AF_UNSPEC_W = 0;
inline constexpr int AF_INET_W = 2;
inline constexpr int AF_INET6_W = 23;
inline constexpr int SOCK_STREAM_W = 1;
inline constexpr int SOCK_DGRAM_W = 2;
inline constexpr int IPPROTO_TCP_W = 6;
inline constexpr int IPPROTO_UDP_W = 17;

// Receive flags.
inline constexpr uint32_t MSG_PEEK_W = 0x2;
inline constexpr uint32_t MSG_PUSH_IMMEDIATE_W = 0x20;

// SetFileCompletionNotificationModes.
inline constexpr uint32_t FILE_SKIP_COMPLETION_PORT_ON_SUCCESS = 0x1;

// Linux errno -> Windows error code, through the table in WinCodes.cpp.
uint32_t errorFromErrno(int err);
// getaddrinfo's EAI_* result -> Windows resolver error code.
uint32_t errorFromGai(int gaiError, int savedErrno);
// Windows family number -> Linux AF_* (-1 when unknown), and back (-1 when unknown).
int familyToLinux(int winFamily);
int familyFromLinux(int linuxFamily);
// Windows receive flags -> Linux MSG_* flags.
int recvFlagsToLinux(uint32_t winFlags);

}  // namespace cport::win
