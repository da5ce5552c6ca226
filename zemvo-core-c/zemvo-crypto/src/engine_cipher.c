/*
 * Provides random bytes, random cipher keys, and one-shot encryption and decryption over OpenSSL's
 * EVP interface. Encryption and decryption validate their arguments against the cipher table, set
 * up a context, and share run_cipher to process the additional data and the text. Each hands its
 * output over only after the final step has succeeded, and otherwise frees it on the way out.
 */
#include "internal.h"

#include <openssl/rand.h>

buffer *zc_crypto_random(uint64_t length)
{
    /* RAND_bytes takes its length as an int, so the limit is applied before the cast. */
    if (length > ZEMVO_CRYPTO_MAX_INPUT)
        return NULL;
    buffer *out = buffer_create(length);
    if (out == NULL)
        return NULL;
    if (RAND_bytes(out->bytes, (int)length) != 1)
        buffer_destroy(&out);
    return out;
}

cipher_key *zc_cipher_key_random(cipher c)
{
    if (!zc_cipher_known(c))
        return NULL;
    buffer *data = zc_crypto_random(c.key_len);
    cipher_key *key = cipher_key_create(c, data);
    /* A key that was not created has not taken over the random bytes, so they are zeroed and freed
       here. */
    if (key == NULL)
        buffer_destroy_zero(&data);
    return key;
}

static int feed_aad(EVP_CIPHER_CTX *ctx, const buffer *aad)
{
    int unused = 0;
    if (aad == NULL)
        return 1;
    if (aad->length > ZEMVO_CRYPTO_MAX_INPUT)
        return 0;
    /* A NULL output pointer tells OpenSSL that the input is additional data, to be authenticated
       but not encrypted. It has to be fed before any of the text. */
    return EVP_CipherUpdate(ctx, NULL, &unused, aad->bytes, (int)aad->length) == 1;
}

/* Runs the whole text through an initialised context into `out`. */
static int run_cipher(EVP_CIPHER_CTX *ctx, const buffer *aad, const buffer *in, buffer *out)
{
    int update_len = 0;
    int final_len = 0;
    if (!feed_aad(ctx, aad) || EVP_CipherUpdate(ctx, out->bytes, &update_len, in->bytes, (int)in->length) != 1)
        return 0;
    if (EVP_CipherFinal_ex(ctx, out->bytes + update_len, &final_len) != 1)
        return 0;
    /* The buffer was allocated at its largest possible size, so its length is now set to what was
       actually written. An empty output counts as failure. */
    out->length = (uint64_t)update_len + (uint64_t)final_len;
    return out->length > 0;
}

/* A NULL iv asks for a random one, which the result then carries. Additional data is accepted only
   with an authenticated cipher, as nothing else would protect it. */
cipher_result *zc_cipher_encrypt(const buffer *plain, const buffer *aad, const cipher_key *key, const buffer *iv)
{
    if (!zc_buffer_ok(plain) || key == NULL || !zc_buffer_ok(key->key_data))
        return NULL;
    if (aad != NULL && (!zc_buffer_ok(aad) || !key->cipher.is_authenticated))
        return NULL;
    const EVP_CIPHER *evp = zc_evp_cipher_for(key->cipher.cipher_id);
    const cipher *c = cipher_find(key->cipher.cipher_id);
    /* Testing evp first also covers c, because both lookups know the same identifiers. The 16
       bytes held back keep the output allocation below within the input limit. */
    if (evp == NULL || key->key_data->length != c->key_len || plain->length > ZEMVO_CRYPTO_MAX_INPUT - 16)
        return NULL;
    if (iv != NULL && (!zc_buffer_ok(iv) || iv->length != c->iv_len))
        return NULL;

    cipher_result *result = NULL;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    buffer *use_iv = iv != NULL ? buffer_copy(iv) : zc_crypto_random(c->iv_len);
    buffer *out = buffer_create(plain->length + 16);
    buffer *tag = c->is_authenticated ? buffer_create_empty(c->auth_tag_len) : NULL;
    if (ctx == NULL || use_iv == NULL || out == NULL || (c->is_authenticated && tag == NULL))
        goto cleanup;
    /* The first call selects the cipher and the second sets key and IV. No IV length is set, so
       GCM runs with OpenSSL's default of 12 bytes, which matches the table; another length there
       would need an extra step here. */
    if (EVP_EncryptInit_ex(ctx, evp, NULL, NULL, NULL) != 1 ||
        EVP_EncryptInit_ex(ctx, NULL, NULL, key->key_data->bytes, use_iv->bytes) != 1 ||
        !run_cipher(ctx, aad, plain, out))
        goto cleanup;
    /* The tag exists only after the final call inside run_cipher, so it cannot be fetched any
       earlier. */
    if (c->is_authenticated &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, c->auth_tag_len, tag->bytes) != 1)
        goto cleanup;
    result = cipher_result_create(*c, use_iv, out, tag);
    /* The result now owns the three buffers. Clearing the local pointers keeps the shared clean-up
       from freeing them. */
    if (result != NULL)
        use_iv = out = tag = NULL;
cleanup:
    EVP_CIPHER_CTX_free(ctx);
    buffer_destroy(&use_iv);
    buffer_destroy(&out);
    buffer_destroy(&tag);
    return result;
}

static int decrypt_args_ok(const cipher_result *result, const buffer *aad, const cipher_key *key,
                           bool only_auth_ciphers)
{
    if (result == NULL || !zc_buffer_ok(result->cipher_text) || key == NULL || !zc_buffer_ok(key->key_data))
        return 0;
    if (!zc_buffer_ok(result->iv) || result->iv->length != result->cipher.iv_len)
        return 0;
    if ((only_auth_ciphers || aad != NULL) && !result->cipher.is_authenticated)
        return 0;
    if (aad != NULL && !zc_buffer_ok(aad))
        return 0;
    const cipher *c = cipher_find(result->cipher.cipher_id);
    /* The tests above used the sizes and the authenticated flag stored in the result itself. This
       one ties them to the table, so a description with a changed flag or length does not get
       through. */
    if (c == NULL || !zc_cipher_known(result->cipher) || key->cipher.cipher_id != c->cipher_id ||
        key->key_data->length != c->key_len || result->cipher_text->length > ZEMVO_CRYPTO_MAX_INPUT)
        return 0;
    return !c->is_authenticated || (zc_buffer_ok(result->auth_tag) && result->auth_tag->length == c->auth_tag_len);
}

buffer *zc_cipher_decrypt(const cipher_result *result, const buffer *aad, const cipher_key *key,
                          bool only_auth_ciphers)
{
    if (!decrypt_args_ok(result, aad, key, only_auth_ciphers))
        return NULL;
    const cipher *c = cipher_find(result->cipher.cipher_id);
    const EVP_CIPHER *evp = zc_evp_cipher_for(c->cipher_id);
    buffer *plain = NULL;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    buffer *out = buffer_create(result->cipher_text->length);
    if (ctx == NULL || out == NULL || EVP_DecryptInit_ex(ctx, evp, NULL, NULL, NULL) != 1)
        goto cleanup;
    /* The IV length has to be set after the cipher is chosen and before the IV is loaded, which is
       why initialisation is split around this call. */
    if (c->is_authenticated && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, c->iv_len, NULL) != 1)
        goto cleanup;
    if (EVP_DecryptInit_ex(ctx, NULL, NULL, key->key_data->bytes, result->iv->bytes) != 1)
        goto cleanup;
    /* The expected tag must be in place before run_cipher, whose final step compares it and fails
       on a mismatch. */
    if (c->is_authenticated &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, c->auth_tag_len, result->auth_tag->bytes) != 1)
        goto cleanup;
    /* Plain text leaves this function only through this branch, so for GCM the caller never
       receives text whose tag did not match. */
    if (run_cipher(ctx, aad, result->cipher_text, out)) {
        plain = out;
        out = NULL;
    }
cleanup:
    EVP_CIPHER_CTX_free(ctx);
    /* A failed tag check leaves unauthenticated plain text here. */
    buffer_destroy_zero(&out);
    return plain;
}
