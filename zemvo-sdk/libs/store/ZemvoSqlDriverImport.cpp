// Registers the statically linked SQL driver before main. This unit is
// linked whenever the adapter is (it defines zemvoSqlDriverImported, which
// the adapter reads), so the import can never be dropped by the linker.
#include "ZemvoSqlDriverImport.h"

#include <QtPlugin>

Q_IMPORT_PLUGIN(QSQLCipherDriverPlugin)

bool zemvoSqlDriverImported()
{
    return true;
}
