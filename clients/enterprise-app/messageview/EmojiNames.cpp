/*
 * Builds the set of emoji images from the resource tree and converts between code points and image
 * names. The first call that needs the set runs the initialiser in nameSet(), which fills the
 * names, the greatest length and the bit array in one walk. Later calls read that same constant
 * object, so the look-ups agree with each other. The conversions touch no shared state.
 */
#include "EmojiNames.h"

#include <QBitArray>
#include <QDirIterator>
#include <QStringList>

#include <algorithm>

// Outside any namespace, as Q_INIT_RESOURCE requires. Referencing the image
// resource here also keeps it linked in from the static library.
static void initEmojiImages()
{
    Q_INIT_RESOURCE(emojiimages);
}

namespace {

struct NameSet {
    QSet<QString> names;
    int longest = 0;
    // The UTF-16 units that are an available emoji on their own.
    QBitArray singleUnits{0x10000};
};

const NameSet &nameSet()
{
    static const NameSet set = [] {
        initEmojiImages();
        NameSet result;
        const QString prefix = EmojiNames::imagePrefix();
        QDirIterator it(QStringLiteral(":"), QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(prefix))
                continue;
            QString name = path.mid(prefix.size());
            name.remove(QStringLiteral(".png"));
            // A name has one dash fewer than code points: "1f1e9-1f1ea" has one dash and counts as
            // 2.
            result.longest = std::max(result.longest, int(name.count(QLatin1Char('-'))) + 1);
            bool ok = false;
            // A joined name fails the number parse because of its dash. Comparing with nameOf()
            // refuses other spellings: "00a9" parses as 0xA9, whose name is "a9", so no bit is
            // set.
            const uint unit = name.toUInt(&ok, 16);
            if (ok && unit < 0x10000 && EmojiNames::nameOf(char32_t(unit)) == name)
                result.singleUnits.setBit(int(unit));
            result.names.insert(name);
        }
        return result;
    }();
    return set;
}

} // namespace

const QSet<QString> &EmojiNames::available()
{
    return nameSet().names;
}

bool EmojiNames::isAvailableAlone(char16_t unit)
{
    return nameSet().singleUnits.testBit(unit);
}

int EmojiNames::longestNameLength()
{
    return nameSet().longest;
}

QString EmojiNames::nameOf(const QVector<char32_t> &codePoints)
{
    QStringList pieces;
    pieces.reserve(codePoints.size());
    for (char32_t cp : codePoints)
        pieces.append(QString::number(uint(cp), 16));
    return pieces.join(QLatin1Char('-'));
}

QString EmojiNames::nameOf(char32_t codePoint)
{
    return QString::number(uint(codePoint), 16);
}

QString EmojiNames::charactersOf(const QString &name)
{
    QVector<char32_t> codePoints;
    for (const QString &piece : name.split(QLatin1Char('-'))) {
        bool ok = false;
        const uint cp = piece.toUInt(&ok, 16);
        codePoints.append(ok && cp <= 0x10FFFF ? char32_t(cp) : char32_t(0));
    }
    // The explicit size keeps a U+0000 made from a bad piece from ending the text early.
    return QString::fromUcs4(codePoints.constData(), codePoints.size());
}
