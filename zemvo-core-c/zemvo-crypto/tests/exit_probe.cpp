// A process that ends while one of its threads still uses OpenSSL, the way
// a worker can still be ending when a program returns from main. The worker
// draws random bytes (OpenSSL gives it generators of its own), then waits;
// it is let go from an exit handler registered before OpenSSL's first use,
// so every exit handler registered after that has run by then. It draws
// again and ends, and is joined there. Prints "ok" twice when both draws
// worked. Built twice: drawing through the crypto library, and drawing from
// OpenSSL directly (ZEMVO_PROBE_OPENSSL_ONLY), as Qt does in a program that
// links the library without calling it.
#include <zemvocrypto/zemvocrypto.h>

#include <openssl/rand.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

std::mutex lock;
std::condition_variable changed;
bool drawn = false;
bool exiting = false;
std::thread worker;

bool draw()
{
#if ZEMVO_PROBE_OPENSSL_ONLY
    unsigned char bytes[32];
    return RAND_bytes(bytes, sizeof bytes) == 1;
#else
    buffer *bytes = crypto_engine_get_default().crypto_random(32);
    const bool ok = bytes != nullptr;
    buffer_destroy(&bytes);
    return ok;
#endif
}

void work()
{
    const bool before = draw();
    std::unique_lock<std::mutex> held(lock);
    drawn = true;
    changed.notify_all();
    changed.wait(held, [] { return exiting; });
    held.unlock();
    const bool after = draw();
    std::printf("worker: before exit %s, during exit %s\n", before ? "ok" : "failed", after ? "ok" : "failed");
    std::fflush(stdout);
}

void letWorkerEnd()
{
    {
        std::lock_guard<std::mutex> held(lock);
        exiting = true;
    }
    changed.notify_all();
    worker.join();
}

} // namespace

int main()
{
    std::atexit(letWorkerEnd);
    worker = std::thread(work);
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [] { return drawn; });
    held.unlock();
    return draw() ? 0 : 1;
}
