#pragma once

#include <QLoggingCategory>

// The QML front controller's log category ("zemvo.quick").
Q_DECLARE_LOGGING_CATEGORY(lcQuick)
