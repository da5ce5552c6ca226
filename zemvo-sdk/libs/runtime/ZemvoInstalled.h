#pragma once

#include <atomic>

// The one installed implementation of an interface that a lower library
// declares and a higher one implements. Until something installs its own,
// a default-constructed Interface (whose calls do nothing) answers. The
// installer keeps ownership and installs null before deleting its object.
template <typename Interface>
class ZemvoInstalled
{
public:
    static Interface &current()
    {
        Interface *installed = slot().load();
        return installed ? *installed : inert();
    }
    static void install(Interface *implementation) { slot().store(implementation); }

private:
    static std::atomic<Interface *> &slot()
    {
        static std::atomic<Interface *> installed{nullptr};
        return installed;
    }
    static Interface &inert()
    {
        static Interface nothing;
        return nothing;
    }
};
