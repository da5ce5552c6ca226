/*
 * The process's OpenSSL set-up: the library lives to the end of the
 * process, and the provider runs in FIPS mode where it can.
 *
 * OpenSSL 3 reaches FIPS mode through its "fips" provider. When that cannot
 * be loaded (Debian ships none), ZEMVO_REQUIRE_FIPS decides: a build that
 * requires it aborts, as a client that must never run without FIPS mode
 * should; otherwise one line is logged and the default provider runs the
 * same algorithms.
 *
 * This set-up is alone in its file so that a test can build it with either
 * setting.
 */
#include "internal.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#ifndef ZEMVO_REQUIRE_FIPS
#define ZEMVO_REQUIRE_FIPS 0
#endif

/* OpenSSL frees its global state from an exit handler unless told not to,
 * which is sound only once no other thread can still use it. A process
 * cannot know that when it exits: QThread::wait() (Qt's network thread,
 * pooled threads, the client's own workers) returns before the ended thread
 * has run its thread-local destructors, among them OpenSSL's release of
 * that thread's generators and error queue, and a detached or late thread
 * may still be mid-operation. Such a thread then loses its state or works
 * on a torn-down library and crashes. So the library lives to the end of
 * the process, like the rest of its global state; this runs before main()
 * so that no implicit initialisation (Qt's or ours) installs the handler
 * first. */
__attribute__((constructor)) static void openssl_live_to_process_end(void)
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, NULL);
}

static pthread_once_t fips_once = PTHREAD_ONCE_INIT;

/* Tries the FIPS provider in a library context of its own first: a refused
 * load in the default context would end OpenSSL's implicit loading of the
 * default provider there. */
static int fips_loadable(void)
{
    OSSL_LIB_CTX *probe = OSSL_LIB_CTX_new();
    OSSL_PROVIDER *fips = probe != NULL ? OSSL_PROVIDER_load(probe, "fips") : NULL;
    int loadable = fips != NULL;
    if (fips != NULL)
        OSSL_PROVIDER_unload(fips);
    OSSL_LIB_CTX_free(probe);
    ERR_clear_error();
    return loadable;
}

static void fips_enable(void)
{
    OPENSSL_init_crypto(0, NULL);
    if (EVP_default_properties_is_fips_enabled(NULL))
        return;
    /* Loaded for the life of the process; the base provider holds the key
     * encoders and decoders. */
    if (fips_loadable() && OSSL_PROVIDER_load(NULL, "fips") != NULL && OSSL_PROVIDER_load(NULL, "base") != NULL &&
        EVP_default_properties_enable_fips(NULL, 1))
        return;
    ERR_clear_error();
    if (!ZEMVO_REQUIRE_FIPS)
        fprintf(stderr, "zemvo-crypto: FIPS mode is not available; using the default provider\n");
}

void zc_fips_require(void)
{
    pthread_once(&fips_once, fips_enable);
    if (ZEMVO_REQUIRE_FIPS && !EVP_default_properties_is_fips_enabled(NULL))
        abort();
}
