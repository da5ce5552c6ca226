#pragma once
// The scripted HTTPS server (scripted_https_server.py) as a test fixture
// member: started with a script of connection entries, killed when
// destroyed. Its certificate chains to the test PKI's root.
#include "TestPki.h"

#include "ReadyProcess.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ruzi::test {

// One connection entry of the script.
struct ScriptEntry {
    std::string response;
    std::size_t record = 16384;
    std::string end = "notify";
    std::string mode = "tls";
};

class ScriptedHttpsServer {
public:
    ScriptedHttpsServer(const std::vector<ScriptEntry> &script, std::vector<std::string> listen = {"127.0.0.1"},
                        unsigned port = 443)
    {
        std::ofstream(m_process.dir() + "/script.json") << toJson(script);
        const testsupport::TestPki &pki = testsupport::TestPki::instance();
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         ReadyProcess::sourcePath("ruzi-sdk/https-client/tests/support/"
                                                                  "scripted_https_server.py"),
                                         "--cert", pki.ecCert, "--key", pki.ecKey, "--port", std::to_string(port),
                                         "--script", m_process.dir() + "/script.json", "--out", m_process.dir()};
        for (const std::string &a : listen) {
            argv.push_back("--listen");
            argv.push_back(a);
        }
        m_process.start(std::move(argv));
    }

    // The bytes of the n-th request, waiting a bounded time for the file.
    std::string request(int n) const
    {
        std::string path = m_process.dir() + "/request-" + std::to_string(n) + ".bin";
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    static std::string quote(const std::string &text)
    {
        std::string out = "\"";
        for (unsigned char c : text) {
            char buf[8];
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7F) {
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "\"";
    }
    static std::string toJson(const std::vector<ScriptEntry> &script)
    {
        std::string out = "[";
        for (const ScriptEntry &e : script) {
            if (out.size() > 1)
                out += ",";
            out += "{\"mode\":" + quote(e.mode) + ",\"response\":" + quote(e.response)
                   + ",\"record\":" + std::to_string(e.record) + ",\"end\":" + quote(e.end) + "}";
        }
        return out + "]";
    }

    ReadyProcess m_process;
};

} // namespace ruzi::test
