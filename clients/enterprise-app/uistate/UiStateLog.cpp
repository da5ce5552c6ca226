/*
 * Defines the category under which the UI-state code logs.
 */
#include "UiStateLog.h"

Q_LOGGING_CATEGORY(lcUiState, "zemvo.uistate")
