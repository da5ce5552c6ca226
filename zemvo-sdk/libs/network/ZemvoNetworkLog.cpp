/*
 * Defines the one category object that the header declares for its users.
 */
#include "ZemvoNetworkLog.h"

Q_LOGGING_CATEGORY(lcNetwork, "zemvo.network")
