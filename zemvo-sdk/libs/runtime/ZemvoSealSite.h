#pragma once

#include <QString>

// Where a sealed column value is stored: its table, its column and the
// stable identity of its row (see docs/local-store.md, "Sealed values").
// A seal binds the value to its site, so a value copied into another row
// or column does not open there.
struct ZemvoSealSite {
    QString table;
    QString column;
    QString row;

    // The account row: a store holds one account, under a fixed identity.
    static ZemvoSealSite account(const QString &column);
};
