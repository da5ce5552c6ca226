#pragma once

#include <QLoggingCategory>

// The runtime library's log category ("zemvo.runtime"); lines reach the runtime's
// logger through Qt's message handler like every other line.
Q_DECLARE_LOGGING_CATEGORY(lcRuntime)
