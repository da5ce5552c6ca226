// Stream encryption and decryption of a file, in MB/s, against a baseline
// that does the same file work with AES-256-GCM in memory: the whole input
// read from the same file, sealed or opened in one call, written whole to
// the same output file and flushed. Both go through stdio on files the page
// cache holds, so the difference is the streaming itself.
#include "BenchTiming.h"
#include "support.h"

#include <openssl/evp.h>

#include <cstdio>

using namespace zt;

namespace {

constexpr size_t kSize = 32u << 20;
constexpr double kMB = 1e6;

void rawGcm(const Bytes &key, const Bytes &in, Bytes &out, bool encrypt)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    uint8_t iv[12] = {0};
    int len = 0;
    EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv, encrypt ? 1 : 0);
    EVP_CipherUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(in.size()));
    EVP_CIPHER_CTX_free(ctx);
}

// The baseline's file work around one in-memory cipher call: reads `size`
// bytes at `offset` of input, writes `skip` bytes of room and the result to
// output from its start, flushes.
void fileGcm(FILE *input, long offset, FILE *output, long skip, const Bytes &key, Bytes &in, Bytes &out,
             bool encrypt)
{
    if (fseek(input, offset, SEEK_SET) != 0 || fread(in.data(), 1, in.size(), input) != in.size())
        std::abort();
    rawGcm(key, in, out, encrypt);
    static const uint8_t room[64] = {0};
    if (fseek(output, 0, SEEK_SET) != 0 || fwrite(room, 1, size_t(skip), output) != size_t(skip)
        || fwrite(out.data(), 1, out.size(), output) != out.size() || fflush(output) != 0)
        std::abort();
}

double megabytesPerSecond(const std::function<void()> &op)
{
    return bench::rate(op, 0.5) * kSize / kMB;
}

}  // namespace

int main()
{
    const crypto_engine &e = engine();
    CipherKey key(e.cipher_key_random(e.default_cipher));
    Bytes rawKey = bytes(key->key_data);
    Bytes plain(kSize);
    for (size_t i = 0; i < plain.size(); i++)
        plain[i] = static_cast<uint8_t>(i * 31 + (i >> 13));
    Bytes scratch(kSize);

    // tmpfile() lives in TMPDIR; the kernel's page cache keeps it in memory.
    FILE *source = tmpfile();
    FILE *sealed = tmpfile();
    FILE *opened = tmpfile();
    if (!source || !sealed || !opened || fwrite(plain.data(), 1, plain.size(), source) != plain.size())
        return 1;
    auto encryptOnce = [&] {
        rewind(source);
        if (!e.encrypt_stream(source, key.get(), sealed))
            std::abort();
    };
    auto decryptOnce = [&] {
        rewind(sealed);
        rewind(opened);
        if (!e.decrypt_stream(sealed, key.get(), opened, true))
            std::abort();
    };
    encryptOnce();
    if (fseek(sealed, 0, SEEK_END) != 0)
        return 1;
    const long header = ftell(sealed) - long(kSize); // the id, IV and tag before the sealed bytes
    if (header <= 0 || header > 64)
        return 1;
    Bytes fileIn(kSize);
    bench::report("stream encrypt (32 MiB file)", "MB/s", "same file reads and writes, in-memory AES-256-GCM",
                  bench::compare([&] { return megabytesPerSecond(encryptOnce); },
                                 [&] {
                                     return megabytesPerSecond([&] {
                                         fileGcm(source, 0, sealed, header, rawKey, fileIn, scratch, true);
                                     });
                                 }));
    encryptOnce();
    FILE *opened2 = tmpfile(); // the baseline's output: the sealed file stays whole for the stream
    if (!opened2)
        return 1;
    bench::report("stream decrypt (32 MiB file)", "MB/s", "same file reads and writes, in-memory AES-256-GCM",
                  bench::compare([&] { return megabytesPerSecond(decryptOnce); },
                                 [&] {
                                     return megabytesPerSecond([&] {
                                         fileGcm(sealed, header, opened2, 0, rawKey, fileIn, scratch, false);
                                     });
                                 }));
    fclose(opened2);
    fclose(source);
    fclose(sealed);
    fclose(opened);
    return 0;
}
