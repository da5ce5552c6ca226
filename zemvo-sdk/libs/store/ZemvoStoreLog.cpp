#include "ZemvoStoreLog.h"

Q_LOGGING_CATEGORY(lcStore, "zemvo.store")

QString ZemvoStoreLog::userData(const QString &text)
{
    return text; // SHIM: redaction switch of the runtime logger
}
