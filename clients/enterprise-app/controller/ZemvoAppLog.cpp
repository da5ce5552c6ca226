/*
 * Defines the lcApp category object that logging calls such as qCDebug(lcApp) use.
 */
#include "ZemvoAppLog.h"

Q_LOGGING_CATEGORY(lcApp, "zemvo.app")
