/*
 * Turns the text of one vCard into an entry in a single pass over its unfolded lines. Each line is
 * cut at its first colon into a property and a value; a value is unescaped only after it has been
 * cut, so escaped separators stay part of the text. Text that is no vCard raises no error and just
 * gives an empty entry.
 */
#include "VCardReader.h"

#include <QRegularExpression>

AddressBookEntry VCardReader::read(const QString &vcard)
{
    AddressBookEntry entry;
    QString structuredName;
    for (const QString &line : unfoldedLines(vcard)) {
        const int colon = line.indexOf(QLatin1Char(':'));
        // Skips lines without a colon and lines with nothing before it.
        if (colon <= 0)
            continue;
        // "item1.EMAIL;type=INTERNET" becomes "ITEM1.EMAIL" here and "EMAIL" on the next line.
        QString property = line.left(colon).section(QLatin1Char(';'), 0, 0).toUpper();
        property = property.section(QLatin1Char('.'), -1); // without its group
        const QString value = line.mid(colon + 1);
        if (property == QLatin1String("FN")) {
            entry.name = unescaped(value).trimmed();
        } else if (property == QLatin1String("N")) {
            structuredName = nameFromParts(value);
        } else if (property == QLatin1String("EMAIL")) {
            const QString email = unescaped(value).trimmed();
            if (!email.isEmpty() && !entry.emails.contains(email))
                entry.emails.append(email);
        } else if (property == QLatin1String("TEL")) {
            QString phone = unescaped(value).trimmed();
            // "tel:+44-20-7946-0000;ext=2" gives "+44-20-7946-0000": the scheme and the URI's own
            // parameters go.
            if (phone.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                phone = phone.mid(4).section(QLatin1Char(';'), 0, 0);
            if (!phone.isEmpty() && !entry.phoneNumbers.contains(phone))
                entry.phoneNumbers.append(phone);
        }
    }
    // N only fills in for a missing or blank FN, whichever of the two comes first in the card.
    if (entry.name.isEmpty())
        entry.name = structuredName;
    return entry;
}

// A line that starts with a space or a tab continues the one before it.
QStringList VCardReader::unfoldedLines(const QString &vcard)
{
    QStringList lines;
    for (QString line : vcard.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))))
            lines.last() += line.mid(1);
        else
            lines.append(line);
    }
    return lines;
}

QString VCardReader::unescaped(const QString &value)
{
    QString text;
    text.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value.at(++i);
        text += (next == QLatin1Char('n') || next == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : next;
    }
    return text;
}

// N is family;given;additional;prefixes;suffixes: shown as "given family".
QString VCardReader::nameFromParts(const QString &value)
{
    // Splits only at semicolons with no backslash before them, so "Smith\;Jones;Ann" has the
    // family name "Smith;Jones".
    static const QRegularExpression unescapedSemicolon(QStringLiteral("(?<!\\\\);"));
    const QStringList parts = value.split(unescapedSemicolon);
    const QString family = unescaped(parts.value(0)).trimmed();
    const QString given = unescaped(parts.value(1)).trimmed();
    // With one part missing, the outer trim removes the space that join leaves.
    return QStringList{given, family}.join(QLatin1Char(' ')).trimmed();
}
