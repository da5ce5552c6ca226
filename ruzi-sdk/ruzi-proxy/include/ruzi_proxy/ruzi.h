#ifndef RUZI_PROXY_RUZI_H
#define RUZI_PROXY_RUZI_H
/* The tunnel SDK's C interface: six functions and the host's two callbacks.
 * Texts handed to a callback belong to the SDK and are valid only during the
 * call. */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*RuziRegistrationCallback)(bool success, const char *text, void *user_data);
typedef int32_t (*RuziStatusCallback)(int32_t code, const char *text, void *user_data);

typedef struct ProxyHandle ProxyHandle;

/* {"priv_key":"...","pub_key":"..."}, newly allocated (free() it), or null. */
char *ruzi_generate_key_pair(void);
bool ruzi_register(const char *registration_id, const char *key_pair, const char *token,
                   RuziRegistrationCallback callback, void *user_data);
/* level: 0 Error, 1 Info, 2 Debug, 3 Trace, 4 Off. */
bool ruzi_init_log(const char *path, int32_t level);
/* The local proxy listens on 127.0.0.1:port from before the call returns
 * (port 0: one the system picks; ruzi_proxy_port tells it); a port that
 * cannot be bound fails the start. It serves only clients that give the user
 * name and password (SOCKS5 user/password authentication, HTTP Basic on a
 * CONNECT; SOCKS4 is refused). Both must be non-empty UTF-8 of at most 255
 * bytes; the SDK keeps its own copies and wipes them at the stop. */
ProxyHandle *ruzi_proxy_start(const char *config, uint16_t port, uint64_t stack_buffer_size,
                              const char *proxy_username, const char *proxy_password,
                              RuziStatusCallback status_callback, void *user_data);
/* The local proxy's port; 0 for a null handle. */
uint16_t ruzi_proxy_port(const ProxyHandle *handle);
void ruzi_proxy_stop(ProxyHandle *handle);

#ifdef __cplusplus
}
#endif

#endif
