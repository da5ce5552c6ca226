#include "ZemvoSwitchboardLinks.h"

#include "ZemvoProcessValues.h"

ZemvoSwitchboardLinks ZemvoSwitchboardLinks::defaults()
{
    ZemvoSwitchboardLinks links;
    links.mockMode = ZemvoProcessValues::instance().runtimeMode == ZemvoRuntimeModeMockServer;
    return links;
}
