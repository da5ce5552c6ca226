#pragma once
// The result a runtime thread leaves for whoever joins it.
#include "rt/Result.h"

#include <mutex>
#include <optional>

namespace urt::rt {

struct RuntimeThreadState {
    void finish(Result<void> result)
    {
        std::lock_guard<std::mutex> guard(lock);
        this->result.emplace(std::move(result));
    }
    std::mutex lock;
    std::optional<Result<void>> result;
};

}  // namespace urt::rt
