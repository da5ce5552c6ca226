#pragma once

#include <QLoggingCategory>

// The session library's log category ("zemvo.session"); lines reach the runtime's
// logger through Qt's message handler like every other line.
Q_DECLARE_LOGGING_CATEGORY(lcSession)
