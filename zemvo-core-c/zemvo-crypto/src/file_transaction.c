#define _GNU_SOURCE
#include "internal.h"

#include <zemvocrypto/file_crypt.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char *copy_text(const char *text)
{
    size_t len = strlen(text) + 1;
    char *copy = malloc(len);
    if (copy != NULL)
        memcpy(copy, text, len);
    return copy;
}

/* A new file only this user can read, never reached through a symlink and
 * never one that someone else made first. A temporary file left by an
 * earlier run is replaced (a planted symlink is removed, not followed). */
static FILE *open_private_temp(const char *path)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path, flags, 0600);
    if (fd < 0 && errno == EEXIST && unlink(path) == 0)
        fd = open(path, flags, 0600);
    if (fd < 0)
        return NULL;
    FILE *file = fdopen(fd, "wb");
    if (file == NULL)
        close(fd);
    return file;
}

file_transaction *file_transaction_open(const char *source_path, const char *destination_path)
{
    if (source_path == NULL || destination_path == NULL)
        return NULL;
    file_transaction *t = calloc(1, sizeof *t);
    if (t == NULL)
        return NULL;
    size_t temp_len = strlen(destination_path) + sizeof ".temp";
    t->source_path = copy_text(source_path);
    t->destination_path = copy_text(destination_path);
    t->temp_path = malloc(temp_len);
    if (t->source_path == NULL || t->destination_path == NULL || t->temp_path == NULL)
        goto fail;
    snprintf(t->temp_path, temp_len, "%s.temp", destination_path);
    if ((t->source_file = fopen(source_path, "rb")) == NULL || (t->temp_file = open_private_temp(t->temp_path)) == NULL)
        goto fail;
    return t;
fail:
    if (t->source_file != NULL)
        fclose(t->source_file);
    free(t->source_path);
    free(t->destination_path);
    free(t->temp_path);
    free(t);
    return NULL;
}

/* Moves `from` onto `to` only when `to` does not exist. */
static int rename_no_replace(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 1;
    if (errno != EINVAL && errno != ENOSYS)
        return 0;
    /* File systems without RENAME_NOREPLACE: link fails on an existing name. */
    if (link(from, to) != 0)
        return 0;
    unlink(from);
    return 1;
}

/* Flushes the written file to disk, so that a crash after the rename
 * cannot leave an empty destination. */
static int close_written(FILE *file)
{
    int ok = fflush(file) == 0 && fsync(fileno(file)) == 0;
    return fclose(file) == 0 && ok;
}

int file_transaction_commit(file_transaction *transaction)
{
    if (transaction == NULL || transaction->temp_file == NULL)
        return 0;
    int written = close_written(transaction->temp_file);
    transaction->temp_file = NULL;
    if (transaction->source_file != NULL)
        fclose(transaction->source_file);
    transaction->source_file = NULL;
    return written && rename_no_replace(transaction->temp_path, transaction->destination_path);
}

void file_transaction_destroy(file_transaction **transaction)
{
    if (transaction == NULL || *transaction == NULL)
        return;
    file_transaction *t = *transaction;
    if (t->source_file != NULL)
        fclose(t->source_file);
    if (t->temp_file != NULL)
        fclose(t->temp_file);
    unlink(t->temp_path);
    free(t->source_path);
    free(t->destination_path);
    free(t->temp_path);
    free(t);
    *transaction = NULL;
}

int encrypt_file(const cipher_key *key, const char *source_path, const char *destination_path)
{
    file_transaction *t = file_transaction_open(source_path, destination_path);
    if (t == NULL)
        return 0;
    int ok = encrypt_stream(t->source_file, key, t->temp_file) && file_transaction_commit(t);
    file_transaction_destroy(&t);
    return ok;
}

int decrypt_file(const cipher_key *key, const char *source_path, const char *destination_path,
                 bool only_auth_ciphers)
{
    file_transaction *t = file_transaction_open(source_path, destination_path);
    if (t == NULL)
        return 0;
    int ok = decrypt_stream(t->source_file, key, t->temp_file, only_auth_ciphers) && file_transaction_commit(t);
    file_transaction_destroy(&t);
    return ok;
}
