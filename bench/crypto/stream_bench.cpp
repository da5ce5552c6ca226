// Stream encryption and decryption of a file, in MB/s, against raw
// AES-256-GCM over the same bytes in memory.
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
    bench::report("stream encrypt (32 MiB file)", "MB/s", "raw AES-256-GCM",
                  bench::compare([&] { return megabytesPerSecond(encryptOnce); },
                                 [&] { return megabytesPerSecond([&] { rawGcm(rawKey, plain, scratch, true); }); }));
    encryptOnce();
    bench::report("stream decrypt (32 MiB file)", "MB/s", "raw AES-256-GCM",
                  bench::compare([&] { return megabytesPerSecond(decryptOnce); },
                                 [&] { return megabytesPerSecond([&] { rawGcm(rawKey, plain, scratch, false); }); }));
    fclose(source);
    fclose(sealed);
    fclose(opened);
    return 0;
}
