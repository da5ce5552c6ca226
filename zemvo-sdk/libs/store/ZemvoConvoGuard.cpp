#include "ZemvoConvoGuard.h"

namespace ZemvoCore {

ZemvoConvoGuard::ZemvoConvoGuard(ZemvoConvo *convo)
    : QObject(nullptr)
    , m_convo(convo)
{
}

ZemvoConvoGuard::~ZemvoConvoGuard()
{
    m_weak.clear();
}

} // namespace ZemvoCore
