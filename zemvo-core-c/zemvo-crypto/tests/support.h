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

namespace zt {

using Identity = std::unique_ptr<identity, Deleter<identity, identity_destroy>>;
using Chain = std::unique_ptr<identity_chain, Deleter<identity_chain, identity_chain_destroy>>;
using Keypair = std::unique_ptr<ephemeral_keypair, Deleter<ephemeral_keypair, ephemeral_keypair_destroy>>;
using Node = std::unique_ptr<node, Deleter<node, node_destroy>>;
using Fingerprint = std::unique_ptr<fingerprint, Deleter<fingerprint, fingerprint_destroy>>;
using DevInfo = std::unique_ptr<dev_info, Deleter<dev_info, dev_info_destroy>>;
using RootKeys = std::unique_ptr<root_keys, Deleter<root_keys, root_keys_destroy>>;
using StorageKeys = std::unique_ptr<storage_keys, Deleter<storage_keys, storage_keys_destroy>>;
using Ctx = std::unique_ptr<crypto_ctx, Deleter<crypto_ctx, crypto_ctx_destroy>>;
using GenResult = std::unique_ptr<crypto_ctx_gen_result, Deleter<crypto_ctx_gen_result, crypto_ctx_gen_result_destroy>>;
using Packet = std::unique_ptr<packet, Deleter<packet, packet_destroy>>;
using Payload = std::unique_ptr<payload, Deleter<payload, payload_destroy>>;

inline void destroyArrayOfItems(crypto_array **array)
{
    crypto_array_destroy(array, true);
}
using Array = std::unique_ptr<crypto_array, Deleter<crypto_array, destroyArrayOfItems>>;

// A user's device as the library knows it: a context of its own and, for
// receiving, a current ephemeral key pair.
struct Device {
    GenResult gen;
    Keypair keypair;
    Bytes devid;

    const crypto_ctx *ctx() const { return gen->ctx; }
    // The device as a recipient node, public parts only unless asked.
    Node asNode(bool withPrivateKey = false) const;
};

Device makeDevice(const std::string &user, const std::string &system, uint64_t keyId);

}  // namespace zt
