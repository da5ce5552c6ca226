#include "ZemvoSessionLog.h"

Q_LOGGING_CATEGORY(lcSession, "zemvo.session")
