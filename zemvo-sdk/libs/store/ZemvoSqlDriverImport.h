#pragma once

// True once the SQL driver "QSQLCIPHER_ZEMVO" is registered with Qt; it is
// imported by static initialisation, so this only anchors the import.
bool zemvoSqlDriverImported();
