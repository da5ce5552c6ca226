// The first engine requests of a process may race: set-up must happen
// exactly once, and the engine must then work from every thread.
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zt;

namespace {

TEST(Concurrency, FirstUseFromManyThreads)
{
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            crypto_engine e = crypto_engine_get_default();
            for (int i = 0; i < 20; i++) {
                CipherKey key(e.cipher_key_random(e.default_cipher));
                Buffer plain = buf(std::string("shared engine"));
                CipherResult sealed(e.cipher_encrypt(plain.get(), nullptr, key.get(), nullptr));
                Buffer back(e.cipher_decrypt(sealed.get(), nullptr, key.get(), true));
                if (!buffer_is_equal(plain.get(), back.get(), nullptr))
                    failures++;
            }
        });
    }
    go = true;
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
}

// A key is parsed on its first use and kept: threads that share one key
// from its first use on must all see a working key.
TEST(Concurrency, SharedKeyFromItsFirstUse)
{
    const crypto_engine &e = engine();
    EcKey made(e.ec_rand_keypair(e.default_curve));
    EcKey peer(e.ec_rand_keypair(e.default_curve));
    Buffer expected(e.gen_shared_secret(made.get(), peer.get()));
    for (int round = 0; round < 3; round++) {
        // Built from bytes, so nothing is parsed yet.
        EcKey shared(ec_key_create(made->curve, buffer_copy(made->pub_data), buffer_copy(made->pri_data)));
        EcKey peerCopy(ec_key_create(peer->curve, buffer_copy(peer->pub_data), nullptr));
        std::atomic<bool> go{false};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; t++) {
            threads.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                Buffer data = buf(std::string("thread ") + std::to_string(t));
                EcdsaResult sig(e.ec_sign(shared.get(), data.get(), *digest_find(DIGEST_ID_SHA512)));
                Buffer secret(e.gen_shared_secret(shared.get(), peerCopy.get()));
                if (!sig || !e.ec_verify(sig.get(), shared.get(), data.get()) ||
                    !buffer_is_equal(secret.get(), expected.get(), nullptr))
                    failures++;
            });
        }
        go = true;
        for (std::thread &t : threads)
            t.join();
        EXPECT_EQ(0, failures.load());
    }
}

}  // namespace
