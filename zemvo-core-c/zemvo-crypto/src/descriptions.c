/*
 * Holds the fixed tables of supported ciphers, digests, curves and key derivations, and maps their
 * identifiers to OpenSSL algorithm objects. The find functions return pointers into the tables,
 * and the known functions compare a caller's description with its table row. The OpenSSL objects
 * are fetched on first use, exactly once, and shared by all threads afterwards.
 */
#include "internal.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

/* The CTR row has no tag and is marked unauthenticated. The encryption code relies on that flag to
   decide whether to handle a tag and accept additional data. */
static const cipher ciphers[] = {
    {CIPHER_ID_AES_256_GCM, 32, 12, 16, 1},
    {CIPHER_ID_AES_256_CTR, 32, 16, 0, 0},
};

static const digest digests[] = {
    {DIGEST_TYPE_SHA2, DIGEST_ID_SHA256, 32},
    {DIGEST_TYPE_SHA2, DIGEST_ID_SHA384, 48},
    {DIGEST_TYPE_SHA2, DIGEST_ID_SHA512, 64},
};

static const ec_curve curves[] = {
    {EC_CURVE_P521, 143, 134},
};

/* Packs three scrypt parameters into one 32-bit value, with log2 of N above bit 16, r in bits 8 to
   15 and p in the low byte. SCRYPT_COST(17, 8, 1) gives 0x110801. Both r and p must stay below 256
   or they spill into the next field. */
#define SCRYPT_COST(log2n, r, p) ((uint32_t)(log2n) << 16 | (uint32_t)(r) << 8 | (uint32_t)(p))

/* The last column depends on the type: a packed SCRYPT_COST for scrypt, a plain 15 for bcrypt, and
   0 for HKDF, which has no cost setting. */
static const kdf_algo kdf_algos[] = {
    {KDF_TYPE_SCRYPT, KDF_ID_SCRYPT_N17, 16, 32, SCRYPT_COST(17, 8, 1)},
    {KDF_TYPE_SCRYPT, KDF_ID_SCRYPT_N18, 16, 32, SCRYPT_COST(18, 8, 1)},
    {KDF_TYPE_SCRYPT, KDF_ID_SCRYPT_N19, 16, 32, SCRYPT_COST(19, 8, 1)},
    {KDF_TYPE_SCRYPT, KDF_ID_SCRYPT_N20, 16, 32, SCRYPT_COST(20, 8, 1)},
    {KDF_TYPE_BCRYPT, KDF_ID_BCRYPT_15, 22, 64, 15},
    {KDF_TYPE_HKDF, KDF_ID_HKDF_SHA256, 32, 32, 0},
    {KDF_TYPE_HKDF, KDF_ID_HKDF_SHA384, 48, 48, 0},
    {KDF_TYPE_HKDF, KDF_ID_HKDF_SHA512, 64, 64, 0},
};

/* The result points into a static table: it is valid for the life of the process and must not be
   freed. An unknown identifier gives NULL. */
const cipher *cipher_find(int32_t cipher_id)
{
    for (size_t i = 0; i < sizeof ciphers / sizeof ciphers[0]; i++)
        if (ciphers[i].cipher_id == cipher_id)
            return &ciphers[i];
    return NULL;
}

const digest *digest_find(int32_t digest_id)
{
    for (size_t i = 0; i < sizeof digests / sizeof digests[0]; i++)
        if (digests[i].digest_id == digest_id)
            return &digests[i];
    return NULL;
}

const ec_curve *ec_curve_find(int32_t identifier)
{
    for (size_t i = 0; i < sizeof curves / sizeof curves[0]; i++)
        if (curves[i].identifier == identifier)
            return &curves[i];
    return NULL;
}

const kdf_algo *kdf_algo_find(int32_t kdf_id)
{
    for (size_t i = 0; i < sizeof kdf_algos / sizeof kdf_algos[0]; i++)
        if (kdf_algos[i].kdf_id == kdf_id)
            return &kdf_algos[i];
    return NULL;
}

/* Descriptions travel by value, so their sizes could differ from the table. Comparing every field
   means that AES-256-GCM with a tag length of 4, for example, is refused although its identifier
   is known. */
int zc_cipher_known(cipher c)
{
    const cipher *known = cipher_find(c.cipher_id);
    return known != NULL && known->key_len == c.key_len && known->iv_len == c.iv_len &&
           known->auth_tag_len == c.auth_tag_len && known->is_authenticated == c.is_authenticated;
}

int zc_curve_known(ec_curve curve)
{
    const ec_curve *known = ec_curve_find(curve.identifier);
    return known != NULL && known->signature_size == curve.signature_size &&
           known->public_key_size == curve.public_key_size;
}

/* The size is deliberately left out of the comparison, since finish_digest honours the caller's
   size. SHA-256 with a size of 16 is accepted and yields the first 16 bytes of the hash. */
int zc_digest_known(digest d)
{
    return d.digest_type == DIGEST_TYPE_SHA2 && digest_find(d.digest_id) != NULL;
}

/* The digests and ciphers, fetched once for the process. A legacy
 * EVP_sha256() or EVP_aes_256_gcm() is fetched again by name on every
 * init, under the method store's lock every thread shares: with eight
 * threads decoding, one digest waited about four times its own work.
 * Fetched algorithms are read-only objects OpenSSL lets threads use at
 * once. The fetch follows the provider set-up, so FIPS mode applies to it;
 * where a fetch fails, the legacy object is used as before. */
enum { FETCHED_SHA256, FETCHED_SHA384, FETCHED_SHA512, FETCHED_DIGESTS };
/* These values index the arrays below and must keep the same order as the name lists in
   fetch_algorithms. The last entry of each enum is the array length. */
enum { FETCHED_AES_256_GCM, FETCHED_AES_256_CTR, FETCHED_CIPHERS };
/* Written only inside the run-once function and read only after it has completed, so readers need
   no lock. */
static const EVP_MD *g_digests[FETCHED_DIGESTS];
static const EVP_CIPHER *g_ciphers[FETCHED_CIPHERS];
static CRYPTO_ONCE g_fetch_once = CRYPTO_ONCE_STATIC_INIT;

static void fetch_algorithms(void)
{
    zc_fips_require();
    static const char *const digest_names[FETCHED_DIGESTS] = {"SHA2-256", "SHA2-384", "SHA2-512"};
    static const char *const cipher_names[FETCHED_CIPHERS] = {"AES-256-GCM", "AES-256-CTR"};
    for (int i = 0; i < FETCHED_DIGESTS; i++)
        g_digests[i] = EVP_MD_fetch(NULL, digest_names[i], NULL);
    for (int i = 0; i < FETCHED_CIPHERS; i++)
        g_ciphers[i] = EVP_CIPHER_fetch(NULL, cipher_names[i], NULL);
    /* A failed fetch leaves entries in this thread's OpenSSL error queue. They are dropped because
       the fallback handles the failure, and a later caller should not mistake them for its own. */
    ERR_clear_error();
}

/* The legacy object is returned both when the run-once call itself fails and when this one
   algorithm could not be fetched. */
static const EVP_MD *fetched_digest(int which, const EVP_MD *legacy)
{
    return CRYPTO_THREAD_run_once(&g_fetch_once, fetch_algorithms) && g_digests[which] != NULL ? g_digests[which]
                                                                                             : legacy;
}

static const EVP_CIPHER *fetched_cipher(int which, const EVP_CIPHER *legacy)
{
    return CRYPTO_THREAD_run_once(&g_fetch_once, fetch_algorithms) && g_ciphers[which] != NULL ? g_ciphers[which]
                                                                                             : legacy;
}

/* Returns NULL for an unsupported type or identifier, which callers use as their validity check.
   The returned object is shared and must not be freed. */
const EVP_MD *zc_md_for(digest d)
{
    if (d.digest_type != DIGEST_TYPE_SHA2)
        return NULL;
    switch (d.digest_id) {
    case DIGEST_ID_SHA256:
        return fetched_digest(FETCHED_SHA256, EVP_sha256());
    case DIGEST_ID_SHA384:
        return fetched_digest(FETCHED_SHA384, EVP_sha384());
    case DIGEST_ID_SHA512:
        return fetched_digest(FETCHED_SHA512, EVP_sha512());
    default:
        return NULL;
    }
}

const EVP_CIPHER *zc_evp_cipher_for(int32_t cipher_id)
{
    switch (cipher_id) {
    case CIPHER_ID_AES_256_GCM:
        return fetched_cipher(FETCHED_AES_256_GCM, EVP_aes_256_gcm());
    case CIPHER_ID_AES_256_CTR:
        return fetched_cipher(FETCHED_AES_256_CTR, EVP_aes_256_ctr());
    default:
        return NULL;
    }
}
