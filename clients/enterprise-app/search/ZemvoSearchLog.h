#pragma once

#include <QLoggingCategory>

// The message search's log category ("zemvo.search").
Q_DECLARE_LOGGING_CATEGORY(lcSearch)
