#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace ZemvoStoreLog {
// The text itself, or "<redacted>" while the logger's redaction switch is on.
QString userData(const QString &text);
}
