// Registers the statically linked SQL driver before main. Every program that
// links the driver library is told to keep this unit (the anchor below), so
// the import is never dropped by the linker.
#include "ZemvoSqlDriverImport.h"

#include <QtPlugin>

Q_IMPORT_PLUGIN(QSQLCipherDriverPlugin)

extern "C" {
int zemvo_sqlcipher_driver_anchor = 0;
}

bool zemvoSqlDriverImported()
{
    return true;
}
