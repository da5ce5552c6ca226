#pragma once
// The tunnel SDK's one hex digit reader. The SDK links no library of the
// client (not the crypto library, whose hex_decode the client's layers
// share), so it keeps this one of its own.

namespace urt::text {

// The value of a hex digit (either case); -1 for any other character.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace urt::text
