#pragma once

#include <QLoggingCategory>

// The conversation control library's log category.
Q_DECLARE_LOGGING_CATEGORY(lcControl)
