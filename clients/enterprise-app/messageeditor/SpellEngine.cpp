/*
 * Looks words up in one Enchant dictionary and keeps the words the user added beside it. The first
 * create builds the single engine; its constructor leaves m_dict null when the broker or the
 * dictionary cannot be had, and the other methods test for that, so each word then passes, no
 * suggestions come back and no word can be added. Adding and clearing words both raise a
 * generation number, by which holders of older answers see that they must ask again.
 */
#include "SpellEngine.h"

#include <QLoggingCategory>

#include <enchant.h>

Q_LOGGING_CATEGORY(lcSpell, "zemvo.spellcheck")

namespace {
SpellEngine *g_engine = nullptr;
}

SpellEngine *SpellEngine::instance()
{
    return g_engine;
}

// Lives until the process ends, as the highlighters of every document may
// ask it at any time.
SpellEngine *SpellEngine::create(const QString &localeName)
{
    if (!g_engine)
        g_engine = new SpellEngine(localeName);
    return g_engine;
}

SpellEngine::SpellEngine(const QString &localeName)
{
    m_broker = enchant_broker_init();
    if (!m_broker)
        return;
    const QByteArray tag = localeName.toUtf8();
    if (enchant_broker_dict_exists(m_broker, tag.constData()) == 1)
        m_dict = enchant_broker_request_dict(m_broker, tag.constData());
    if (m_dict) {
        m_language = localeName;
        qCDebug(lcSpell).noquote() << "Using spellcheck language " + localeName;
    } else {
        qCInfo(lcSpell).noquote() << "no spellcheck dictionary for " + localeName;
    }
}

bool SpellEngine::isCorrect(const QString &word) const
{
    // The set is asked before Enchant and matches exactly: adding "Zed" puts no "zed" in it.
    if (!m_dict || m_customWords.contains(word))
        return true;
    // Enchant takes UTF-8 and a length in bytes, so the size must come from the converted text and
    // not from the QString.
    const QByteArray utf8 = word.toUtf8();
    if (utf8.isEmpty())
        return true;
    // A failed check (negative) counts as correct.
    return enchant_dict_check(m_dict, utf8.constData(), utf8.size()) <= 0;
}

QStringList SpellEngine::suggestions(const QString &word) const
{
    QStringList found;
    const QByteArray utf8 = word.toUtf8();
    if (!m_dict || utf8.isEmpty())
        return found;
    size_t count = 0;
    char **list = enchant_dict_suggest(m_dict, utf8.constData(), utf8.size(), &count);
    // A null list counts as no suggestions. The strings are copied into QStrings here because
    // Enchant frees its list right after.
    for (size_t i = 0; list && i < count; ++i)
        found.append(QString::fromUtf8(list[i]));
    if (list)
        enchant_dict_free_string_list(m_dict, list);
    return found;
}

// The session list only: enchant_dict_add would write the word in the
// clear to the personal dictionary file.
bool SpellEngine::addWord(const QString &word)
{
    if (!m_dict || word.trimmed().isEmpty())
        return false;
    m_customWords.insert(word);
    // Raised even if the word was in the set already; that costs a needless recheck but leaves no
    // stale answer.
    ++m_wordsGeneration;
    const QByteArray utf8 = word.toUtf8();
    enchant_dict_add_to_session(m_dict, utf8.constData(), utf8.size());
    return true;
}

void SpellEngine::clearWords()
{
    for (const QString &word : qAsConst(m_customWords)) {
        const QByteArray utf8 = word.toUtf8();
        if (m_dict)
            enchant_dict_remove_from_session(m_dict, utf8.constData(), utf8.size());
    }
    m_customWords.clear();
    ++m_wordsGeneration;
}
