/*
 * Turns message text into the strings the client shows, sends, searches and copies, and builds the
 * emoji picker's flat grid. The text overloads parse into a DString and hand it to the DString
 * overload, which walks the parts once and chooses a form by kind. Range copying goes through
 * RangeCopy, a small state machine over the same parts. On the picker side, reported emoji wait in
 * a pending list until a commit moves them into the recent list and rebuilds the grid.
 */
#include "EmojiFormatter.h"

#include "EmojiNames.h"
#include "EmojiParser.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace {

// Serves as an empty grid cell, as the prefix of a category title cell and as the single character
// that takes an emoji's place in editor text.
const QString filler = QStringLiteral("%");
const QString codeBlockMarker = QStringLiteral("```");

// The drawn sizes of emoji, class-wide: set on the GUI thread, read by
// every thread that builds display markup.
struct ImageSizes {
    std::shared_mutex lock;
    QString largeHeight = QStringLiteral("25");
    QString largeWidth = QStringLiteral("25");
    QString smallHeight = QStringLiteral("14");
    QString smallWidth = QStringLiteral("14");
};

ImageSizes &imageSizes()
{
    // Built on first use, which the language makes thread-safe, so a worker thread may be the
    // first caller.
    static ImageSizes sizes;
    return sizes;
}

// Reads the input character by character into a new string, so the ampersand of an escape just
// written is not escaped again.
QString escapedMarkup(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('&'))
            result += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            result += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            result += QStringLiteral("&gt;");
        else
            result += c;
    }
    return result;
}

// Callers replace cell 0 by a title; the fillers behind it keep the title alone on its row.
QStringList headerRow()
{
    QStringList row;
    for (int i = 0; i < EmojiFormatter::gridColumns; ++i)
        row.append(filler);
    return row;
}

// Fills the last row so that the next section starts in column 0: 7 header cells and 10 emoji make
// 17, padded to 21. A list that already ends on a full row, or is empty, stays unchanged.
void padToRows(QStringList &cells)
{
    while (cells.size() % EmojiFormatter::gridColumns != 0)
        cells.append(filler);
}

// Block and hidden markers give an empty string; onMarker writes the code block marker itself.
QString inlineMarker(DStringMarkerType type)
{
    switch (type) {
    case DStringMarkerType::BoldOpen: case DStringMarkerType::BoldClose: return QStringLiteral("*");
    case DStringMarkerType::ItalicOpen: case DStringMarkerType::ItalicClose: return QStringLiteral("_");
    case DStringMarkerType::StrikeOpen: case DStringMarkerType::StrikeClose: return QStringLiteral("~");
    case DStringMarkerType::CodeOpen: case DStringMarkerType::CodeClose: return QStringLiteral("`");
    default: return {};
    }
}

bool isInlineOpen(DStringMarkerType type)
{
    return type == DStringMarkerType::BoldOpen || type == DStringMarkerType::ItalicOpen
        || type == DStringMarkerType::StrikeOpen || type == DStringMarkerType::CodeOpen;
}

bool isInlineClose(DStringMarkerType type)
{
    return type == DStringMarkerType::BoldClose || type == DStringMarkerType::ItalicClose
        || type == DStringMarkerType::StrikeClose || type == DStringMarkerType::CodeClose;
}

// Copies the rendered positions start .. end of a display string. Rendered
// positions count the parts that are no markers, plus one line break before
// a code block that follows text and one after a block. With formatting,
// the markers inside the range are copied and those still open at its end
// are closed.
class RangeCopy
{
public:
    // A negative start counts as 0 and the length is measured from there. m_remaining is computed
    // from m_start, so m_start must stay declared before it.
    RangeCopy(int start, int end, bool includeFormatting)
        : m_start(std::max(start, 0)), m_remaining(end - m_start), m_formatting(includeFormatting)
    {
    }

    // Copying positions 1 .. 3 of a bold "bold" with formatting skips "b", writes the pending "*"
    // before "o", reaches the target length after "l" and closes with "*", giving "*ol*".
    QString copy(const DString &d)
    {
        for (const DStringPart &part : d) {
            if (part.kind() == DStringPartKind::Marker)
                onMarker(part.markerType());
            else
                onRendered(part);
            if (m_result.size() == m_remaining) {
                // Reversing closes the innermost marker first: "*_" still open is closed by "_*".
                // The code block marker reads the same both ways.
                std::reverse(m_open.begin(), m_open.end());
                m_result += m_open;
                break;
            }
        }
        return m_result;
    }

private:
    void addMarker(const QString &marker)
    {
        // Result and target length grow alike, so a copied marker uses up no rendered position.
        m_result += marker;
        m_remaining += marker.size();
    }

    void onMarker(DStringMarkerType type)
    {
        // An opening marker before the range is not copied but remembered in m_open, which
        // onRendered writes in front of the first copied part.
        if (m_formatting && isInlineOpen(type)) {
            if (m_began)
                addMarker(inlineMarker(type));
            m_open += inlineMarker(type);
        } else if (m_formatting && isInlineClose(type)) {
            if (m_began)
                addMarker(inlineMarker(type));
            m_open.remove(inlineMarker(type));
        } else if (type == DStringMarkerType::BlockOpen) {
            // The line break before a block takes a position of its own when text precedes it, so
            // it counts as skipped too.
            if (!m_began && m_skipped > 0)
                ++m_skipped;
            if (m_began && m_formatting)
                addMarker(codeBlockMarker);
            if (m_formatting)
                m_open += codeBlockMarker;
            // Break positions are tracked even without formatting, because the block is still
            // rendered on its own lines.
            if (m_seen > 0 && m_began)
                m_lineBreak = true;
        } else if (type == DStringMarkerType::BlockClose) {
            if (m_formatting) {
                if (m_began)
                    addMarker(codeBlockMarker);
                m_open.remove(codeBlockMarker);
            }
            m_lineBreak = true;
        }
    }

    void onRendered(const DStringPart &part)
    {
        ++m_seen;
        // Copying starts once m_start positions are skipped; from then on m_began alone decides.
        if (m_began || m_skipped == m_start) {
            if (m_result.isEmpty())
                addMarker(m_open);
            m_result += part.copyForm();
            m_began = true;
            // One position was budgeted for this part, so the target grows by what its copy form
            // has beyond one character: a form of 5 characters adds 4.
            m_remaining += part.copyForm().size() - 1;
        } else {
            ++m_skipped;
        }
        if (m_lineBreak) {
            // The break uses a position of the range but puts no character into the result. For
            // "ab" before a block "cd", range 0 .. 4 covers a, b, the break and c, so the target
            // drops from 4 to 3 and "abc" is copied.
            --m_remaining;
            m_lineBreak = false;
        }
    }

    const int m_start;
    // Not a countdown: the length m_result must reach, in UTF-16 units. It starts as the number of
    // positions and is corrected as parts are copied.
    int m_remaining;
    const bool m_formatting;
    int m_skipped = 0;
    int m_seen = 0;
    bool m_began = false;
    // A block's line break that the next rendered part has yet to account for.
    bool m_lineBreak = false;
    // The markers open at the current part, outermost first.
    QString m_open;
    QString m_result;
};

} // namespace

EmojiFormatter::EmojiFormatter(QObject *parent)
    : QObject(parent)
{
    // The lists are loaded without title rows; emojisAll stays empty until the first rebuildGrid.
    for (int c = 0; c < EmojiCategories::count; ++c)
        m_categories[c] = EmojiCategories::names(EmojiCategories::Category(c));
    // The sizes are class-wide, so creating a formatter sets them back to 25 and 14 for every
    // other user as well.
    setImageScale(1.0f);
    EmojiNames::available();
}

DString EmojiFormatter::createDString(const QString &text) const
{
    return EmojiParser::parse(text);
}

QString EmojiFormatter::createDisplayString(const QString &text, bool smallEmojis) const
{
    return createDisplayString(createDString(text), smallEmojis);
}

QString EmojiFormatter::createDisplayString(const DString &d, bool smallEmojis) const
{
    QString result;
    for (const DStringPart &part : d) {
        switch (part.kind()) {
        case DStringPartKind::Plain: result += escapedMarkup(part.textForm()); break;
        case DStringPartKind::Emoji: result += createImgTag(part.textForm(), smallEmojis); break;
        // The whole name is written here, so the MentionChar parts that follow must fall to the
        // default or the name would appear twice. Markers are dropped there too.
        case DStringPartKind::MentionStart: result += escapedMarkup(part.mentionName()); break;
        default: break;
        }
    }
    return result;
}

QString EmojiFormatter::createTransportString(const QString &text) const
{
    return createTransportString(createDString(text));
}

QString EmojiFormatter::createTransportString(const DString &d) const
{
    QString result;
    for (const DStringPart &part : d)
        result += transportCharacters(part);
    return result.trimmed();
}

// Maps only a part that consists of exactly that one character; a longer run passes unchanged. The
// line separator can still occur here because the single-argument DStringPart constructor and
// appendText do not normalise.
QString EmojiFormatter::transportCharacters(const DStringPart &part)
{
    const QString &characters = part.characterForm();
    if (characters == QString(QChar(0x00A0)))
        return QStringLiteral(" ");
    if (characters == QString(QChar(0x2028)))
        return QStringLiteral("\n");
    return characters;
}

QString EmojiFormatter::createMentionString(const QString &text) const
{
    return createMentionString(createDString(text));
}

// One position per emoji, as the editor shows each emoji as one image.
QString EmojiFormatter::createMentionString(const DString &d) const
{
    QString result;
    for (const DStringPart &part : d) {
        switch (part.kind()) {
        case DStringPartKind::Plain:
        case DStringPartKind::MentionStart:
        case DStringPartKind::MentionChar: result += part.characterForm(); break;
        case DStringPartKind::Emoji: result += filler; break;
        default: break;
        }
    }
    return result;
}

QString EmojiFormatter::subdstring(const DString &d, int start, int end, bool includeFormatting) const
{
    // RangeCopy's counters serve a single pass, so each call needs a fresh object.
    return RangeCopy(start, end, includeFormatting).copy(d);
}

QString EmojiFormatter::createImgTag(const QString &name, bool smallEmoji) const
{
    return imageTag(name, smallEmoji);
}

QString EmojiFormatter::imageTag(const QString &name, bool smallEmoji)
{
    ImageSizes &sizes = imageSizes();
    // Must be held until the tag is built, since height and width are references into the shared
    // sizes. The single arg call fills all places in one pass, so a percent sign in an inserted
    // value is not taken for a place marker.
    std::shared_lock locker(sizes.lock);
    const QString &height = smallEmoji ? sizes.smallHeight : sizes.largeHeight;
    const QString &width = smallEmoji ? sizes.smallWidth : sizes.largeWidth;
    return QStringLiteral("<img src=\"%1%2.png\" height=\"%3\" width=\"%4\">")
        .arg(EmojiNames::imageUrlPrefix(), name, height, width);
}

void EmojiFormatter::addRecentlyUsedEmoji(const QString &unicodeName)
{
    // Only queued: the grid and the stored list stay as they are until commitRecentlyUsedEmojis.
    m_pendingRecentlyUsedEmojis.append(unicodeName);
}

void EmojiFormatter::initRecentlyUsed(const QString &recents)
{
    // Splitting an empty string would give a list with one empty name, which would show up as a
    // recent emoji.
    if (recents.isEmpty())
        m_recentlyUsedEmojis.clear();
    else
        m_recentlyUsedEmojis = recents.split(QLatin1Char(','));
    trimRecents();
    rebuildGrid();
}

void EmojiFormatter::setImageScale(float scale)
{
    // The numbers are formatted before the lock is taken, and all four sizes change under one
    // lock, so a reader never sees a mix of old and new. A scale of 1.5 gives 37.5 and 21.
    const QString large = QString::number(25.0f * scale, 'g', 6);
    const QString small = QString::number(14.0f * scale, 'g', 6);
    ImageSizes &sizes = imageSizes();
    std::unique_lock locker(sizes.lock);
    sizes.largeHeight = sizes.largeWidth = large;
    sizes.smallHeight = sizes.smallWidth = small;
}

void EmojiFormatter::commitRecentlyUsedEmojis()
{
    if (m_pendingRecentlyUsedEmojis.isEmpty())
        return;
    for (const QString &name : qAsConst(m_pendingRecentlyUsedEmojis)) {
        // Removing before prepending keeps each name once, and the last one reported ends up
        // first: recents a, b, c with c, d pending become d, c, a, b.
        m_recentlyUsedEmojis.removeAll(name);
        m_recentlyUsedEmojis.prepend(name);
    }
    m_pendingRecentlyUsedEmojis.clear();
    // Trimming comes before the join, so the announced list respects the limit as well.
    trimRecents();
    const QString allRecents = m_recentlyUsedEmojis.join(QLatin1Char(','));
    rebuildGrid();
    emit recentlyUsedEmojisSettingChanged(allRecents);
}

DStringPart EmojiFormatter::partFromImageSource(const QString &source)
{
    const QString prefix = EmojiNames::imageUrlPrefix();
    const QString suffix = QStringLiteral(".png");
    if (!source.startsWith(prefix) || !source.endsWith(suffix))
        return {};
    QString name = source;
    name.remove(prefix).remove(suffix);
    // The image name becomes the text form and the filler the copy form, so the emoji counts as
    // one character when copied.
    return DStringPart(EmojiNames::charactersOf(name), name, filler, DStringPartKind::Emoji);
}

QStringList EmojiFormatter::recentSection() const
{
    // Without recent emoji there is no title row either, and the first category starts at index 0.
    if (m_recentlyUsedEmojis.isEmpty())
        return {};
    QStringList section = headerRow();
    section[0] = QStringLiteral("#") + tr("Recently Used");
    section += m_recentlyUsedEmojis;
    padToRows(section);
    return section;
}

void EmojiFormatter::addCategoryHeaders()
{
    QStringList header = headerRow();
    for (int c = 0; c < EmojiCategories::count; ++c) {
        // Titles are translated now and kept, so translations must be installed before the first
        // rebuildGrid.
        header[0] = filler + tr(EmojiCategories::title(EmojiCategories::Category(c)));
        m_categories[c] = header + m_categories[c];
        padToRows(m_categories[c]);
    }
    // The lists were changed in place; a second run would put another title row in front of each.
    m_categoryHeadersAdded = true;
}

void EmojiFormatter::rebuildGrid()
{
    const QStringList recents = recentSection();
    if (!m_categoryHeadersAdded)
        addCategoryHeaders();
    // A start is the index of a section's title cell. Three recent emoji make 7 + 3 = 10 cells,
    // padded to 14, so the first category starts at 14.
    int start = recents.size();
    for (int c = 0; c < EmojiCategories::count; ++c) {
        m_starts[c] = start;
        start += m_categories[c].size();
    }
    emit smileysPeopleStartChanged();
    emit animalsNatureStartChanged();
    emit foodStartChanged();
    emit travelStartChanged();
    emit activitiesStartChanged();
    emit objectsStartChanged();
    emit symbolsStartChanged();
    emit flagsStartChanged();

    m_emojisAll = recents;
    for (const QStringList &category : m_categories)
        m_emojisAll += category;
    // Sent last, when the starts already match the new list.
    emit emojisAllChanged();
}

void EmojiFormatter::trimRecents()
{
    // New names go in at the front, so the oldest ones drop off the end.
    while (m_recentlyUsedEmojis.size() > maxRecentlyUsed)
        m_recentlyUsedEmojis.removeLast();
}
