#pragma once

#include <QString>

// Replaces every occurrence of word in text that stands alone: preceded by
// the start of text or white space and followed by the end of text or
// white space. Case-sensitive.
void replaceWholeWord(QString &text, const QString &word, const QString &replacement);

// The emoticons a sent message turns into emoji characters.
namespace Emoticons {
// Applies every emoticon rule, in table order, as whole words.
void convert(QString &text);
}
