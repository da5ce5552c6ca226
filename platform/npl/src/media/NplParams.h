// Reading the name and value lists that node and format calls take.
#pragma once

#include "npl/NPLMedia.h"

#include <cstdint>
#include <optional>
#include <string>

namespace npl {

std::optional<int64_t> findParam(const NPLParam *params, const char *name);
int64_t paramInt(const NPLParam *params, const char *name, int64_t fallback);
// A text passed as a pointer in the value; empty when absent.
std::string paramText(const NPLParam *params, const char *name);

} // namespace npl
