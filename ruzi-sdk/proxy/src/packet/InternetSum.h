#ifndef ZEMVO_PACKET_INTERNET_SUM_H
#define ZEMVO_PACKET_INTERNET_SUM_H
/* The Internet checksum's (RFC 1071) sum in the host's byte order: the
 * bytes taken as 16-bit words as they lie in memory (an odd last byte padded
 * with a zero), added with end-around carry and folded to 16 bits, not
 * complemented. This is the form lwIP asks of its checksum routine; by the
 * sum's byte-order independence, swapping the result's bytes on a
 * little-endian host gives the sum of big-endian words. Eight bytes a step,
 * for any alignment and length. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint16_t zemvo_internet_sum(const void *data, int length);

#ifdef __cplusplus
}
#endif

#endif /* ZEMVO_PACKET_INTERNET_SUM_H */
