/*
 * Encrypts and decrypts whole files as a stream: a header with the cipher id, IV and tag, then the
 * ciphertext. Both directions set up an OpenSSL context and hand it to the same block loop.
 * Encryption writes the header twice, because the tag is known only after the last block, so its
 * output must be seekable. Decryption takes the cipher from the header and writes plaintext before
 * the tag is checked, so a caller must discard the output when the result is 0.
 */
#include "internal.h"

#include <openssl/crypto.h>
#include <stdlib.h>

/* Large blocks: the per-call cost of stdio and the cipher is paid once per
 * block, so small blocks cost most of the throughput. */
#define FILE_BLOCK (256u * 1024u)

static int write_all(FILE *output, const uint8_t *bytes, size_t length)
{
    return length == 0 || fwrite(bytes, 1, length, output) == length;
}

static int write_header(FILE *output, const cipher_result *header)
{
    buffer *bytes = cipher_result_serialize(header);
    int ok = bytes != NULL && write_all(output, bytes->bytes, (size_t)bytes->length);
    buffer_destroy(&bytes);
    return ok;
}

/* Streams `input` to its end through `ctx` into `output`, then finalises:
 * for GCM decryption the finalisation is the tag check. */
static int pump(EVP_CIPHER_CTX *ctx, FILE *input, FILE *output)
{
    /* One update can return up to a block more than it was given, since a block cipher may release
       bytes held back from the previous call. */
    const size_t out_size = FILE_BLOCK + EVP_MAX_BLOCK_LENGTH;
    uint8_t *in = malloc(FILE_BLOCK);
    uint8_t *out = malloc(out_size);
    int out_len = 0;
    int ok = 0;
    if (in == NULL || out == NULL)
        goto cleanup;
    for (;;) {
        size_t got = fread(in, 1, FILE_BLOCK, input);
        if (ferror(input) || EVP_CipherUpdate(ctx, out, &out_len, in, (int)got) != 1 ||
            !write_all(output, out, (size_t)out_len))
            goto cleanup;
        /* A short read without an error is the end of the input. A file of exactly 262144 bytes
           fills the first read, so a second one gets 0 bytes and ends the loop. */
        if (got < FILE_BLOCK)
            break;
    }
    ok = EVP_CipherFinal_ex(ctx, out, &out_len) == 1 && write_all(output, out, (size_t)out_len);
cleanup:
    if (in != NULL)
        OPENSSL_cleanse(in, FILE_BLOCK);
    if (out != NULL)
        OPENSSL_cleanse(out, out_size);
    free(in);
    free(out);
    return ok;
}

int encrypt_stream(FILE *input, const cipher_key *key, FILE *output)
{
    if (input == NULL || key == NULL || output == NULL || !zc_buffer_ok(key->key_data))
        return 0;
    const cipher *c = cipher_find(key->cipher.cipher_id);
    const EVP_CIPHER *evp = zc_evp_cipher_for(key->cipher.cipher_id);
    if (c == NULL || evp == NULL || key->key_data->length != c->key_len || fseek(output, 0, SEEK_SET) != 0)
        return 0;
    int ok = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    buffer *iv = zc_crypto_random(c->iv_len);
    buffer *tag = c->is_authenticated ? buffer_create_empty(c->auth_tag_len) : NULL;
    /* On success the header owns iv and tag, so they are freed by hand only when it was not made. */
    cipher_result *header = cipher_result_create(*c, iv, NULL, tag);
    if (header == NULL) {
        buffer_destroy(&iv);
        buffer_destroy(&tag);
    }
    /* The tag is not known yet; this first header reserves its room, so the ciphertext starts at
       its final offset. */
    if (ctx == NULL || header == NULL || !write_header(output, header) ||
        EVP_EncryptInit_ex(ctx, evp, NULL, NULL, NULL) != 1 ||
        EVP_EncryptInit_ex(ctx, NULL, NULL, key->key_data->bytes, header->iv->bytes) != 1 || !pump(ctx, input, output))
        goto cleanup;
    if (c->is_authenticated &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, c->auth_tag_len, header->auth_tag->bytes) != 1)
        goto cleanup;
    ok = fseek(output, 0, SEEK_SET) == 0 && write_header(output, header) && fflush(output) == 0;
cleanup:
    EVP_CIPHER_CTX_free(ctx);
    cipher_result_destroy(&header);
    return ok;
}

/* Reads the id byte, IV and tag at the head of an encrypted file. */
static cipher_result *read_header(FILE *input, bool only_auth_ciphers)
{
    uint8_t head[1 + EVP_MAX_IV_LENGTH + 16];
    if (fread(head, 1, 1, input) != 1)
        return NULL;
    const cipher *c = cipher_find(head[0]);
    if (c == NULL || (only_auth_ciphers && !c->is_authenticated))
        return NULL;
    /* With a 12-byte IV and a 16-byte tag, rest is 28 and 29 bytes are parsed, the id byte
       included. */
    size_t rest = (size_t)c->iv_len + c->auth_tag_len;
    if (fread(head + 1, 1, rest, input) != rest)
        return NULL;
    buffer *bytes = buffer_create_with_bytes(head, 1 + rest);
    cipher_result *header = cipher_result_from_buffer(bytes);
    buffer_destroy(&bytes);
    return header;
}

int decrypt_stream(FILE *input, const cipher_key *key, FILE *output, bool only_auth_ciphers)
{
    if (input == NULL || key == NULL || output == NULL || !zc_buffer_ok(key->key_data))
        return 0;
    int ok = 0;
    EVP_CIPHER_CTX *ctx = NULL;
    cipher_result *header = read_header(input, only_auth_ciphers);
    if (header == NULL)
        return 0;
    const cipher *c = cipher_find(header->cipher.cipher_id);
    const EVP_CIPHER *evp = zc_evp_cipher_for(c->cipher_id);
    /* The file names its cipher, but the key must have been made for the same one: another id or
       key length is refused before output is written. */
    if (key->cipher.cipher_id != c->cipher_id || key->key_data->length != c->key_len ||
        (c->is_authenticated && header->auth_tag == NULL) || (ctx = EVP_CIPHER_CTX_new()) == NULL ||
        EVP_DecryptInit_ex(ctx, evp, NULL, NULL, NULL) != 1)
        goto cleanup;
    /* The IV length can be set only once the cipher is chosen, and must be set before the IV is
       loaded, hence the separate initialisation calls. */
    if (c->is_authenticated && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, c->iv_len, NULL) != 1)
        goto cleanup;
    if (EVP_DecryptInit_ex(ctx, NULL, NULL, key->key_data->bytes, header->iv->bytes) != 1)
        goto cleanup;
    if (c->is_authenticated &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, c->auth_tag_len, header->auth_tag->bytes) != 1)
        goto cleanup;
    ok = pump(ctx, input, output) && fflush(output) == 0;
cleanup:
    EVP_CIPHER_CTX_free(ctx);
    cipher_result_destroy(&header);
    return ok;
}
