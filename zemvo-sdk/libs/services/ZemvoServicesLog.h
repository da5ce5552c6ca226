#pragma once

#include <QLoggingCategory>

// The message transport's log lines.
Q_DECLARE_LOGGING_CATEGORY(lcServices)
