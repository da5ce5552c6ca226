#pragma once
// The product's link output: each packet is encapsulated by the WireGuard
// engine, given the routing id, and the batch goes to the edge in sendmmsg
// calls on the edge connection's socket.
#include "link/LinkWriter.h"
#include "wireguard/Tunnel.h"

#include <array>
#include <memory>
#include <vector>

namespace proxy {

class EdgeWriter : public LinkWriter {
public:
    // Datagrams per sendmmsg call.
    static constexpr std::size_t kBatch = 64;

    // Sends on its own duplicate of `edgeFd` (a connected UDP socket).
    EdgeWriter(std::shared_ptr<wireguard::Tunnel> tunnel, std::array<uint8_t, 3> routingId, int edgeFd);
    ~EdgeWriter() override;
    EdgeWriter(const EdgeWriter &) = delete;
    EdgeWriter &operator=(const EdgeWriter &) = delete;

    urt::Result<void> writeBatch(std::span<const std::span<const uint8_t>> packets) override;

private:
    // Encapsulates into the next free message buffer; false when the engine
    // has nothing to send for it.
    bool seal(std::span<const uint8_t> packet);
    urt::Result<void> sendSealed();

    std::shared_ptr<wireguard::Tunnel> tunnel_;
    std::array<uint8_t, 3> routingId_;
    int fd_;
    std::vector<std::vector<uint8_t>> buffers_;  // one per message of a call
    std::vector<std::span<const uint8_t>> sealed_;
};

}  // namespace proxy
