#pragma once
// Shell commands of the namespace tests: the scripts' folder, and a command's
// output (stdout and stderr) with its exit status.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <utility>

namespace ruzi_proxy::test {

inline std::string here()
{
    return std::string(std::getenv("ZEMVO_SOURCE_DIR")) + "/ruzi-sdk/ruzi-proxy/tests";
}

inline std::pair<std::string, int> run(const std::string &command)
{
    std::string out;
    FILE *p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return {"", -1};
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = ::pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace ruzi_proxy::test
