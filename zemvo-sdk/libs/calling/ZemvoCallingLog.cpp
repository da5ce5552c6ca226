/*
 * Defines the category under the name that logging rules filter on.
 */
#include "ZemvoCallingLog.h"

Q_LOGGING_CATEGORY(lcCalling, "zemvo.calling")
