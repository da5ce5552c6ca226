#pragma once

#include "urt/json/ReadResult.h"

#include <string>
#include <string_view>

namespace urt::json {

// The device's X25519 key pair as the host keeps it: both keys as standard
// base64 text of 44 characters. The texts are held unchecked; whoever uses a
// key decodes it.
struct KeyPair {
    std::string priv_key;
    std::string pub_key;

    bool operator==(const KeyPair &) const = default;
};

ReadResult<KeyPair> readKeyPair(std::string_view text);
KeyPair readKeyPairValue(JsonReader &reader);
// Compact, "priv_key" first.
void writeKeyPair(std::string &out, const KeyPair &pair);

} // namespace urt::json
