#include "ZemvoBackoffPolicy.h"

#include "ZemvoAppContext.h"

int ZemvoBackoffPolicy::recoverySeconds(int attempt) const
{
    return ZemvoAppContext::randomBackoffSeconds(attempt);
}

int ZemvoBackoffPolicy::retryMs(int attempt, int baseMs) const
{
    return ZemvoAppContext::fibonacciBackoff(attempt, baseMs);
}
