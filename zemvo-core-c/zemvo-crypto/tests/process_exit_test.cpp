// The crypto library stays usable, and frees each thread's state with its
// thread, while a process ends: a thread that is still ending when main
// returns must neither lose its OpenSSL state nor work on a library already
// torn down. Under the leak checker the probe's own exit status also says
// that nothing was lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

TEST(ProcessExit, ThreadStillEndingAtExitUsesAndReleasesItsCryptoState)
{
    FILE *probe = popen(ZEMVO_CRYPTO_EXIT_PROBE " 2>&1", "r");
    ASSERT_NE(nullptr, probe);
    std::string output;
    char chunk[4096];
    size_t read = 0;
    while ((read = fread(chunk, 1, sizeof chunk, probe)) > 0)
        output.append(chunk, read);
    const int status = pclose(probe);
    EXPECT_NE(std::string::npos, output.find("worker: before exit ok, during exit ok\n")) << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << output;
}

} // namespace
