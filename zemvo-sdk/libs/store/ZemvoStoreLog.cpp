#include "ZemvoStoreLog.h"

Q_LOGGING_CATEGORY(lcStore, "zemvo.store")
