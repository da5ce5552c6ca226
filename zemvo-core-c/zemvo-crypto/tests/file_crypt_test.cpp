// File encryption: stream and path forms, the temporary file and the
// no-replace rule.
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

using namespace zt;

namespace {

// Encrypts and decrypts files in a directory of the test's own and judges the result by what is on
// disk. Input is a fixed byte pattern that repeats every 256 bytes, so a failure can be
// reproduced. A typical test encrypts with the fixture's helper, changes the file or the
// destination, then checks both the return value and that neither the output nor its ".temp"
// neighbour remains. The stream tests work on open handles instead and look at file positions.
Bytes content(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(i * 13 + 5);
    return b;
}

class FileCrypt : public testing::Test {
protected:
    const crypto_engine &e = engine();
    TempDir dir;
    CipherKey gcm{e.cipher_key_random(*cipher_find(CIPHER_ID_AES_256_GCM))};
    CipherKey ctr{e.cipher_key_random(*cipher_find(CIPHER_ID_AES_256_CTR))};

    // Writes the text to "plain", replacing what an earlier call left there, and encrypts it to
    // the given name. That name must still be free, since encrypt_file refuses an existing
    // destination. A failure is recorded but the path is returned all the same.
    std::string encrypted(const Bytes &plain, const cipher_key *key, const std::string &name = "enc")
    {
        writeFile(dir.path("plain"), plain);
        EXPECT_TRUE(e.encrypt_file(key, dir.path("plain").c_str(), dir.path(name).c_str()));
        return dir.path(name);
    }

    // A refused operation must leave nothing under the final name and also no ".temp" file, which
    // could hold part of the decrypted text.
    void expectNoOutput(const std::string &path)
    {
        EXPECT_FALSE(fileExists(path)) << path;
        EXPECT_FALSE(fileExists(path + ".temp")) << path;
    }
};

class FileRoundTrip : public FileCrypt, public testing::WithParamInterface<std::tuple<int32_t, size_t>> {};

TEST_P(FileRoundTrip, HeaderThenTextOfPlainLength)
{
    const auto [cipherId, size] = GetParam();
    const cipher_key *key = cipherId == CIPHER_ID_AES_256_GCM ? gcm.get() : ctr.get();
    Bytes plain = content(size);
    std::string enc = encrypted(plain, key);
    Bytes file = readFile(enc);
    // The header is the cipher byte and the IV, plus the tag for GCM: 1 + 12 + 16 = 29, or 1 + 16
    // = 17 for CTR.
    size_t header = cipherId == CIPHER_ID_AES_256_GCM ? 29 : 17;
    ASSERT_EQ(header + size, file.size());
    EXPECT_EQ(cipherId, file[0]);
    EXPECT_FALSE(fileExists(enc + ".temp"));
    ASSERT_TRUE(e.decrypt_file(key, enc.c_str(), dir.path("dec").c_str(), false));
    EXPECT_EQ(plain, readFile(dir.path("dec")));

    if (cipherId == CIPHER_ID_AES_256_GCM && size > 0) {
        // The slices follow the GCM layout: IV in bytes 1 to 12, tag in 13 to 28, text from 29 on.
        // A peer that agrees rules out an error made alike in both of the engine's directions.
        Fields got = runPeer("crypto_peer.py", {{"op", "gcm_decrypt"},
                                                {"key", hex(key->key_data)},
                                                {"iv", hex(Bytes(file.begin() + 1, file.begin() + 13))},
                                                {"tag", hex(Bytes(file.begin() + 13, file.begin() + 29))},
                                                {"ct", hex(Bytes(file.begin() + 29, file.end()))}});
        EXPECT_EQ(hex(plain), got["plain"]) << "an independent reader of the file";
    }
}

// Two ciphers times eight sizes. They cover the empty file and both sides of 4096, then 256 KiB
// exactly and twice that plus three bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, FileRoundTrip,
                         testing::Combine(testing::Values(CIPHER_ID_AES_256_GCM, CIPHER_ID_AES_256_CTR),
                                          testing::Values(0, 1, 4095, 4096, 4097, 3 * 4096 + 17, 256 * 1024,
                                                          2 * 256 * 1024 + 3)));

TEST_F(FileCrypt, TamperedFileLeavesNoOutput)
{
    std::string enc = encrypted(content(5000), gcm.get());
    Bytes good = readFile(enc);
    // Touches the cipher byte, both ends of the IV, both ends of the tag, the first byte of the
    // text, one 4096 bytes into it and the last. GCM can judge the tag only after all the text is
    // read, so late damage also tests the cleanup.
    for (size_t at : {size_t{0}, size_t{1}, size_t{12}, size_t{13}, size_t{28}, size_t{29}, size_t{4096 + 29},
                      good.size() - 1}) {
        Bytes bad = good;
        bad[at] ^= 0x20;
        writeFile(dir.path("bad"), bad);
        EXPECT_FALSE(e.decrypt_file(gcm.get(), dir.path("bad").c_str(), dir.path("out").c_str(), true)) << at;
        expectNoOutput(dir.path("out"));
    }
    Bytes truncated(good.begin(), good.end() - 1);
    writeFile(dir.path("short"), truncated);
    EXPECT_FALSE(e.decrypt_file(gcm.get(), dir.path("short").c_str(), dir.path("out").c_str(), true));
    expectNoOutput(dir.path("out"));
    // Ends inside the header: 20 bytes hold the cipher byte, the IV and 7 of the 16 tag bytes.
    writeFile(dir.path("header"), Bytes(good.begin(), good.begin() + 20));
    EXPECT_FALSE(e.decrypt_file(gcm.get(), dir.path("header").c_str(), dir.path("out").c_str(), true));
    expectNoOutput(dir.path("out"));
}

TEST_F(FileCrypt, HeaderRules)
{
    std::string enc = encrypted(content(100), ctr.get());
    FILE *in = fopen(enc.c_str(), "rb");
    FILE *out = tmpfile();
    EXPECT_FALSE(e.decrypt_stream(in, ctr.get(), out, true)) << "unauthenticated file refused";
    // Position 1 shows that the cipher byte alone decided it, before any of the IV was read.
    EXPECT_EQ(1, ftell(in)) << "refused at its first byte";
    fclose(in);
    fclose(out);

    Bytes unknown = readFile(enc);
    unknown[0] = 0x05;
    writeFile(dir.path("unknown"), unknown);
    EXPECT_FALSE(e.decrypt_file(ctr.get(), dir.path("unknown").c_str(), dir.path("out").c_str(), false));
    // The file names CTR and the key is for GCM; the key's cipher has to match the one in the
    // header.
    EXPECT_FALSE(e.decrypt_file(gcm.get(), enc.c_str(), dir.path("out").c_str(), false)) << "key of another cipher";
    expectNoOutput(dir.path("out"));
}

TEST_F(FileCrypt, ExistingDestinationIsKept)
{
    Bytes previous = content(7);
    writeFile(dir.path("dest"), previous);
    writeFile(dir.path("plain"), content(300));
    EXPECT_FALSE(e.encrypt_file(gcm.get(), dir.path("plain").c_str(), dir.path("dest").c_str()));
    EXPECT_EQ(previous, readFile(dir.path("dest")));
    EXPECT_FALSE(fileExists(dir.path("dest.temp")));

    std::string enc = encrypted(content(300), gcm.get());
    EXPECT_FALSE(e.decrypt_file(gcm.get(), enc.c_str(), dir.path("dest").c_str(), true));
    EXPECT_EQ(previous, readFile(dir.path("dest")));
    // A source that can't be opened must not leave an empty destination behind.
    EXPECT_FALSE(e.encrypt_file(gcm.get(), dir.path("missing").c_str(), dir.path("new").c_str()));
    expectNoOutput(dir.path("new"));
}

// The temporary file holds a decrypted attachment while it is written: it
// is this user's alone whatever the umask, and a name planted in advance
// (a symlink to a file elsewhere, or a stale file) is never written through.
TEST_F(FileCrypt, TemporaryFileIsPrivateAndNeverFollowed)
{
    std::string enc = encrypted(content(5000), gcm.get());
    // Under this umask an ordinary file created with 0666 would get 0644, so finding 0600 proves
    // that the mode was asked for explicitly.
    mode_t previous = umask(022);
    file_transaction *t = file_transaction_open(enc.c_str(), dir.path("open").c_str());
    // The umask belongs to the whole process, so it is restored before the assertion, which may
    // leave the test early.
    umask(previous);
    ASSERT_NE(nullptr, t);
    struct stat st {};
    ASSERT_EQ(0, lstat(dir.path("open.temp").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    file_transaction_destroy(&t);

    struct {
        const char *name;
        bool symlink;
    } planted[] = {{"via-link", true}, {"stale", false}};
    for (const auto &p : planted) {
        Bytes bystander = content(11);
        writeFile(dir.path("bystander"), bystander);
        std::string temp = dir.path(p.name) + ".temp";
        if (p.symlink)
            ASSERT_EQ(0, symlink(dir.path("bystander").c_str(), temp.c_str()));
        else
            writeFile(temp, bystander);
        ASSERT_TRUE(e.decrypt_file(gcm.get(), enc.c_str(), dir.path(p.name).c_str(), true)) << p.name;
        EXPECT_EQ(content(5000), readFile(dir.path(p.name))) << p.name;
        EXPECT_EQ(bystander, readFile(dir.path("bystander"))) << p.name;
        // lstat looks at the name itself. With stat, a link whose target is gone would seem to be
        // absent.
        EXPECT_NE(0, lstat(temp.c_str(), &st)) << p.name;
        ASSERT_EQ(0, lstat(dir.path(p.name).c_str(), &st));
        // The destination must be a file of its own; had the planted link been renamed into place,
        // this would find a symlink.
        EXPECT_TRUE(S_ISREG(st.st_mode)) << p.name;
    }
}

TEST_F(FileCrypt, StreamsUseTheCallersPositions)
{
    Bytes plain = content(6000);
    FILE *in = tmpfile();
    FILE *out = tmpfile();
    fwrite(plain.data(), 1, plain.size(), in);
    fseek(in, 1000, SEEK_SET);
    // Leaves the output positioned at 11. The final length of 5029 and not 5040 shows that
    // encryption writes from the start of the output, while the input is read from its current
    // position, 1000.
    fwrite("stale bytes", 1, 11, out);
    ASSERT_TRUE(e.encrypt_stream(in, gcm.get(), out));
    fseek(out, 0, SEEK_END);
    EXPECT_EQ(29 + 5000, ftell(out));
    // Encryption leaves the position at the end, and decrypt_stream reads from where the stream
    // stands.
    rewind(out);
    FILE *back = tmpfile();
    ASSERT_TRUE(e.decrypt_stream(out, gcm.get(), back, true));
    EXPECT_EQ(5000, ftell(back));
    rewind(back);
    Bytes got(5000);
    EXPECT_EQ(5000u, fread(got.data(), 1, got.size(), back));
    EXPECT_EQ(Bytes(plain.begin() + 1000, plain.end()), got);
    fclose(in);
    fclose(out);
    fclose(back);
    EXPECT_FALSE(e.encrypt_stream(nullptr, gcm.get(), out));
}

}  // namespace
