#include "ZemvoSearchLog.h"

Q_LOGGING_CATEGORY(lcSearch, "zemvo.search")
