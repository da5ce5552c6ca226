#pragma once

#include <QString>

#include <functional>

// What the session needs of the request layer above it: the key-rotation
// request. ZemvoRuntime fills it (ZemvoRuntimeHooks.cpp) once the request
// exists; until then it stays unset and the key-pair factory logs that no
// request could be made.
struct ZemvoSessionHooks
{
    // Queues a rotate-key request for `number` key pairs.
    std::function<void(int number, bool fallback)> requestKeyRotation;

    static ZemvoSessionHooks &instance();
};
