#pragma once

// The process's spell checker for one language, over Enchant (hunspell
// dictionaries). Words the user added are accepted for this run only: they
// are kept in the checker's session, never in Enchant's personal word list
// on disk; the caller stores them encrypted and hands them back at sign-in.
// Without a dictionary for the language every word is correct. GUI thread.

#include <QSet>
#include <QString>
#include <QStringList>

struct str_enchant_broker;
struct str_enchant_dict;

class SpellEngine
{
public:
    // The engine the highlighters ask; null until the first create.
    static SpellEngine *instance();
    // Creates the process's engine for the locale name ("en_US") once;
    // later calls return it unchanged.
    static SpellEngine *create(const QString &localeName);

    bool hasLanguage() const { return m_dict != nullptr; }
    QString language() const { return m_language; }
    bool isCorrect(const QString &word) const;
    QStringList suggestions(const QString &word) const;
    // Accepts the word from now on; false when it was blank.
    bool addWord(const QString &word);
    // Forgets every added word (another user signs in).
    void clearWords();
    QSet<QString> customWords() const { return m_customWords; }
    // Changes whenever the accepted words change, so cached answers can
    // tell they are stale.
    quint64 wordsGeneration() const { return m_wordsGeneration; }

private:
    explicit SpellEngine(const QString &localeName);

    str_enchant_broker *m_broker = nullptr;
    str_enchant_dict *m_dict = nullptr;
    QString m_language;
    QSet<QString> m_customWords;
    quint64 m_wordsGeneration = 1;
};
