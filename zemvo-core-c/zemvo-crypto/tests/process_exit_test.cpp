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

TEST(ProcessExit, ThreadStillEndingAtExitUsesAndReleasesItsOpenSslState)
{
    const struct {
        const char *name;
        const char *program;
    } probes[] = {
        {"through the crypto library", ZEMVO_CRYPTO_EXIT_PROBE_ENGINE},
        {"OpenSSL only, in a program linking the library", ZEMVO_CRYPTO_EXIT_PROBE_OPENSSL},
    };
    for (const auto &probe : probes) {
        SCOPED_TRACE(probe.name);
        const std::string command = std::string(probe.program) + " 2>&1";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(nullptr, pipe);
        std::string output;
        char chunk[4096];
        size_t read = 0;
        while ((read = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, read);
        const int status = pclose(pipe);
        EXPECT_NE(std::string::npos, output.find("worker: before exit ok, during exit ok\n")) << output;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << output;
    }
}

} // namespace
