/* lwIP's view of the compiler and C library: glibc on Linux. */
#ifndef ZEMVO_LWIP_ARCH_CC_H
#define ZEMVO_LWIP_ARCH_CC_H

#include <stdlib.h>
#include <sys/time.h>
#include <sys/types.h>

#define LWIP_TIMEVAL_PRIVATE 0
#define LWIP_ERRNO_INCLUDE <errno.h>
#define LWIP_ERRNO_STDINCLUDE 1
/* byte order functions come from the C library */
#define LWIP_DONT_PROVIDE_BYTEORDER_FUNCTIONS
/* initial sequence numbers, local ports and neighbour discovery delays */
#define LWIP_RAND() ((u32_t)arc4random())
#define IPV6_FRAG_COPYHEADER 1

#endif /* ZEMVO_LWIP_ARCH_CC_H */
