/* lwIP's clock for its timers: monotonic milliseconds. */
#include <lwip/sys.h>

#include <time.h>

u32_t sys_now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (u32_t)((u64_t)now.tv_sec * 1000u + (u64_t)now.tv_nsec / 1000000u);
}
