#include "ZemvoQuickLog.h"

Q_LOGGING_CATEGORY(lcQuick, "zemvo.quick")
