/*
 * Turns typed emoticons into emoji characters by running one whole-word replacement per table row
 * over the same string. convert() takes the rows in turn and replaceWholeWord() edits the text in
 * place, so a later row searches the result of the earlier ones.
 */
#include "Emoticons.h"

namespace {

struct EmoticonRule {
    const char *emoticon;
    char32_t emoji;
};

// Order matters: a rule only sees what the rules before it left.
constexpr EmoticonRule rules[] = {
    {"<3", 0x2764},    {"8)", 0x1F60E},   {"D:", 0x1F627},   {":|", 0x1F610},
    {":o)", 0x1F435},  {"=)", 0x1F603},   {"=-)", 0x1F603},  {":D", 0x1F604},
    {":-D", 0x1F604},  {";)", 0x1F609},   {";-)", 0x1F609},  {":>", 0x1F606},
    {":->", 0x1F606},  {":o", 0x1F62E},   {":-o", 0x1F62E},  {">:(", 0x1F620},
    {">:-(", 0x1F620}, {":)", 0x1F642},   {"(:", 0x1F642},   {":-)", 0x1F642},
    {":(", 0x1F61E},   {"):", 0x1F61E},   {":-(", 0x1F61E},  {":/", 0x1F615},
    {":-/", 0x1F615},  {":\\", 0x1F615},  {":-\\", 0x1F615}, {":p", 0x1F61B},
    {":-p", 0x1F61B},  {":P", 0x1F61B},   {":-P", 0x1F61B},  {":-b", 0x1F61B},
    {";p", 0x1F61C},   {";-p", 0x1F61C},  {";b", 0x1F61C},   {";-b", 0x1F61C},
    {":*", 0x1F618},   {":-*", 0x1F618},
};

bool spaceAt(const QString &text, int i)
{
    return text.at(i).isSpace();
}

} // namespace

void replaceWholeWord(QString &text, const QString &word, const QString &replacement)
{
    if (word.isEmpty())
        return;
    int from = 0;
    // Caps the loop at the original length, which is at least the number of matches, so it ends
    // even if the replacement holds the word itself.
    const int rounds = text.size();
    for (int round = 0; round < rounds; ++round) {
        const int p = text.indexOf(word, from, Qt::CaseSensitive);
        if (p < 0)
            return;
        const int after = p + word.size();
        const bool endsWord = after >= text.size() || spaceAt(text, after);
        const bool startsWord = p == 0 || spaceAt(text, p - 1);
        if (startsWord && endsWord)
            text.replace(p, word.size(), replacement);
        else
            from = after;
    }
}

void Emoticons::convert(QString &text)
{
    for (const EmoticonRule &rule : rules) {
        const char32_t emoji = rule.emoji;
        replaceWholeWord(text, QString::fromLatin1(rule.emoticon), QString::fromUcs4(&emoji, 1));
    }
}
