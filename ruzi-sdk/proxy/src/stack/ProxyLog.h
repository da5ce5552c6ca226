#pragma once
// Log lines of the local proxy and the translation (target "proxy"). The
// message is only built when its level is enabled.
#include "log/Log.h"

#include <string>

namespace proxy {

template <class MakeMessage>
void logProxy(urt::log::Level level, MakeMessage &&makeMessage)
{
    if (urt::log::enabled(level))
        urt::log::write(level, "proxy", std::string(makeMessage()));
}

}  // namespace proxy
