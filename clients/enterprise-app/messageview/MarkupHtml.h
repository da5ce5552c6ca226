#pragma once

#include "DString.h"

#include <QString>

// The display markup of a scanned message text (see scanMarkup): plain text
// escaped, emoji as image tags, and the marked spans as bold, italic,
// strikethrough, inline code and code blocks. Only the markers a scan made
// produce tags, so the text itself never adds markup of its own. Spans that
// overlap are closed and reopened so that the tags always nest; a span left
// open by the text is closed at its end. No state; any thread.
QString markupDisplayHtml(const DString &parts, bool smallEmojis = false);
