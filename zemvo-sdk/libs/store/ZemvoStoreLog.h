#pragma once

#include <QLoggingCategory>

// The store's log category; lines reach the runtime's logger through Qt's
// message handler like every other line.
Q_DECLARE_LOGGING_CATEGORY(lcStore)
