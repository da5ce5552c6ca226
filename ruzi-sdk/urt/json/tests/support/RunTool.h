#pragma once

// Runs an independent tool (jq, Debian's python3) for cross-checks: feeds it
// input on stdin through a temporary file and returns what it printed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace testsupport {

inline std::string python3()
{
    const char *p = std::getenv("ZEMVO_PYTHON3");
    return p && *p ? p : "/usr/bin/python3";
}

// Quotes one argument for /bin/sh.
inline std::string shellQuote(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs `command` with `input` on stdin; the exit status goes to *status.
inline std::string runTool(const std::string &command, const std::string &input, int *status = nullptr)
{
    char path[] = "/tmp/ruzi-tool-input-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return {};
    ::close(fd);
    std::ofstream(path, std::ios::binary) << input;
    std::string out;
    FILE *pipe = popen((command + " < " + path).c_str(), "r");
    if (pipe) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        int rc = pclose(pipe);
        if (status)
            *status = rc;
    }
    std::remove(path);
    return out;
}

} // namespace testsupport
