/*
 * Orders two release versions by turning each into a list of parts and letting the first unequal
 * pair decide. Packed numbers are first unpacked into dotted form, so both ways of writing a
 * version go through the same splitting and comparing. When all shared parts are equal, the first
 * extra part of the longer side decides.
 */
#include "SparkleVersion.h"

#include <QStringList>

namespace {

enum class PartClass { Separator, Digits, Text };

PartClass classOf(QChar c)
{
    if (c == QLatin1Char('.'))
        return PartClass::Separator;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return PartClass::Digits;
    return PartClass::Text;
}

struct Part {
    PartClass kind;
    QString text;
};

// A bare number of 7 or 8 digits is a packed major.minor.patch(.build).
QString normalised(const QString &version)
{
    const bool digitsOnly = !version.isEmpty()
        && std::all_of(version.begin(), version.end(), [](QChar c) { return classOf(c) == PartClass::Digits; });
    if (!digitsOnly || (version.size() != 7 && version.size() != 8))
        return version;
    // For 5980401, n / 1000000 is 5, 980401 / 10000 is 98 and 401 / 100 is 4, which gives 5.98.4;
    // the last two digits are not carried into the result.
    const qulonglong n = version.toULongLong();
    const qulonglong major = version.size() == 7 ? n / 1000000 : n / 10000000;
    const qulonglong minor = version.size() == 7 ? (n % 1000000) / 10000 : (n % 10000000) / 10000;
    const qulonglong patch = (n % 10000) / 100;
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

QList<Part> split(const QString &version)
{
    QList<Part> parts;
    for (QChar c : version) {
        const PartClass kind = classOf(c);
        // A dot is a part of its own even after another dot, while digits and text grow into runs:
        // "1.0b" gives 1, a dot, 0 and b.
        if (parts.isEmpty() || kind == PartClass::Separator || parts.last().kind != kind)
            parts.append({kind, QString(c)});
        else
            parts.last().text.append(c);
    }
    return parts;
}

int sign(int value) { return (value > 0) - (value < 0); }

int compareParts(const Part &a, const Part &b)
{
    if (a.kind != b.kind) {
        // Text is older than either other kind, so 1.0b comes before 1.0.1 at the part after the
        // 0.
        if (a.kind == PartClass::Text)
            return -1;
        if (b.kind == PartClass::Text)
            return 1;
        return a.kind == PartClass::Digits ? 1 : -1;
    }
    switch (a.kind) {
    case PartClass::Digits: {
        const qulonglong x = a.text.toULongLong();
        const qulonglong y = b.text.toULongLong();
        return x == y ? 0 : (x > y ? 1 : -1);
    }
    case PartClass::Text:
        // QString::compare promises only the sign of its result, while callers expect exactly -1,
        // 0 or 1.
        return sign(QString::compare(a.text, b.text, Qt::CaseSensitive));
    case PartClass::Separator:
        break;
    }
    return 0;
}

} // namespace

namespace SparkleVersion {

int compare(const QString &a, const QString &b)
{
    const QList<Part> left = split(normalised(a));
    const QList<Part> right = split(normalised(b));
    const int common = std::min(left.size(), right.size());
    for (int i = 0; i < common; ++i) {
        if (const int result = compareParts(left[i], right[i]))
            return result;
    }
    if (left.size() == right.size())
        return 0;
    // The longer side's first extra part: a text makes it older (1.0b),
    // anything else newer (1.0.1).
    if (left.size() > right.size())
        return left[common].kind == PartClass::Text ? -1 : 1;
    return right[common].kind == PartClass::Text ? 1 : -1;
}

} // namespace SparkleVersion
