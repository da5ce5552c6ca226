#pragma once

// The random delays before a retry: a recovery after a lost connection and
// a repeated request. The program draws them as ZemvoAppContext does; a
// test gives its object a policy of its own that records the attempts and
// answers short, fixed delays, as it replaces the clocks.
class ZemvoBackoffPolicy
{
public:
    virtual ~ZemvoBackoffPolicy() = default;

    // Seconds before recovery attempt `attempt` (ZemvoAppContext::randomBackoffSeconds).
    virtual int recoverySeconds(int attempt) const;
    // Milliseconds before retry `attempt` of a request whose base delay is
    // `baseMs` (ZemvoAppContext::fibonacciBackoff).
    virtual int retryMs(int attempt, int baseMs) const;
};
