#include "zemvoQuickMain.h"

#include "Clipboard.h"
#include "EmojiSearchModel.h"
#include "MessageFormatHelper.h"
#include "Settings.h"
#include "SpellCheckHelper.h"
#include "ZemvoDataDirectories.h"

#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>

// The message entry's helpers, first in the window's names. The spell
// checker follows the system's locale; the words the user adds go to the
// account's sealed preferences, never to a dictionary file.
void zemvoQuickMain::createMessageEntryHelpers()
{
    m_messageFormatHelper = new MessageFormatHelper(this);
    m_rootContext->setContextProperty(QStringLiteral("messageFormatHelper"), m_messageFormatHelper);
    m_spellCheckHelper = new SpellCheckHelper(QLocale::system().name(), this);
    if (m_settings)
        connect(m_spellCheckHelper, &SpellCheckHelper::customWordsChanged, m_settings.data(),
                &Settings::saveSpellingWords);
    m_rootContext->setContextProperty(QStringLiteral("spellCheckHelper"), m_spellCheckHelper);
    m_clipboard = new Clipboard(getPreviewDir().absolutePath(), this);
    // A pasted image is staged for the share dialog as a dropped file is.
    connect(m_clipboard, &Clipboard::clipboardImageContentsSavedToFile, this, &zemvoQuickMain::imagePasted);
    m_rootContext->setContextProperty(QStringLiteral("clipboard"), m_clipboard);
}

// At sign-in: the signed-in user's words, which only their session opens.
void zemvoQuickMain::loadSpellingWords()
{
    if (m_settings && m_spellCheckHelper)
        m_spellCheckHelper->setCustomWords(m_settings->loadSpellingWords());
}

// The short codes, right after the emoji formatter; a child made after the
// engine, so the window's bindings go first.
void zemvoQuickMain::createEmojiSearch()
{
    m_emojiSearch = new EmojiSearchModel(this);
    m_rootContext->setContextProperty(QStringLiteral("emjSM"), m_emojiSearch);
}
