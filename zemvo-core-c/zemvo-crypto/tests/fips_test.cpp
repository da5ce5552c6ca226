// FIPS mode at start-up. This file is built twice, once with the FIPS
// set-up compiled to require FIPS mode and once to fall back; the build
// defines ZEMVO_FIPS_REQUIRED_BUILD to say which.
#include <zemvocrypto/zemvocrypto.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdlib>

namespace {

bool fipsAvailable()
{
    return OSSL_PROVIDER_available(nullptr, "fips") == 1;
}

// Two engine requests and one use; the process ends with 0 when it works.
void startTwiceAndEncrypt()
{
    crypto_engine first = crypto_engine_get_default();
    crypto_engine second = crypto_engine_get_default();
    cipher_key *key = second.cipher_key_random(first.default_cipher);
    bool works = key != nullptr && key->key_data->length == 32;
    cipher_key_destroy(&key);
    std::exit(works ? 0 : 1);
}

#if ZEMVO_FIPS_REQUIRED_BUILD

TEST(FipsRequiredDeathTest, EngineEndsTheProcessWithoutFipsMode)
{
    if (fipsAvailable())
        GTEST_SKIP() << "this machine has a FIPS provider";
    EXPECT_EXIT(startTwiceAndEncrypt(), testing::KilledBySignal(SIGABRT), "^$") << "abort, and no message";
}

#else

TEST(FipsOptionalDeathTest, EngineLogsOnceAndRuns)
{
    if (fipsAvailable())
        GTEST_SKIP() << "this machine has a FIPS provider";
    EXPECT_EXIT(startTwiceAndEncrypt(), testing::ExitedWithCode(0), "^zemvo-crypto: FIPS mode[^\n]*\n$");
}

#endif

TEST(Fips, ModeOfTheProcessIsWhatTheEngineReports)
{
    if (!ZEMVO_FIPS_REQUIRED_BUILD || fipsAvailable()) {
        crypto_engine e = crypto_engine_get_default();
        EXPECT_NE(nullptr, e.crypto_random);
        EXPECT_EQ(fipsAvailable(), EVP_default_properties_is_fips_enabled(nullptr) == 1);
    }
}

}  // namespace
