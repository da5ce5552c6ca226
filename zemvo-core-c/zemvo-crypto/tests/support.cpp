#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace zt {

const crypto_engine &engine()
{
    static const crypto_engine e = crypto_engine_get_default();
    return e;
}

Buffer buf(const Bytes &b)
{
    return Buffer(buffer_create_with_bytes(b.data(), b.size()));
}

Buffer buf(const std::string &text)
{
    return Buffer(buffer_create_with_bytes(text.data(), text.size()));
}

Buffer bufHex(const std::string &h)
{
    return buf(fromHex(h));
}

Bytes bytes(const buffer *b)
{
    if (b == nullptr)
        return {};
    return Bytes(b->bytes, b->bytes + b->length);
}

Bytes fromHex(const std::string &h)
{
    Bytes out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

std::string hex(const Bytes &b)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t v : b) {
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

std::string hex(const buffer *b)
{
    return hex(bytes(b));
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

static std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

Fields runPeer(const std::string &script, const Fields &request)
{
    TempDir dir;
    std::string input = dir.path("request");
    {
        std::ofstream out(input);
        for (const auto &[key, value] : request)
            out << key << '=' << value << '\n';
    }
    std::string python = env("ZEMVO_PYTHON3").empty() ? "/usr/bin/python3" : env("ZEMVO_PYTHON3");
    std::string command = python + " " + env("ZEMVO_SOURCE_DIR") + "/zemvo-core-c/zemvo-crypto/tests/" + script +
                          " < " + input;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {{"error", "popen"}};
    std::string output;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    int status = pclose(pipe);
    Fields answer;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            answer[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (status != 0)
        answer["error"] = "exit status " + std::to_string(status);
    return answer;
}

TempDir::TempDir()
{
    std::random_device rd;
    dir_ = (std::filesystem::temp_directory_path() / ("zemvo-crypto-" + std::to_string(rd()) + std::to_string(rd())))
               .string();
    std::filesystem::create_directories(dir_);
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const Bytes &b)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

bool fileExists(const std::string &path)
{
    return std::filesystem::exists(path);
}

}  // namespace zt

namespace zt {

static identity *publicIdentity(const identity *id)
{
    identity *copy = identity_copy(id);
    buffer_destroy_zero(&copy->sig_key->pri_data);
    return copy;
}

Node Device::asNode(bool withPrivateKey) const
{
    identity_chain *chain = identity_chain_create(publicIdentity(ctx()->id_chain->root),
                                                  publicIdentity(ctx()->id_chain->node));
    ephemeral_keypair *pair = ephemeral_keypair_copy(keypair.get());
    if (!withPrivateKey)
        buffer_destroy_zero(&pair->ec_key->pri_data);
    return Node(node_create(buf(devid).release(), chain, pair));
}

Device makeDevice(const std::string &user, const std::string &system, uint64_t keyId)
{
    const crypto_engine &e = engine();
    Buffer systemId = buf(system);
    DevInfo info(dev_info_generate(&e, systemId.get()));
    Buffer identifier = buf(user);
    Device device;
    device.gen.reset(crypto_ctx_gen(&e, info.get(), identifier.get()));
    device.keypair.reset(crypto_ctx_ephemeral_keypair_gen(device.gen->ctx, keyId));
    device.devid = concat({Bytes(system.begin(), system.end()), {0x2f}, Bytes(user.begin(), user.end())});
    return device;
}

}  // namespace zt
