#pragma once

#include <QLoggingCategory>

// The call window's log category.
Q_DECLARE_LOGGING_CATEGORY(lcCallWindow)
