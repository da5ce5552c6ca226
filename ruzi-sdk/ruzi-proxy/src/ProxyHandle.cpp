#include "ruzi_proxy/ProxyHandle.h"

namespace ruzi_proxy {

void reportStopped(const ProxyStatusCallback &callback, const urt::Result<void> &threadResult)
{
    if (!threadResult.ok())
        callback.report(ProxyStatus::failure(threadResult.error()));
    callback.report(ProxyStatus::of(StatusCode::Stopped));
}

}  // namespace ruzi_proxy
