/* lwIP's compile-time options for the local proxy's stack.
 *
 * The stack runs without lwIP's own thread: every call comes from the proxy
 * thread under NetStack's process-wide lock, so NO_SYS with no protection
 * of its own. Memory comes from fixed pools (no malloc per segment); the
 * window and send buffer are as large as window scaling lets a connection
 * use on a link without loss; segments fit the tunnel's 1,280-byte MTU. */
#ifndef ZEMVO_LWIPOPTS_H
#define ZEMVO_LWIPOPTS_H

#define NO_SYS 1
#define SYS_LIGHTWEIGHT_PROT 0
#define LWIP_NETCONN 0
#define LWIP_SOCKET 0

/* memory: lwIP's own pools, sized in lwippools.h for mem_malloc */
#define MEM_LIBC_MALLOC 0
#define MEMP_MEM_MALLOC 0
#define MEM_USE_POOLS 1
#define MEM_USE_POOLS_TRY_BIGGER_POOL 1
#define MEMP_USE_CUSTOM_POOLS 1
#define MEM_ALIGNMENT 8

/* TCP: 1,240-byte segments (1,280 less the IPv4 and TCP headers; IPv6
 * clamps to 1,220 from the interface's MTU), a 1 MiB window and send
 * buffer with window scaling */
#define TCP_MSS 1240
#define LWIP_WND_SCALE 1
#define TCP_RCV_SCALE 5
#define TCP_WND (1024 * 1024)
#define TCP_SND_BUF (1024 * 1024)
#define TCP_SND_QUEUELEN ((4 * TCP_SND_BUF + TCP_MSS - 1) / TCP_MSS)
/* lwIP keeps the low-water mark in 16 bits */
#define TCP_SNDLOWAT 32768
#define TCP_SNDQUEUELOWAT (TCP_SND_QUEUELEN / 2)
#define TCP_QUEUE_OOSEQ 1
#define TCP_OVERSIZE TCP_MSS
#define LWIP_TCP_KEEPALIVE 1
/* one local port towards several servers (the client's source port) */
#define SO_REUSE 1

/* pools: connections, segments, and frames received from the link */
#define MEMP_NUM_TCP_PCB 1024
#define MEMP_NUM_TCP_PCB_LISTEN 8
#define MEMP_NUM_TCP_SEG 16384
#define MEMP_NUM_PBUF 256
#define MEMP_NUM_FRAG_PBUF 64
#define MEMP_NUM_ND6_QUEUE 64
#define MEMP_NUM_ARP_QUEUE 64
#define MEMP_NUM_SYS_TIMEOUT (LWIP_NUM_SYS_TIMEOUT_INTERNAL + 4)
#define PBUF_POOL_SIZE 1024
/* one frame of the tunnel's MTU with its Ethernet header in one pbuf */
#define PBUF_POOL_BUFSIZE LWIP_MEM_ALIGN_SIZE(1280 + 14 + 2)

/* frames reach the link in one piece */
#define LWIP_NETIF_TX_SINGLE_PBUF 1
#define LWIP_CHECKSUM_ON_COPY 1
/* checksums stay in software both ways, with our routine that sums 8 bytes
 * a step (lwIP's default sums 2): every segment is summed once on send and
 * once on receive on the stack thread */
#include "packet/InternetSum.h"
#define LWIP_CHKSUM zemvo_internet_sum

/* modules the proxy uses: Ethernet with ARP, IPv4 and IPv6 with neighbour
 * discovery, TCP; UDP stays outside the stack but lwIP's core needs it */
#define LWIP_ARP 1
#define LWIP_ETHERNET 1
#define ARP_QUEUEING 1
#define ARP_QUEUE_LEN 10
#define LWIP_IPV4 1
#define LWIP_ICMP 1
#define LWIP_IGMP 0
#define LWIP_RAW 0
#define LWIP_UDP 1
#define LWIP_TCP 1
#define LWIP_DHCP 0
#define LWIP_AUTOIP 0
#define LWIP_DNS 0
#define LWIP_IPV6 1
#define LWIP_ICMP6 1
#define LWIP_IPV6_MLD 1
#define MEMP_NUM_MLD6_GROUP 16
#define LWIP_IPV6_NUM_ADDRESSES 6
#define LWIP_IPV6_DUP_DETECT_ATTEMPTS 1
#define LWIP_IPV6_SEND_ROUTER_SOLICIT 1
#define LWIP_IPV6_AUTOCONFIG 1
#define LWIP_IPV6_DHCP6 0
#define IP_FORWARD 0
#define LWIP_IPV6_FORWARD 0
#define LWIP_RANDOMIZE_INITIAL_LOCAL_PORTS 1

#define LWIP_STATS 0
#define LWIP_STATS_DISPLAY 0
/* lwIP's own assertions stay on, as in Debian's build */

#endif /* ZEMVO_LWIPOPTS_H */
