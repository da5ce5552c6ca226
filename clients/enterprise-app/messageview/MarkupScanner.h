#pragma once

#include "DString.h"

#include <QString>

// True when text is not empty and every character is white space.
bool isBlank(const QString &text);

// Marks the formatting markers of a parsed message in place, in one pass:
// "*" bold, "_" italic, "~" strikethrough, "`" inline code and "```" fences
// around a code block. Markers that open and close a span become Marker
// parts of their type; characters that form no span stay as they are.
void scanMarkup(DString &parts);
