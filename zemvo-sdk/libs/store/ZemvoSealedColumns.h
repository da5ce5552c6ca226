#pragma once

#include "ZemvoSealSite.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

// The text columns of one row that are kept sealed although the row class
// holds them as plain values (names, a shared location, an address).
// Reading opens a stored seal at its site; a value read while no session is
// active is kept sealed until `opened` is asked. A plain text written by an
// older version is taken as it is and sealed at the row's next write.
// Writing reseals only a value that changed since it was read or written,
// so a save of an unchanged row costs no seal, and a seal that did not open
// (another session, a value moved from elsewhere) is written back byte for
// byte instead of being replaced by an empty value. The caller serialises
// access (the row classes use the database mutex).
class ZemvoSealedColumns
{
public:
    QString read(const ZemvoSealSite &site, const QVariant &stored);
    // The plain value of a column read earlier, opening it now if it was
    // read without a session.
    QString opened(const ZemvoSealSite &site);
    // True while the column holds a plain value from an older version.
    bool heldPlain(const QString &column) const;
    // What to bind for the column's current plain value.
    QVariant write(const ZemvoSealSite &site, const QString &plain);

private:
    struct Kept {
        QString plain;
        QByteArray sealed;
        bool opened = false;
    };
    static void open(const ZemvoSealSite &site, Kept &kept);
    QHash<QString, Kept> m_kept;
};
