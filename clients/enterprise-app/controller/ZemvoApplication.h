#pragma once

// The program's application object: one instance per user. A second start
// by the same user reaches the first (at most 1000 ms), which emits
// instanceStarted and raises its window, and ends with exit code 0 inside
// this constructor.

#include "SingleApplication.h"

class ZemvoApplication : public SingleApplication
{
    Q_OBJECT
public:
    static constexpr int kInstanceTimeoutMs = 1000;

    ZemvoApplication(int &argc, char **argv);
    ~ZemvoApplication() override;

    // The process's application object; null before and after it lives.
    static ZemvoApplication *instance();
};
