#pragma once

#include <QString>

// Whether text, trimmed, is an e-mail address: dot-separated atoms or quoted
// strings before the at sign (fewer than 65 of their characters), then a
// host name of alphanumeric labels (each under 64 characters, the last one
// starting with a letter) or a bracketed IPv4 or IPv6 literal; fewer than 255
// characters in all. Letters match in either case. Runs in time linear in the
// length of text, whatever it holds.
bool isValidEmailAddress(const QString &text);

// Whether a word typed in a message looks like a web address: a name of
// letters, digits and hyphens followed by a known suffix such as ".com" and
// nothing or a path; or any text starting with "www." that holds a suffix.
bool looksLikeDomainName(const QString &text);
