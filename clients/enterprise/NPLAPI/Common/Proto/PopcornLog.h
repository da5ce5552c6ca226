#pragma once

#include <QLoggingCategory>

// The conference-hub network layer's log category.
Q_DECLARE_LOGGING_CATEGORY(lcPopcorn)
