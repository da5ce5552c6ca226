#pragma once

#include "AddressBookEntry.h"

// Reads the name, e-mail addresses and phone numbers of one vCard (2.1,
// 3.0 or 4.0). Folded lines are joined, property groups ("item1.EMAIL")
// and parameters are ignored, escaped characters are restored; everything
// else of the card is left out. A card without any address gives an entry
// without addresses.
class VCardReader
{
public:
    static AddressBookEntry read(const QString &vcard);

private:
    static QStringList unfoldedLines(const QString &vcard);
    static QString unescaped(const QString &value);
    static QString nameFromParts(const QString &value);
};
