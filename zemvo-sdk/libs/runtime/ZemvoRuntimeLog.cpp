#include "ZemvoRuntimeLog.h"

Q_LOGGING_CATEGORY(lcRuntime, "zemvo.runtime")
