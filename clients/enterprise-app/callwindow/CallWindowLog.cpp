/*
 * Defines the one category object behind the header's declaration; logging rules select it by the
 * name given here.
 */
#include "CallWindowLog.h"

Q_LOGGING_CATEGORY(lcCallWindow, "zemvo.callwindow")
