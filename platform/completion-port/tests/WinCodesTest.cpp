#include "WinCodes.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

using namespace cport::win;

TEST(WinCodes, errnoValuesMapToTheCodesTheRuntimeCompares)
{
    const struct {
        int linux;
        uint32_t windows;
    } rows[] = {
        {EAGAIN, WSAEWOULDBLOCK},   {EMSGSIZE, WSAEMSGSIZE},     {ECONNRESET, WSAECONNRESET},
        {ECANCELED, ERROR_OPERATION_ABORTED}, {ECONNREFUSED, WSAECONNREFUSED}, {EADDRINUSE, WSAEADDRINUSE},
        {EAFNOSUPPORT, WSAEAFNOSUPPORT}, {ENOTCONN, WSAENOTCONN}, {0, ERROR_SUCCESS},
    };
    for (const auto &row : rows)
        EXPECT_EQ(errorFromErrno(row.linux), row.windows) << "errno " << row.linux;
}

TEST(WinCodes, unmappedErrnoKeepsItsValueUnderTheApplicationBit)
{
    EXPECT_EQ(errorFromErrno(ENOTTY), kUnmappedErrnoBit | ENOTTY);
}

TEST(WinCodes, resolverErrorsMapToWindowsResolverCodes)
{
    EXPECT_EQ(errorFromGai(EAI_NONAME, 0), WSAHOST_NOT_FOUND);
    EXPECT_EQ(errorFromGai(EAI_AGAIN, 0), WSATRY_AGAIN);
    EXPECT_EQ(errorFromGai(EAI_SYSTEM, ECONNREFUSED), WSAECONNREFUSED);
}

TEST(WinCodes, familiesAndFlags)
{
    EXPECT_EQ(familyToLinux(AF_INET6_W), AF_INET6);
    EXPECT_EQ(familyFromLinux(AF_INET6), AF_INET6_W);
    EXPECT_EQ(familyToLinux(17), -1);
    EXPECT_EQ(recvFlagsToLinux(MSG_PUSH_IMMEDIATE_W), 0);
    EXPECT_EQ(recvFlagsToLinux(MSG_PUSH_IMMEDIATE_W | MSG_PEEK_W), MSG_PEEK);
}
