#include "ZemvoServicesLog.h"

Q_LOGGING_CATEGORY(lcServices, "zemvo.services")
