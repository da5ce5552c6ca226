/*
 * Searches a list that ends at a null or empty name; a null list counts as empty, and the first of
 * two equal names wins.
 */
#include "NplParams.h"

#include <cstring>

namespace npl {

std::optional<int64_t> findParam(const NPLParam *params, const char *name)
{
    for (const NPLParam *p = params; p && p->name && *p->name; ++p)
        if (std::strcmp(p->name, name) == 0)
            return p->value;
    return std::nullopt;
}

int64_t paramInt(const NPLParam *params, const char *name, int64_t fallback)
{
    return findParam(params, name).value_or(fallback);
}

std::string paramText(const NPLParam *params, const char *name)
{
    const auto value = findParam(params, name);
    // The integer value carries the pointer itself; the text is copied into the result.
    const char *text = value ? reinterpret_cast<const char *>(intptr_t(*value)) : nullptr;
    return text ? std::string(text) : std::string();
}

} // namespace npl
