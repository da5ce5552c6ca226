/*
 * Supplies the default operation table, which callers reach through function pointers, and the
 * check that a table is complete before it is used. Operations elsewhere go through the engine
 * they are handed, so a caller may substitute its own functions as long as every slot is filled.
 */
#include "internal.h"

#include <zemvocrypto/file_crypt.h>

/*
 * The provider keeps its own locks since OpenSSL 1.1: there is no locking
 * callback to install. What stays is that set-up happens exactly once,
 * before any concurrent use, which zc_fips_require does under a
 * pthread_once.
 */
crypto_engine crypto_engine_get_default(void)
{
    zc_fips_require();
    /* The curve and cipher descriptions are copied by value out of the static tables, and the
       engine is returned by value too, so there is nothing to free. Both identifiers must stay in
       those tables, because the lookups are dereferenced unchecked. */
    crypto_engine engine = {
        .default_curve = *ec_curve_find(EC_CURVE_P521),
        .default_cipher = *cipher_find(CIPHER_ID_AES_256_GCM),
        .crypto_random = zc_crypto_random,
        .cipher_key_random = zc_cipher_key_random,
        .cipher_encrypt = zc_cipher_encrypt,
        .cipher_decrypt = zc_cipher_decrypt,
        .encrypt_file = encrypt_file,
        .decrypt_file = decrypt_file,
        .encrypt_stream = encrypt_stream,
        .decrypt_stream = decrypt_stream,
        .digest_data = zc_digest_data,
        .digest_file = zc_digest_file,
        .ec_rand_keypair = zc_ec_rand_keypair,
        .ec_key_import = zc_ec_key_import,
        .ec_sign = zc_ec_sign,
        .ec_verify = zc_ec_verify,
        .gen_shared_secret = zc_gen_shared_secret,
        .hmac_create = zc_hmac_create,
        .hmac_verify = zc_hmac_verify,
        .kdf_random = kdf_random,
        .kdf_with_meta = kdf_with_meta,
    };
    return engine;
}

/* A NULL engine is an ordinary failure and gives 0, while an engine with an empty slot is reported
   through zc_misuse. The default curve and cipher are not examined. A new operation in the struct
   needs a test here as well. */
int zc_engine_ok(const crypto_engine *engine)
{
    if (engine == NULL)
        return 0;
    if (engine->crypto_random == NULL || engine->cipher_key_random == NULL || engine->cipher_encrypt == NULL ||
        engine->cipher_decrypt == NULL || engine->encrypt_file == NULL || engine->decrypt_file == NULL ||
        engine->encrypt_stream == NULL || engine->decrypt_stream == NULL || engine->digest_data == NULL ||
        engine->digest_file == NULL || engine->ec_rand_keypair == NULL || engine->ec_key_import == NULL ||
        engine->ec_sign == NULL || engine->ec_verify == NULL || engine->gen_shared_secret == NULL ||
        engine->hmac_create == NULL || engine->hmac_verify == NULL || engine->kdf_random == NULL ||
        engine->kdf_with_meta == NULL)
        zc_misuse("crypto_engine without its operation table");
    return 1;
}
