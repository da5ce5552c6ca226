#include "ruzi_proxy/ProxyStatusCallback.h"

#include "ruzi_proxy/HostText.h"

namespace ruzi_proxy {

void ProxyStatusCallback::report(const ProxyStatus &status) const
{
    if (!callback_)
        return;
    if (!status.error) {
        (void)callback_(static_cast<int32_t>(status.code), nullptr, userData_);
        return;
    }
    withHostText(status.error->describe(), [&](const char *text) {
        (void)callback_(static_cast<int32_t>(StatusCode::Disconnected), text, userData_);
    });
}

}  // namespace ruzi_proxy
