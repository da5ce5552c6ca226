// Test helpers: owning handles for the library's values, byte helpers and
// the bridge to the Python peers used as independent implementations.
#pragma once

#include <zemvocrypto/zemvocrypto.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zt {

template <typename T, void (*Destroy)(T **)>
struct Deleter {
    void operator()(T *p) const { Destroy(&p); }
};

using Buffer = std::unique_ptr<buffer, Deleter<buffer, buffer_destroy_zero>>;
using CipherKey = std::unique_ptr<cipher_key, Deleter<cipher_key, cipher_key_destroy>>;
using CipherResult = std::unique_ptr<cipher_result, Deleter<cipher_result, cipher_result_destroy>>;
using EcKey = std::unique_ptr<ec_key, Deleter<ec_key, ec_key_destroy>>;
using EcdsaResult = std::unique_ptr<ecdsa_result, Deleter<ecdsa_result, ecdsa_result_destroy>>;
using KdfMeta = std::unique_ptr<kdf_meta, Deleter<kdf_meta, kdf_meta_destroy>>;
using KdfResult = std::unique_ptr<kdf_result, Deleter<kdf_result, kdf_result_destroy>>;

using Bytes = std::vector<uint8_t>;
using Fields = std::map<std::string, std::string>;

const crypto_engine &engine();

Buffer buf(const Bytes &bytes);
Buffer buf(const std::string &text);
Buffer bufHex(const std::string &hex);
Bytes bytes(const buffer *b);
Bytes fromHex(const std::string &hex);
std::string hex(const buffer *b);
std::string hex(const Bytes &bytes);
Bytes concat(std::initializer_list<Bytes> parts);

// Runs tests/<script> under Debian's interpreter ($ZEMVO_PYTHON3) with one
// "key=value" request per line on stdin and parses the answer in the same
// form. Values are hex unless the key is "op".
Fields runPeer(const std::string &script, const Fields &request);

// A fresh directory under the system temp folder, removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

Bytes readFile(const std::string &path);
void writeFile(const std::string &path, const Bytes &bytes);
bool fileExists(const std::string &path);

}  // namespace zt
