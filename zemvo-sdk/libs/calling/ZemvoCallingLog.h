#pragma once

#include <QLoggingCategory>

// The calling library's log category.
Q_DECLARE_LOGGING_CATEGORY(lcCalling)
