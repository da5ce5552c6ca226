/*
 * Encryption of files too large to hold in memory.
 *
 * An encrypted file is the cipher-result header without cipher text (id
 * byte, IV, and for AES-256-GCM the tag over the whole cipher text),
 * followed by the cipher text, as long as the plain text.
 *
 * The stream forms work on files the caller opened. A failed
 * decrypt_stream may already have written unauthenticated plain text: the
 * caller must discard the output. The path forms write through
 * "<destination>.temp" and move it onto the destination only when the whole
 * operation succeeded; they never replace an existing destination, and on
 * failure leave neither the destination nor the temporary file.
 */
#ifndef ZEMVOCRYPTO_FILE_CRYPT_H
#define ZEMVOCRYPTO_FILE_CRYPT_H

#include <stdio.h>

#include <zemvocrypto/keys.h>

ZC_BEGIN_DECLS

/* Reads `input` from its current position; writes `output` from offset 0. */
ZC_API int encrypt_stream(FILE *input, const cipher_key *key, FILE *output);
ZC_API ZC_MUST_USE int decrypt_stream(FILE *input, const cipher_key *key, FILE *output, bool only_auth_ciphers);

ZC_API int encrypt_file(const cipher_key *key, const char *source_path, const char *destination_path);
ZC_API ZC_MUST_USE int decrypt_file(const cipher_key *key, const char *source_path, const char *destination_path,
                                    bool only_auth_ciphers);

/* The working state of the path forms. */
typedef struct file_transaction {
    FILE *source_file;
    FILE *temp_file;
    char *temp_path;          /* destination_path followed by ".temp" */
    char *destination_path;
    char *source_path;
} file_transaction;

/* Opens the source for reading and "<destination>.temp" for writing
 * (created or truncated). */
ZC_API ZC_MUST_USE file_transaction *file_transaction_open(const char *source_path, const char *destination_path);
/* Closes both files and moves the temporary file onto the destination,
 * failing when the destination exists. */
ZC_API ZC_MUST_USE int file_transaction_commit(file_transaction *transaction);
/* Deletes the temporary file if it is still there, closes what is open. */
ZC_API void file_transaction_destroy(file_transaction **transaction);

ZC_END_DECLS

#endif
