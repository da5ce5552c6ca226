/*
 * A DString is a list of parts, each holding several forms of a piece of text and a kind, and
 * these functions build, search, merge and flatten such lists. Plain text comes in as one part per
 * character. Neighbouring plain parts can then be merged and their emoticons converted, while
 * parts of other kinds keep their place. Indices here count parts and not characters of the
 * resulting string.
 */
#include "DString.h"

#include "EmojiParser.h"
#include "Emoticons.h"

#include <algorithm>

QString DString::joinCharacters(const DString &list, int start, int count)
{
    if (start < 0 || start + count > list.size() - 1)
        return {};
    QString result;
    for (int i = start; i < start + count; ++i)
        result += list.at(i).characterForm();
    return result;
}

QString DString::toString(const DString &list, int mode)
{
    // Mode 0 joins the text forms and mode 1 the character forms. Other modes give an empty
    // string.
    if (mode != 0 && mode != 1)
        return {};
    QString result;
    for (const DStringPart &part : list)
        result += mode == 0 ? part.textForm() : part.characterForm();
    return result;
}

void DString::mergeTextParts(DString &d)
{
    // This is the index of the first plain part in the current run, or -1 outside one. The parts
    // "a", "b", a mention and "c" become "ab", the mention and "c", as the mention ends the run.
    int head = -1;
    for (int i = 0; i < d.size(); ++i) {
        DStringPart &part = d[i];
        if (part.kind() != DStringPartKind::Plain) {
            head = -1;
        } else if (head < 0) {
            head = i;
        } else {
            d[head].appendText(part.characterForm());
            // Absorbed parts are only marked here, so the indices stay valid during the loop, and
            // are erased together afterwards.
            part.setKind(DStringPartKind::Removed);
        }
    }
    d.erase(std::remove_if(d.begin(), d.end(),
                           [](const DStringPart &p) { return p.kind() == DStringPartKind::Removed; }),
            d.end());
}

// Each part is converted on its own, so an emoticon spread over several parts is not seen. After
// fromPlainText(), ":)" is two parts, and mergeTextParts() has to join them first.
void DString::convertEmoticons(DString &d)
{
    for (DStringPart &part : d) {
        if (part.kind() != DStringPartKind::Plain)
            continue;
        QString text = part.textForm();
        Emoticons::convert(text);
        // A part is replaced only if its text changed, so the others keep all the forms they had.
        if (text != part.textForm())
            part = DStringPart(text);
    }
}

DString DString::fromMention(const QString &name, const QString &id, int start, int end)
{
    // Each part carries the same mention record, so any one of them tells whose mention it belongs
    // to. The name "Ben" gives four parts, the "@" and three letters.
    const DStringMention mention{id, name, start, end};
    DString result;
    appendPart(result, QStringLiteral("@"), mention, DStringPartKind::MentionStart);
    for (QChar c : name)
        appendPart(result, QString(c), mention, DStringPartKind::MentionChar);
    return result;
}

DString DString::fromPlainText(const QString &text)
{
    DString result;
    // The loop goes by UTF-16 units, so a character outside the basic plane becomes two parts.
    for (QChar c : text) {
        const QString original(c);
        // The Unicode line separator is shown and copied as a newline, while the original stays in
        // the text form.
        const QString plain = c == QChar(0x2028) ? QStringLiteral("\n") : original;
        result.append(DStringPart(plain, original, plain, DStringPartKind::Plain));
    }
    return result;
}

DString DString::joined(const DString &a, const DString &b)
{
    DString result = a;
    result.append(b);
    return result;
}

int DString::indexOf(const DString &d, const QString &query)
{
    if (query.isEmpty() || d.isEmpty())
        return -1;
    // The query is parsed into parts as well, so an emoji in it is compared as a part and not as
    // loose characters. One that parses to nothing finds nothing.
    const DString q = EmojiParser::parse(query);
    if (q.isEmpty())
        return -1;
    // Parts are compared by their character form, ignoring case.
    const auto same = [](const DStringPart &a, const DStringPart &b) {
        return a.characterForm().toLower() == b.characterForm().toLower();
    };
    for (int i = 0; i < d.size(); ++i) {
        if (!same(q.at(0), d.at(i)))
            continue;
        int j = 1;
        for (; j < q.size(); ++j) {
            // A match that runs past the end cannot be completed by a later
            // start either.
            if (i + j >= d.size())
                return -1;
            if (!same(q.at(j), d.at(i + j)))
                break;
        }
        if (j == q.size())
            return i;
    }
    return -1;
}

bool DString::removeParts(DString &d, int start, int n)
{
    const int last = start + n;
    if (d.isEmpty() || last >= d.size())
        return false;
    bool removed = false;
    // Going from the back keeps the indices of the parts still to be removed valid. A negative
    // start is cut off at 0.
    for (int i = last; i >= start && i >= 0; --i) {
        d.removeAt(i);
        removed = true;
    }
    return removed;
}

void registerDStringMetaType()
{
    // Registered by name, the type can be carried in queued signal arguments.
    qRegisterMetaType<DString>("DString");
}

void appendPart(DString &list, const QString &characters, const QString &text,
                const QString &copy, DStringPartKind kind)
{
    list.append(DStringPart(characters, text, copy, kind));
}

void appendPart(DString &list, const QString &s, const DStringMention &mention,
                DStringPartKind kind)
{
    // Mention parts use the same string for all three forms.
    list.append(DStringPart(s, s, s, kind, mention));
}

void appendPlain(DString &list, const QString &s)
{
    list.append(DStringPart(s, s, s, DStringPartKind::Plain));
}
