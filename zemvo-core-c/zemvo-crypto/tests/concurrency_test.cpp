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

}  // namespace
