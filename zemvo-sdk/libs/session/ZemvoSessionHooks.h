#pragma once

#include <QString>

#include <functional>

class ZemvoDatabaseService;

// What the session needs of services that live above this library (the
// runtime's database service, directory search, the controller's older
// password cache, the key-rotation request). Whoever owns them sets the
// hooks once, on the GUI thread, before the first login; an unset hook
// means the service is not there.
struct ZemvoSessionHooks
{
    std::function<ZemvoDatabaseService *()> databaseService;
    std::function<void(const QString &)> setDirectorySearchServer;
    std::function<void()> clearPasswordCache;
    // Queues a rotate-key request for `number` key pairs.
    std::function<void(int number, bool fallback)> requestKeyRotation;

    static ZemvoSessionHooks &instance();
};
