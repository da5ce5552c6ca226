#pragma once

// A private certificate authority for tests, made with the openssl command
// line once per test process: a root, and leaf certificates for "tls.test"
// and "localhost" with EC and RSA keys, plus a leaf from an unrelated root.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace testsupport {

class TestPki {
public:
    static const TestPki &instance()
    {
        static const TestPki pki;
        return pki;
    }

    std::string dir;
    std::string rootPem;      // the test root's certificate
    std::string ecCert, ecKey;   // leaf paths, EC P-256
    std::string rsaCert, rsaKey; // leaf paths, RSA 2048
    std::string strangerCert, strangerKey; // leaf of another root

    static std::string read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ~TestPki()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

private:
    TestPki()
    {
        char tmpl[] = "/tmp/ruzi-tls-pki-XXXXXX";
        if (!mkdtemp(tmpl))
            throw std::runtime_error("mkdtemp");
        dir = tmpl;
        makeRoot("root", "Ruzi Test Root");
        makeRoot("other", "Unrelated Root");
        ecCert = makeLeaf("ec", "root", "-newkey ec -pkeyopt ec_paramgen_curve:P-256");
        rsaCert = makeLeaf("rsa", "root", "-newkey rsa:2048");
        strangerCert = makeLeaf("stranger", "other", "-newkey ec -pkeyopt ec_paramgen_curve:P-256");
        ecKey = dir + "/ec.key";
        rsaKey = dir + "/rsa.key";
        strangerKey = dir + "/stranger.key";
        rootPem = read(dir + "/root.pem");
    }

    void run(const std::string &command)
    {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
            throw std::runtime_error("failed: " + command);
    }

    void makeRoot(const std::string &name, const std::string &cn)
    {
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3 -keyout " + dir + "/"
            + name + ".key -out " + dir + "/" + name + ".pem -subj '/CN=" + cn
            + "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
    }

    std::string makeLeaf(const std::string &name, const std::string &ca, const std::string &keyArgs)
    {
        std::string base = dir + "/" + name;
        std::ofstream(base + ".ext") << "subjectAltName=DNS:tls.test,DNS:localhost\n"
                                        "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        run("openssl req " + keyArgs + " -nodes -keyout " + base + ".key -out " + base + ".csr -subj /CN=tls.test");
        run("openssl x509 -req -in " + base + ".csr -CA " + dir + "/" + ca + ".pem -CAkey " + dir + "/" + ca
            + ".key -CAcreateserial -days 2 -out " + base + ".pem -extfile " + base + ".ext");
        return base + ".pem";
    }
};

} // namespace testsupport
