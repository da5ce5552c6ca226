#pragma once

#include "DString.h"
#include "EmojiCategories.h"

#include <QObject>
#include <QStringList>

// Everything the client knows about emoji as images, published to QML as
// "emj": the picker grid (recently used emoji and eight categories, with the
// index at which each section starts), the parse of text into a display
// string, and its conversions into display markup, transport text, the
// editor's mention-search string and copied text.
//
// The picker data and the recent lists belong to the GUI thread. The parse
// and the conversions keep no state and may run on any thread; the image
// sizes they read are class-wide and guarded by a lock, since setImageScale
// runs on the GUI thread while the search worker builds texts.
class EmojiFormatter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList emojisAll READ emojisAll NOTIFY emojisAllChanged)
    Q_PROPERTY(int smileysPeopleStart READ smileysPeopleStart NOTIFY smileysPeopleStartChanged)
    Q_PROPERTY(int animalsNatureStart READ animalsNatureStart NOTIFY animalsNatureStartChanged)
    Q_PROPERTY(int foodStart READ foodStart NOTIFY foodStartChanged)
    Q_PROPERTY(int travelStart READ travelStart NOTIFY travelStartChanged)
    Q_PROPERTY(int activitiesStart READ activitiesStart NOTIFY activitiesStartChanged)
    Q_PROPERTY(int objectsStart READ objectsStart NOTIFY objectsStartChanged)
    Q_PROPERTY(int symbolsStart READ symbolsStart NOTIFY symbolsStartChanged)
    Q_PROPERTY(int flagsStart READ flagsStart NOTIFY flagsStartChanged)

public:
    static constexpr int maxRecentlyUsed = 14;
    static constexpr int gridColumns = 7;

    explicit EmojiFormatter(QObject *parent = nullptr);

    QStringList emojisAll() const { return m_emojisAll; }
    int smileysPeopleStart() const { return m_starts[EmojiCategories::SmileysPeople]; }
    int animalsNatureStart() const { return m_starts[EmojiCategories::AnimalsNature]; }
    int foodStart() const { return m_starts[EmojiCategories::FoodDrink]; }
    int travelStart() const { return m_starts[EmojiCategories::Travel]; }
    int activitiesStart() const { return m_starts[EmojiCategories::Activities]; }
    int objectsStart() const { return m_starts[EmojiCategories::Objects]; }
    int symbolsStart() const { return m_starts[EmojiCategories::Symbols]; }
    int flagsStart() const { return m_starts[EmojiCategories::Flags]; }

    Q_INVOKABLE DString createDString(const QString &text) const;
    Q_INVOKABLE QString createDisplayString(const QString &text, bool smallEmojis = false) const;
    Q_INVOKABLE QString createDisplayString(const DString &d, bool smallEmojis = false) const;
    Q_INVOKABLE QString createTransportString(const QString &text) const;
    Q_INVOKABLE QString createTransportString(const DString &d) const;
    Q_INVOKABLE QString createMentionString(const QString &text) const;
    Q_INVOKABLE QString createMentionString(const DString &d) const;
    Q_INVOKABLE QString subdstring(const DString &d, int start, int end, bool includeFormatting) const;
    Q_INVOKABLE QString createImgTag(const QString &name, bool smallEmoji = false) const;
    Q_INVOKABLE void addRecentlyUsedEmoji(const QString &unicodeName);
    Q_INVOKABLE void initRecentlyUsed(const QString &recents);

    // Sets the drawn size of emoji: 25 x scale for large, 14 x scale for
    // small. Class-wide; tags made afterwards use the new sizes.
    void setImageScale(float scale);
    // Moves the emoji reported since the last commit to the front of the
    // recent list and announces the list to store.
    void commitRecentlyUsedEmojis();
    // What one part contributes to the text a message is sent with: its
    // characters, a no-break space as a space, a line separator as a line
    // feed.
    static QString transportCharacters(const DStringPart &part);
    // The image tag createImgTag gives, for callers without a formatter.
    static QString imageTag(const QString &name, bool smallEmoji);
    // The part of an emoji image embedded in the editor's document; the
    // empty part for any source that is no emoji image.
    static DStringPart partFromImageSource(const QString &source);

signals:
    void smileysPeopleStartChanged();
    void animalsNatureStartChanged();
    void foodStartChanged();
    void travelStartChanged();
    void activitiesStartChanged();
    void objectsStartChanged();
    void symbolsStartChanged();
    void flagsStartChanged();
    void emojisAllChanged();
    void recentlyUsedEmojisSettingChanged(const QString &allRecents);

private:
    QStringList recentSection() const;
    void addCategoryHeaders();
    void rebuildGrid();
    void trimRecents();

    QStringList m_emojisAll;
    QStringList m_recentlyUsedEmojis;
    QStringList m_categories[EmojiCategories::count];
    int m_starts[EmojiCategories::count] = {};
    QStringList m_pendingRecentlyUsedEmojis;
    bool m_categoryHeadersAdded = false;
};
