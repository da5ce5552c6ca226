/* The pools mem_malloc takes from (MEM_USE_POOLS), smallest first: acks
 * and control segments, then a full data segment or received frame (the
 * pbuf header, link, IP and TCP headers and 1,240 bytes), then rare larger
 * ones up to a pbuf's 64 KiB. */
#if MEM_USE_POOLS
LWIP_MALLOC_MEMPOOL_START
LWIP_MALLOC_MEMPOOL(1024, 256)
LWIP_MALLOC_MEMPOOL(8192, 1536)
LWIP_MALLOC_MEMPOOL(8, 65600)
LWIP_MALLOC_MEMPOOL_END
#endif
