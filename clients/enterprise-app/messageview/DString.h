#pragma once

#include "DStringPart.h"

#include <QList>
#include <QMetaType>
#include <QString>

// The structured form of one message text: a list of parts (see
// DStringPart). A plain value; copies share the list until one is written.
// Every operation is reentrant and may run on any thread.
class DString : public QList<DStringPart>
{
public:
    using QList<DStringPart>::QList;

    // The character forms of parts start .. start+count-1 joined; empty
    // unless start >= 0 and the range ends before the last part.
    static QString joinCharacters(const DString &list, int start, int count);
    // Mode 0 joins the text forms, mode 1 the character forms; any other
    // mode gives an empty string.
    static QString toString(const DString &list, int mode);

    // Merges every run of Plain parts into its first part.
    static void mergeTextParts(DString &d);
    // Replaces whole-word emoticons inside Plain parts by emoji characters;
    // expects merged runs (mergeTextParts).
    static void convertEmoticons(DString &d);
    static DString fromMention(const QString &name, const QString &id, int start, int end);
    static DString fromPlainText(const QString &text);
    static DString joined(const DString &a, const DString &b);
    // The first part index where query (parsed for emoji) matches, compared
    // case-insensitively part by part; -1 when none.
    static int indexOf(const DString &d, const QString &query);
    // Removes the parts start .. start+n; false, removing nothing, when that
    // range does not end before the end of d.
    static bool removeParts(DString &d, int start, int n);
};

Q_DECLARE_METATYPE(DString)

// Registers the "DString" meta-type, which QML needs to pass display strings
// between invokable methods and to use them as property values. Call it once
// at start-up, before the QML engine loads; calling it again does no harm.
void registerDStringMetaType();

void appendPart(DString &list, const QString &characters, const QString &text,
                const QString &copy, DStringPartKind kind);
void appendPart(DString &list, const QString &s, const DStringMention &mention,
                DStringPartKind kind);
void appendPlain(DString &list, const QString &s);
