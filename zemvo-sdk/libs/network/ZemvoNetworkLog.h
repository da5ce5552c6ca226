#pragma once

#include <QLoggingCategory>

// The network library's log category ("zemvo.network"); lines reach the runtime's
// logger through Qt's message handler like every other line.
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
