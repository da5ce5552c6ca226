// Encapsulate plus decapsulate of 1,400-byte packets through two engines,
// against a bare ChaCha20-Poly1305 seal plus open of what the engine seals:
// the packet padded to a multiple of 16, 1,408 bytes (OpenSSL, key set up
// once), in the same run. Rounds are interleaved; medians compared.
#include "BenchTiming.h"
#include "wireguard/Tunnel.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace wireguard;
using Stopwatch = std::chrono::steady_clock;

namespace {

constexpr std::size_t PacketSize = 1400;
// WireGuard pads the plaintext to a multiple of 16 before sealing it.
constexpr std::size_t SealedSize = (PacketSize + 15) / 16 * 16;
constexpr int PacketsPerRound = 20000;
constexpr int Rounds = 9;

// Two tunnels in one process, joined by buffers instead of sockets: what a writes to wire is
// handed straight to b.
struct Engines {
    // Shared by both tunnels, and nothing in this benchmark advances it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Tunnel> a, b;
    std::vector<uint8_t> packet = std::vector<uint8_t>(PacketSize, 0x42);
    // The spare 64 bytes hold what sealing adds: a 16-byte header, 8 bytes of padding and a
    // 16-byte tag make 1,440 of the 1,464 bytes.
    std::vector<uint8_t> wire = std::vector<uint8_t>(PacketSize + 64), plain = std::vector<uint8_t>(PacketSize + 64);

    Engines()
    {
        StaticSecret ka = StaticSecret::generate(), kb = StaticSecret::generate();
        a = Tunnel::create({ka, kb.publicKey(), std::nullopt, std::nullopt, 1, clock, {}});
        b = Tunnel::create({kb, ka.publicKey(), std::nullopt, std::nullopt, 2, clock, {}});
        // Enough of an IPv4 header for the packet to be recognised: version 4 with a five-word
        // header, and the total length, 1400 = 5 * 256 + 120. The length also tells the receiver
        // where the packet ends and the padding begins.
        packet[0] = 0x45;
        packet[2] = PacketSize >> 8;
        packet[3] = PacketSize & 0xff;
        const uint8_t src[4] = {};
        // The handshake runs once, outside the timing. Input and output buffers alternate between
        // wire and plain, so that no step writes over the packet it is reading.
        TunnelResult init = a->formatHandshakeInitiation(wire, true);
        TunnelResult resp = b->decapsulate(src, init.packet, plain);
        TunnelResult ka2 = a->decapsulate(src, resp.packet, wire);
        b->decapsulate(src, ka2.packet, plain);
    }
    double round()
    {
        const uint8_t src[4] = {};
        auto start = Stopwatch::now();
        for (int i = 0; i < PacketsPerRound; ++i) {
            TunnelResult sealed = a->encapsulate(packet, wire);
            TunnelResult opened = b->decapsulate(src, sealed.packet, plain);
            // Aborts if a packet does not come out as IPv4, as a failed decapsulation would
            // otherwise be timed as if it were real work.
            if (opened.action != Action::WriteToTunnelV4)
                std::abort();
        }
        return std::chrono::duration<double>(Stopwatch::now() - start).count();
    }
};

// The baseline: the cipher alone, with one context for each direction. The struct owns both
// contexts and frees them, so it must not be copied.
struct RawAead {
    EVP_CIPHER_CTX *enc = EVP_CIPHER_CTX_new(), *dec = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> packet = std::vector<uint8_t>(SealedSize, 0x42);
    std::vector<uint8_t> sealed = std::vector<uint8_t>(SealedSize + 16), plain = std::vector<uint8_t>(SealedSize);

    RawAead()
    {
        uint8_t key[32] = {7};
        // Cipher and key are set once. The later calls in round pass null for both, which keeps
        // them and changes just the nonce.
        EVP_EncryptInit_ex(enc, EVP_chacha20_poly1305(), nullptr, key, nullptr);
        EVP_DecryptInit_ex(dec, EVP_chacha20_poly1305(), nullptr, key, nullptr);
    }
    ~RawAead()
    {
        EVP_CIPHER_CTX_free(enc);
        EVP_CIPHER_CTX_free(dec);
    }
    double round()
    {
        uint8_t nonce[12] = {};
        int len = 0;
        auto start = Stopwatch::now();
        for (uint64_t i = 0; i < PacketsPerRound; ++i) {
            // The packet counter fills the last 8 of the 12 nonce bytes and the first 4 stay zero,
            // so each packet in a round has its own nonce.
            std::memcpy(nonce + 4, &i, 8);
            EVP_EncryptInit_ex(enc, nullptr, nullptr, nullptr, nonce);
            EVP_EncryptUpdate(enc, sealed.data(), &len, packet.data(), SealedSize);
            EVP_EncryptFinal_ex(enc, sealed.data() + len, &len);
            // The tag exists only after the final call. It is stored behind the 1,408 sealed
            // bytes, in the 16 extra bytes of the buffer.
            EVP_CIPHER_CTX_ctrl(enc, EVP_CTRL_AEAD_GET_TAG, 16, sealed.data() + SealedSize);
            EVP_DecryptInit_ex(dec, nullptr, nullptr, nullptr, nonce);
            // Must be set before the final decrypt call, which compares it and returns 1 only if
            // it matches.
            EVP_CIPHER_CTX_ctrl(dec, EVP_CTRL_AEAD_SET_TAG, 16, sealed.data() + SealedSize);
            EVP_DecryptUpdate(dec, plain.data(), &len, sealed.data(), SealedSize);
            if (EVP_DecryptFinal_ex(dec, plain.data() + len, &len) != 1)
                std::abort();
        }
        return std::chrono::duration<double>(Stopwatch::now() - start).count();
    }
};


}  // namespace

int main()
{
    Engines engines;
    RawAead raw;
    // One unrecorded round of each, so that first-use costs stay out of the medians.
    engines.round();  // warm-up
    raw.round();
    std::vector<double> engineTimes, rawTimes;
    for (int r = 0; r < Rounds; ++r) {
        engineTimes.push_back(engines.round());
        rawTimes.push_back(raw.round());
    }
    // Packets a second from the median round: 20,000 packets in 0.04 s are 500,000.
    const double engineRate = PacketsPerRound / bench::median(engineTimes);
    const double rawRate = PacketsPerRound / bench::median(rawTimes);
    std::printf("wireguard encapsulate+decapsulate %zu B: %.0f packets/s; raw ChaCha20-Poly1305 seal+open of %zu B: "
                "%.0f packets/s; ratio %.2f (aim >= 0.80)\n",
                PacketSize, engineRate, SealedSize, rawRate, engineRate / rawRate);
    return 0;
}
