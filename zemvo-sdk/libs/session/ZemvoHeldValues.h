#pragma once

#include "ZemvoSession.h"

#include <CoreFoundation/CoreFoundation.h>

#include <QList>

namespace ZemvoCore {

// The core values made for one call into the core library, released
// together when the call is done: `held(cfStringFromQString(text))` passes
// the value on and keeps it for the release. Null values are kept and
// skipped.
class ZemvoHeldValues
{
public:
    ZemvoHeldValues() = default;
    // Releases every value kept.
    ~ZemvoHeldValues();

    template <typename T> T operator()(T value)
    {
        m_values.append(value);
        return value;
    }

private:
    // Each value is released once: never copied.
    ZemvoHeldValues(const ZemvoHeldValues &) = delete;
    ZemvoHeldValues &operator=(const ZemvoHeldValues &) = delete;

    QList<CFTypeRef> m_values;
};

// The core handle of a session the caller holds for the call; null without
// a session.
inline ZemvoSessionRef sessionHandle(const ZemvoSession::Ptr &session)
{
    return session ? session->handle() : nullptr;
}

} // namespace ZemvoCore
