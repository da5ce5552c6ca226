/*
 * Answers QML's spelling questions through the one SpellEngine of the process and keeps the last
 * answer, so asking for the same word again needs no new lookup. A word the user adds goes to the
 * engine first and is listed here only if the engine accepts it; adding or replacing words drops
 * the kept answer. Typing is a separate path: watchTyping picks the entry's highlighter,
 * setUserTyping tells it when typing starts and stops, and the text is marked afresh when typing
 * stops or a word is added.
 */
#include "SpellCheckHelper.h"

#include "DocumentHandler.h"
#include "MessageSyntaxHighlighter.h"
#include "SpellEngine.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSpell)

namespace {

// The languages the product is translated to; the log names en_US for the
// others, whatever dictionary the engine then finds.
QString reportedLocale(const QString &localeName)
{
    static const QStringList known = {QStringLiteral("fr_CA"), QStringLiteral("hi_IN"), QStringLiteral("ru_RU"),
                                      QStringLiteral("es_ES"), QStringLiteral("de_DE")};
    return known.contains(localeName) ? localeName : QStringLiteral("en_US");
}

} // namespace

SpellCheckHelper::SpellCheckHelper(const QString &localeName, QObject *parent) : QObject(parent)
{
    qCInfo(lcSpell).noquote() << "SPELLCHECK LOCALE USED: " + reportedLocale(localeName);
    SpellEngine::create(localeName);
}

void SpellCheckHelper::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(text);
}

bool SpellCheckHelper::checkSpelling(const QString &word)
{
    // The flag is needed besides the comparison: m_lastWord starts out empty, so an empty word
    // would otherwise match before any lookup was made.
    if (m_checked && word == m_lastWord) {
        emit suggestionsChanged();
        return m_lastResult;
    }
    const SpellEngine *engine = SpellEngine::instance();
    const bool correct = !engine || engine->isCorrect(word);
    m_checked = true;
    m_lastWord = word;
    m_lastResult = correct;
    m_suggestionList = correct || !engine ? QStringList() : engine->suggestions(word);
    // value(i) gives an empty string past the end of the list, so with two suggestions the slots 2
    // and 3 lose what an earlier word left there.
    for (int i = 0; i < shownSuggestions; ++i)
        m_suggested[i] = m_suggestionList.value(i);
    emit suggestionsChanged();
    emit suggestedWord0Changed();
    emit suggestedWord1Changed();
    emit suggestedWord2Changed();
    emit suggestedWord3Changed();
    return correct;
}

void SpellCheckHelper::watchTyping(DocumentHandler *entry)
{
    m_typingHighlighter = entry ? entry->highlighter() : nullptr;
}

void SpellCheckHelper::setUserTyping(bool typing)
{
    // A repeated state stops here, so the rehighlight below runs once when typing ends and not on
    // each call.
    if (!m_typingHighlighter || m_typingHighlighter->userTyping() == typing)
        return;
    m_typingHighlighter->setUserTyping(typing);
    // The word that waited is marked now if it is misspelt.
    if (!typing)
        m_typingHighlighter->rehighlight();
}

bool SpellCheckHelper::typesWord(const QString &keyText) const
{
    if (keyText.isEmpty())
        return false;
    // "don't" passes and "a1" fails at its digit. Combining marks pass too, as scripts such as
    // Devanagari write vowels with them in the middle of a word.
    for (const QChar c : keyText) {
        if (!c.isLetter() && !c.isMark() && c != QLatin1Char('\''))
            return false;
    }
    return true;
}

void SpellCheckHelper::addToCustomDictionary(const QString &word)
{
    SpellEngine *engine = SpellEngine::instance();
    // A refused word (blank, or no dictionary loaded) is neither listed nor announced.
    if (!engine || !engine->addWord(word))
        return;
    if (!m_customWords.contains(word))
        m_customWords.append(word);
    // The cached answer for the word is stale now, and so is its mark.
    m_checked = false;
    if (m_typingHighlighter)
        m_typingHighlighter->rehighlight();
    emit customWordsChanged(m_customWords);
}

void SpellCheckHelper::setCustomWords(const QStringList &words)
{
    m_customWords.clear();
    SpellEngine *engine = SpellEngine::instance();
    // Cleared before the new words go in, so the words of the previous user are not accepted for
    // the next.
    if (engine)
        engine->clearWords();
    for (const QString &word : words) {
        if (engine && engine->addWord(word) && !m_customWords.contains(word))
            m_customWords.append(word);
    }
    m_checked = false;
}
