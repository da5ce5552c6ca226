#pragma once

#include <QLoggingCategory>

// The log category of the branding, settings and UI-state objects.
Q_DECLARE_LOGGING_CATEGORY(lcUiState)
