#pragma once
// The local JSON DNS-over-HTTPS server (doh_server.py) on port 443 of both
// loopback addresses, answering from a zone given as JSON text. Reached as
// "localhost", whose certificate chains to the test PKI's root.
#include "ReadyProcess.h"
#include "TestPki.h"

#include <fstream>
#include <sstream>
#include <string>

namespace ruzi::test {

class DohServer {
public:
    explicit DohServer(const std::string &zoneJson)
    {
        std::ofstream(m_process.dir() + "/zone.json") << zoneJson;
        const testsupport::TestPki &pki = testsupport::TestPki::instance();
        m_process.start({"/usr/bin/python3", ReadyProcess::sourcePath("ruzi-sdk/proxy/tests/support/doh_server.py"),
                         "--cert", pki.ecCert, "--key", pki.ecKey, "--listen", "127.0.0.1", "--listen", "::1",
                         "--zone", m_process.dir() + "/zone.json", "--out", m_process.dir()});
    }

    // One JSON line per query received so far.
    std::string queries() const
    {
        std::ifstream in(m_process.dir() + "/queries.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    ReadyProcess m_process;
};

} // namespace ruzi::test
