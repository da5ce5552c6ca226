#include "ZemvoHeldValues.h"

namespace ZemvoCore {

ZemvoHeldValues::~ZemvoHeldValues()
{
    for (CFTypeRef value : m_values)
        if (value)
            CFRelease(value);
}

} // namespace ZemvoCore
