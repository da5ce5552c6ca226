#pragma once
// The SDK's file logger: spdlog writing to a file opened for appending with
// mode 0600, installed as the sink of the logging facade.
#include <string>

namespace ruzi_proxy {

// Opens (creating when missing) the file; false when it cannot be opened.
// On success the facade's lines go to this file from now on.
bool installFileLogger(const std::string &path);

}  // namespace ruzi_proxy
