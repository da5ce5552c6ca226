#pragma once

// The message entry's spell checking for QML ("spellCheckHelper"): the
// context menu checks the word under the pointer, offers up to four
// suggestions and adds a word to the user's dictionary. The added words are
// announced with customWordsChanged for the account's sealed preferences
// and handed back with setCustomWords at sign-in; nothing here writes
// them to disk. GUI thread.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class DocumentHandler;
class MessageSyntaxHighlighter;

class SpellCheckHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QVariant suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(QString suggestedWord0 READ suggestedWord0 NOTIFY suggestedWord0Changed)
    Q_PROPERTY(QString suggestedWord1 READ suggestedWord1 NOTIFY suggestedWord1Changed)
    Q_PROPERTY(QString suggestedWord2 READ suggestedWord2 NOTIFY suggestedWord2Changed)
    Q_PROPERTY(QString suggestedWord3 READ suggestedWord3 NOTIFY suggestedWord3Changed)
    Q_PROPERTY(bool customDictionarySupported READ customDictionarySupported CONSTANT)

public:
    static constexpr int shownSuggestions = 4;

    // Creates the process's spell engine for the locale name.
    explicit SpellCheckHelper(const QString &localeName, QObject *parent = nullptr);

    QString text() const { return m_text; }
    QVariant suggestions() const { return QVariant(m_suggestionList); }
    QString suggestedWord0() const { return m_suggested[0]; }
    QString suggestedWord1() const { return m_suggested[1]; }
    QString suggestedWord2() const { return m_suggested[2]; }
    QString suggestedWord3() const { return m_suggested[3]; }
    bool customDictionarySupported() const { return true; }

    Q_INVOKABLE bool checkSpelling(const QString &word);
    // The entry whose typing is told: while a word is being typed at its
    // end, the word is not marked; it is once the word ends (a space or a
    // sign, the cursor moves, the entry loses the focus).
    Q_INVOKABLE void watchTyping(DocumentHandler *entry);
    Q_INVOKABLE void setUserTyping(bool typing);
    // Whether a key's text goes on with a word (letters, apostrophes).
    Q_INVOKABLE bool typesWord(const QString &keyText) const;
    Q_INVOKABLE void addToCustomDictionary(const QString &word);

    // The signed-in user's words, from the sealed preferences.
    void setCustomWords(const QStringList &words);

public slots:
    void setText(const QString &text);

signals:
    void textChanged(const QString &text);
    void suggestionsChanged();
    void suggestedWord0Changed();
    void suggestedWord1Changed();
    void suggestedWord2Changed();
    void suggestedWord3Changed();
    // Every word added so far, to be stored sealed.
    void customWordsChanged(const QStringList &words);

private:
    QString m_text;
    // The watched entry's highlighter, told about typing.
    QPointer<MessageSyntaxHighlighter> m_typingHighlighter;
    QString m_lastWord;
    bool m_lastResult = true;
    bool m_checked = false;
    QStringList m_suggestionList;
    QString m_suggested[shownSuggestions];
    QStringList m_customWords;
};
