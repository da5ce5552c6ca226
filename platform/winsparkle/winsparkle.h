#pragma once

// The updater's C interface. The host registers its identity, the feed and
// its callbacks, then calls win_sparkle_init; every check runs on the
// updater's own thread and the callbacks are called from there.
//
// A release is offered only when its package downloads whole and carries an
// Ed25519 signature that the configured public key verifies. On this
// platform the updater never runs what it downloaded: the verified package is
// kept in the download directory and its folder is handed to the desktop.

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*win_sparkle_can_shutdown_callback_t)(void);
typedef void (*win_sparkle_shutdown_request_callback_t)(void);
typedef void (*win_sparkle_did_find_update_callback_t)(void);
typedef void (*win_sparkle_did_not_find_update_callback_t)(void);
typedef void (*win_sparkle_update_cancelled_callback_t)(void);
typedef void (*win_sparkle_error_callback_t)(void);

void win_sparkle_set_app_build_version(const wchar_t *build);
void win_sparkle_set_app_details(const wchar_t *company_name, const wchar_t *app_name, const wchar_t *app_version);
void win_sparkle_set_appcast_url(const char *url);
// The Base64 of the 32-byte Ed25519 public key that signs the packages.
// Without one every package is refused.
void win_sparkle_set_eddsa_public_key(const char *public_key);
// Where verified packages are kept (created private when missing); empty:
// the "updates" folder of the user's cache folder.
void win_sparkle_set_download_directory(const char *path);
void win_sparkle_set_update_check_interval(int seconds);
void win_sparkle_set_automatic_check_for_updates(int state);

void win_sparkle_set_can_shutdown_callback(win_sparkle_can_shutdown_callback_t callback);
void win_sparkle_set_shutdown_request_callback(win_sparkle_shutdown_request_callback_t callback);
void win_sparkle_set_did_find_update_callback(win_sparkle_did_find_update_callback_t callback);
void win_sparkle_set_did_not_find_update_callback(win_sparkle_did_not_find_update_callback_t callback);
void win_sparkle_set_update_cancelled_callback(win_sparkle_update_cancelled_callback_t callback);
void win_sparkle_set_error_callback(win_sparkle_error_callback_t callback);

// Starts the updater's thread; needs a running Qt application object.
void win_sparkle_init(void);
// One check: the feed, then the newer release's package and its signature.
void win_sparkle_check_update_with_ui(void);
// Stops the thread (a check under way is abandoned) and forgets the settings.
void win_sparkle_cleanup(void);

#ifdef __cplusplus
}
#endif
