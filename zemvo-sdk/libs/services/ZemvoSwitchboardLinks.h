#pragma once

#include "ZemvoBackoffPolicy.h"
#include "ZemvoSwitchboardTypes.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The push channel's settings and waits: mock mode, the back-off draws and
// the intervals. defaults() reads the process's mode; tests record the
// draws and shorten the waits (nothing sleeps for a real interval).
struct ZemvoSwitchboardLinks {
    bool mockMode = false;

    // The recovery and validation retry delays.
    std::shared_ptr<const ZemvoBackoffPolicy> backoff = std::make_shared<ZemvoBackoffPolicy>();
    int connectWaitMs = 5000;
    int loginWaitMs = 10000;
    int heartbeatMs = 15000;
    int resumeDelayMs = 2000;
    // Milliseconds per second of a recovery back-off.
    int backoffUnitMs = 1000;
    quint16 mockPort = 22222;

    static ZemvoSwitchboardLinks defaults();
};
