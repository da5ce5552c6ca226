#pragma once

#include <QLoggingCategory>

// Log lines of the sign-in flows.
Q_DECLARE_LOGGING_CATEGORY(lcSignIn)
