#pragma once

#include <QByteArray>

// Short byte values a person reads or types, in Crockford's base-32 alphabet
// "0123456789ABCDEFGHJKMNPQRSTVWXYZ": no padding, no check symbol.

// ceil(8n / 5) characters for n bytes; empty for empty input.
QByteArray crockfordBase32Encode(const QByteArray &data);

// floor(5m / 8) bytes for m characters; empty for empty input. Lower-case
// letters of the alphabet read as their capitals. Any other character (I, L,
// O, U, hyphens, ...) refuses the whole text: the result is empty and *ok, if
// given, is false, so a mistyped code never turns into wrong bytes.
QByteArray crockfordBase32Decode(const QByteArray &text, bool *ok = nullptr);
