#pragma once

#include "ZemvoMessageMetadata.h"

#include <QList>
#include <QString>

// The https links of a text that a room can save: a run of printable
// characters after "https://" that does not end in "," or ".".
bool validateUrlForPinning(const QString &input);
// Each link of the text once, in the order of the text (only url set).
QList<ZemvoMessageLink> extractPinnableLinks(const QString &text);
