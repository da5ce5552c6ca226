/*
 * Defines the log category, which logging rules address as zemvo.proto.
 */
#include "ZemvoProtoLog.h"

Q_LOGGING_CATEGORY(zemvoProtoLog, "zemvo.proto")
