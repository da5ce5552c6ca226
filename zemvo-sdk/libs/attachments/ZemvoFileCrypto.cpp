/*
 * Turns attachments into their encrypted form and back, between files and memory, by running C
 * streams through the crypto library. Both upload forms meet in encryptStreamTo, which writes a
 * private file, flushes it and then hashes what is on the disk. Decryption hands plain text on
 * after the whole stream has passed, since its tag can fail at the end. Small holders release keys
 * and streams on every return path.
 */
#include "ZemvoFileCrypto.h"

#include "ZemvoDigest.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCoreSignIn.h>
#include <zemvocrypto/zemvocrypto.h>

#include <QFile>
#include <QLoggingCategory>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFileCrypto, "zemvo.attachments.crypto")

namespace {

// Owns the parsed key for one operation. The key stays null when the bytes give no buffer or no
// valid key, so callers test it first. Must not be copied: two holders would destroy the same key.
struct KeyHolder {
    cipher_key *key = nullptr;
    explicit KeyHolder(const QByteArray &bytes)
    {
        buffer *b = buffer_create_with_bytes(bytes.constData(), uint64_t(bytes.size()));
        if (b) {
            key = cipher_key_from_buffer(b);
            buffer_destroy_zero(&b);
        }
    }
    ~KeyHolder() { cipher_key_destroy(&key); }
};

struct FileCloser {
    FILE *file = nullptr;
    ~FileCloser()
    {
        if (file)
            fclose(file);
    }
};

// Created with mode 0600 from the start; an existing file is replaced.
FILE *openPrivateForWriting(const QString &path)
{
    // Unlinking first and then insisting on O_EXCL makes a new file: the mode of an older one is
    // not inherited, and a symbolic link at the path is replaced, not followed.
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE *file = fdopen(fd, "wb");
    if (!file)
        ::close(fd);
    return file;
}

// Flushes to the disk and closes, reporting an error of any step. The pointer is nulled through
// the reference so that the caller's FileCloser does not close the stream again.
bool finishWrite(FILE *&file)
{
    const bool ok = fflush(file) == 0 && fsync(fileno(file)) == 0;
    const bool closed = fclose(file) == 0;
    file = nullptr;
    return ok && closed;
}

QString encryptStreamTo(const QByteArray &key, FILE *input, const QString &targetPath)
{
    KeyHolder holder(key);
    if (!holder.key) {
        qCWarning(lcFileCrypto) << "ERROR: Cannot read the attachment key.";
        return QString();
    }
    FileCloser output{openPrivateForWriting(targetPath)};
    if (!output.file) {
        qCWarning(lcFileCrypto) << "ERROR: Cannot create the encrypted file.";
        return QString();
    }
    // When encryption fails, finishWrite is skipped and the FileCloser closes the stream on
    // return.
    const bool ok = encrypt_stream(input, holder.key, output.file) != 0 && finishWrite(output.file);
    if (!ok) {
        qCWarning(lcFileCrypto) << "ERROR: Cannot encrypt the file.";
        QFile::remove(targetPath);
        return QString();
    }
    const QString hash = sha512HexOfFile(targetPath);
    if (hash.isEmpty()) {
        qCWarning(lcFileCrypto) << "ERROR: Cannot hash the encrypted file.";
        QFile::remove(targetPath);
    }
    return hash;
}

} // namespace

QString encryptFileForUpload(const QByteArray &key, const QString &sourcePath, const QString &targetPath)
{
    FileCloser input{fopen(QFile::encodeName(sourcePath).constData(), "rbe")};
    if (!input.file) {
        qCWarning(lcFileCrypto) << "ERROR: Cannot open the file to upload.";
        return QString();
    }
    return encryptStreamTo(key, input.file, targetPath);
}

QString encryptDataForUpload(const QByteArray &key, const QByteArray &data, const QString &targetPath)
{
    if (data.isEmpty()) {
        qCWarning(lcFileCrypto) << "ERROR: Cannot encrypt empty data.";
        return QString();
    }
    FileCloser input{fmemopen(const_cast<char *>(data.constData()), size_t(data.size()), "rb")};
    if (!input.file) {
        qCWarning(lcFileCrypto) << "ERROR: Cannot read the data to upload.";
        return QString();
    }
    return encryptStreamTo(key, input.file, targetPath);
}

QByteArray encryptData(const QByteArray &key, const QByteArray &data)
{
    KeyHolder holder(key);
    if (!holder.key || data.isEmpty())
        return QByteArray();
    // The cipher writes its header last, back at the start; a memory
    // stream's length would end at that header, so the sealed bytes go
    // through an unnamed temporary file (cipher text only).
    FileCloser input{fmemopen(const_cast<char *>(data.constData()), size_t(data.size()), "rb")};
    FileCloser output{tmpfile()};
    if (!input.file || !output.file || encrypt_stream(input.file, holder.key, output.file) == 0
        || fseek(output.file, 0, SEEK_END) != 0)
        return QByteArray();
    const long size = ftell(output.file);
    if (size <= 0 || fseek(output.file, 0, SEEK_SET) != 0)
        return QByteArray();
    QByteArray result(int(size), Qt::Uninitialized);
    if (fread(result.data(), 1, size_t(size), output.file) != size_t(size))
        return QByteArray();
    return result;
}

QByteArray decryptData(const QByteArray &key, const QByteArray &encrypted)
{
    KeyHolder holder(key);
    if (!holder.key || encrypted.isEmpty())
        return QByteArray();
    FileCloser input{fmemopen(const_cast<char *>(encrypted.constData()), size_t(encrypted.size()), "rb")};
    char *plain = nullptr;
    size_t plainSize = 0;
    FILE *output = open_memstream(&plain, &plainSize);
    if (!input.file || !output) {
        if (output)
            fclose(output);
        free(plain);
        return QByteArray();
    }
    const bool ok = decrypt_stream(input.file, holder.key, output, true) != 0;
    // A memory stream's pointer and size are valid only after a flush or close, so it is closed
    // before plain is read.
    fclose(output);
    QByteArray result;
    if (ok)
        result = QByteArray(plain, int(plainSize));
    // The memory stream held plain text (authenticated or not).
    if (plain)
        explicit_bzero(plain, plainSize);
    free(plain);
    return result;
}

bool decryptAttachmentFile(const QByteArray &key, const QString &path, QByteArray &out)
{
    // Cleared first, so a false return never leaves the caller's earlier bytes in out.
    out.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray encrypted = file.readAll();
    file.close();
    if (encrypted.isEmpty())
        return false;
    out = decryptData(key, encrypted);
    return true;
}

bool decryptFileTo(const QByteArray &key, const QString &sourcePath, const QString &targetPath)
{
    KeyHolder holder(key);
    if (!holder.key)
        return false;
    FileCloser input{fopen(QFile::encodeName(sourcePath).constData(), "rbe")};
    if (!input.file)
        return false;
    // The plain text goes to a companion first: a file that fails its
    // tag must never be seen under the target's name.
    const QString partial = targetPath.isEmpty() ? QString() : targetPath + QStringLiteral(".part");
    FileCloser output{partial.isEmpty() ? fopen("/dev/null", "wbe") : openPrivateForWriting(partial)};
    if (!output.file)
        return false;
    bool ok = decrypt_stream(input.file, holder.key, output.file, true) != 0;
    // The close stands left of "&& ok", so it runs even after a failed decryption. /dev/null gets
    // a plain fclose, as fsync fails on such a device and would turn a good check into a failure.
    ok = (partial.isEmpty() ? fclose(output.file) == 0 : finishWrite(output.file)) && ok;
    // fclose left the pointer dangling in the check-only case; null keeps the FileCloser off it.
    output.file = nullptr;
    if (partial.isEmpty())
        return ok;
    if (ok) {
        QFile::remove(targetPath);
        ok = ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(targetPath).constData()) == 0;
    }
    if (!ok)
        QFile::remove(partial);
    return ok;
}

QString sha512HexOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    ZemvoDigest hash(ZemvoDigest::Sha512);
    if (!hash.add(&file))
        return QString();
    // An empty file still has a digest of 128 hex digits, so an empty string means failure and
    // nothing else.
    return QString::fromLatin1(hash.result().toHex());
}

bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    FileCloser output{openPrivateForWriting(path)};
    // No bytes is a valid input: fwrite answers 0, which equals the size, and an empty file is
    // left.
    const bool ok = output.file && fwrite(bytes.constData(), 1, size_t(bytes.size()), output.file) == size_t(bytes.size())
                    && finishWrite(output.file);
    if (!ok)
        QFile::remove(path);
    return ok;
}

QByteArray newAttachmentKey()
{
    return byteArrayFromCFData(randomGCMKey(), true);
}
