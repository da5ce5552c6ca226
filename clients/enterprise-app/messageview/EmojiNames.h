#pragma once

#include <QSet>
#include <QString>
#include <QVector>

// The emoji the client has images for, by name: the code points in
// lower-case hexadecimal without leading zeros, joined with "-". The image
// of name N is the resource ":/images/twemojis/N.png".
class EmojiNames
{
public:
    static QString imagePrefix() { return QStringLiteral(":/images/twemojis/"); }
    static QString imageUrlPrefix() { return QStringLiteral("qrc:/images/twemojis/"); }

    // Every resource path under the image prefix, without the prefix and
    // without ".png". Read from the resources once, on first use (which the
    // formatter's construction makes); never changed afterwards, so any
    // thread may read it.
    static const QSet<QString> &available();
    static bool isAvailable(const QString &name) { return available().contains(name); }
    // isAvailable(nameOf(unit)) without making the name: a parse asks it
    // of every character of a text.
    static bool isAvailableAlone(char16_t unit);
    // Code points in the longest available name: no longer run can match.
    static int longestNameLength();

    static QString nameOf(const QVector<char32_t> &codePoints);
    static QString nameOf(char32_t codePoint);
    // The characters a name stands for; a piece that is no hexadecimal
    // number gives U+0000.
    static QString charactersOf(const QString &name);
};
