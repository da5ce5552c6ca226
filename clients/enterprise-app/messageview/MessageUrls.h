#pragma once

#include <QString>
#include <QStringList>

// Every web address in a message text ("http://", "https://" or "www."
// followed by anything but white space and angle brackets or quotes), in
// order of first occurrence, each once. Trailing sentence punctuation is
// not part of an address.
QStringList extractMessageUrls(const QString &text);
