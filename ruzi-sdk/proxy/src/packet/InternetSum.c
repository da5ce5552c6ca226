#include "packet/InternetSum.h"

#include <string.h>

uint16_t zemvo_internet_sum(const void *data, int length)
{
    const unsigned char *p = (const unsigned char *)data;
    size_t n = length > 0 ? (size_t)length : 0;
    /* 32-bit halves of 64-bit loads: a 64-bit accumulator takes 2^32 of
     * them before it could overflow, far beyond any packet */
    uint64_t acc = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        memcpy(&word, p, sizeof word);
        acc += (word & 0xffffffffu) + (word >> 32);
    }
    for (; n >= 2; p += 2, n -= 2) {
        uint16_t half;
        memcpy(&half, p, sizeof half);
        acc += half;
    }
    if (n == 1) {
        uint16_t last = 0;
        memcpy(&last, p, 1); /* the padding zero is the word's second byte */
        acc += last;
    }
    while (acc >> 16)
        acc = (acc & 0xffffu) + (acc >> 16);
    return (uint16_t)acc;
}
