/*
 * Defines the lcControl category once for all sources using it.
 */
#include "ZemvoControlLog.h"

Q_LOGGING_CATEGORY(lcControl, "zemvo.control")
