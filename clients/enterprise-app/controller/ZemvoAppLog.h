#pragma once

#include <QLoggingCategory>

// The desktop program's log category ("zemvo.app"); its lines reach the
// runtime's logger through Qt's message handler like every other line.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
