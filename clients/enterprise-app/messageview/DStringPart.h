#pragma once

#include <QString>

// What one part of a display string stands for.
enum class DStringPartKind : int {
    Plain = 0,        // one character (after the send path's merge, a run)
    Emoji = 1,        // one emoji, possibly a joined sequence
    Marker = 2,       // a formatting marker or a character hidden by one
    MentionStart = 3, // the "@" that opens a mention
    MentionChar = 4,  // one character of the mentioned name
    Removed = 5,      // transient, only while a merge deletes parts
};

// Which marker a Marker part is; None for every other kind.
enum class DStringMarkerType : int {
    None = 0,
    Hidden = 1,
    BoldOpen = 2,
    BoldClose = 3,
    ItalicOpen = 4,
    ItalicClose = 5,
    StrikeOpen = 6,
    StrikeClose = 7,
    CodeOpen = 8,
    CodeClose = 9,
    BlockOpen = 10,
    BlockClose = 11,
};

// The mention a part belongs to; an empty name means no mention.
struct DStringMention {
    QString id;
    QString name;
    int start = 0;
    int end = 0;
};

// One user-visible unit of a message text: a character, an emoji, a
// formatting marker or one character of a mention, in three forms: the
// source form, the characters it stands for in plain text, and what copying
// a rendered range yields.
class DStringPart
{
public:
    DStringPart() = default;
    // characterForm is normalised: a lone U+2028 becomes a line feed and
    // U+FFF9..U+FFFF become spaces. text and copy are kept as given.
    DStringPart(const QString &characters, const QString &text, const QString &copy,
                DStringPartKind kind, const DStringMention &mention = {});
    // A run of plain text as one part, without normalisation or copy form.
    explicit DStringPart(const QString &text);

    // Appends to all three forms of a Plain part; other kinds stay unchanged.
    void appendText(const QString &text);

    const QString &textForm() const { return m_textForm; }
    const QString &characterForm() const { return m_characterForm; }
    const QString &copyForm() const { return m_copyForm; }
    DStringPartKind kind() const { return m_kind; }
    void setKind(DStringPartKind kind) { m_kind = kind; }
    DStringMarkerType markerType() const { return m_markerType; }
    void setMarkerType(DStringMarkerType type) { m_markerType = type; }
    const QString &mentionId() const { return m_mentionId; }
    const QString &mentionName() const { return m_mentionName; }
    int mentionStart() const { return m_mentionStart; }
    int mentionEnd() const { return m_mentionEnd; }

    bool operator==(const DStringPart &other) const;
    bool operator!=(const DStringPart &other) const { return !(*this == other); }

private:
    static QString normalised(const QString &characters);

    QString m_textForm;
    QString m_characterForm;
    QString m_copyForm;
    DStringPartKind m_kind = DStringPartKind::Plain;
    DStringMarkerType m_markerType = DStringMarkerType::None;
    QString m_mentionId;
    QString m_mentionName;
    int m_mentionStart = 0;
    int m_mentionEnd = 0;
};
