#pragma once

#include <QNetworkProxy>

#include <functional>

class ZemvoRequestContext;

// What the task worker asks of its surroundings, injectable for tests: the
// deferral timer of a delayed context, whether the network is available and
// the proxy of its access managers.
// Set them before the service starts; both are read on the task thread.
namespace ZemvoTaskScheduling {
using Scheduler = std::function<void(ZemvoRequestContext *context, int delayMs)>;
using NetworkProbe = std::function<bool()>;

// Default: a single-shot timer in the context's thread that calls its
// slotProcessDeferredTask.
void schedule(ZemvoRequestContext *context, int delayMs);
void setScheduler(Scheduler scheduler);
// Default: available.
bool isNetworkAvailable();
void setNetworkProbe(NetworkProbe probe);
// The proxy every access manager the worker creates is given. Default: the
// application's proxy settings (which Qt never applies to loopback hosts).
QNetworkProxy accessManagerProxy();
void setAccessManagerProxy(const QNetworkProxy &proxy);
}
