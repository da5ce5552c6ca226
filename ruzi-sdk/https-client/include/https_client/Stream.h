#pragma once

#include "https_client/ReceiveBuffer.h"
#include "rt/Async.h"
#include "rt/Result.h"
#include "urt/tls/TlsStream.h"

#include <cstddef>

namespace https_client {

// The reading side of the connection that carried a request. The caller
// owns it, reads the one response with https_read_response and destroys it,
// which closes the connection.
class Stream {
public:
    explicit Stream(urt::tls::ReadHalf reader) : m_reader(std::move(reader)) {}

    // Grows a full buffer (twice its length plus 2,048, at most `limit`
    // bytes of capacity), then reads at least one byte into its free space.
    // A buffer that is full at `limit` fails with invalid data `tooLarge`.
    urt::Async<urt::Result<void>> readMore(ReceiveBuffer &buffer, std::size_t limit, const char *tooLarge);

    // The server ended the connection with close_notify.
    bool closedCleanly() const { return m_reader.peerClosed(); }

private:
    urt::tls::ReadHalf m_reader;
};

} // namespace https_client
