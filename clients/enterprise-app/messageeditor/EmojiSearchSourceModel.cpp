/*
 * Each short code takes two paths through add(): a row in this model's list, and an entry in a map
 * from emoji name to short code shared by the whole program. The static lookup reads only that
 * map, so it finds nothing until a model has been constructed. If the data file can't be opened,
 * the codes added in the constructor are still there.
 */
#include "EmojiSearchSourceModel.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTextStream>

Q_LOGGING_CATEGORY(lcEmojiSearch, "zemvo.emojisearch")

static void initShortcodeResource()
{
    // The resource lives in this static library; naming it keeps it linked.
    Q_INIT_RESOURCE(emojishortcodes);
}

namespace {

QMap<QString, QString> &shortcodeByUnicode()
{
    static QMap<QString, QString> map;
    return map;
}

} // namespace

EmojiSearchSourceModel::EmojiSearchSourceModel(QObject *parent) : QAbstractListModel(parent)
{
    m_roles = {{EmojiShortcodeRole, "esm_Shortcode"},
               {EmojiShortcodeSortRole, "esm_ShortcodeSort"},
               {EmojiUnicodeRole, "esm_Unicode"}};
    // Has to run before load(), which opens a path inside this resource.
    initShortcodeResource();
    load();
    // Short codes people type whatever the data says; as later entries
    // they answer for their emoji.
    add(QStringLiteral("ack"), QStringLiteral("1f44d"));
    // Replaces "ack" in the map, so shortcodeOf("1f44d") gives "+1"; both codes stay in the list
    // and can be searched.
    add(QStringLiteral("+1"), QStringLiteral("1f44d"));
    add(QStringLiteral("-1"), QStringLiteral("1f44e"));
    add(QStringLiteral("poop"), QStringLiteral("1f4a9"));
    add(QStringLiteral("cool"), QStringLiteral("1f60e"));
}

void EmojiSearchSourceModel::load()
{
    QFile file(QStringLiteral(":/images/twemojis/emojidata.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcEmojiSearch) << "Unable to open Emoji data file";
        return;
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList pieces = line.split(QLatin1Char(' '));
        // Exactly one space is accepted: "thumbs_up 1f44d" splits into two pieces, while a doubled
        // or trailing space makes a third, empty one and the line is skipped.
        if (pieces.size() != 2) {
            qCDebug(lcEmojiSearch) << "malformed emoji" << line;
            continue;
        }
        add(pieces.at(0), pieces.at(1));
    }
    qCDebug(lcEmojiSearch) << "Added shortcodes for" << m_items.size() << "emojis";
}

void EmojiSearchSourceModel::add(const QString &shortcode, const QString &unicode)
{
    // replace() changes the string it is called on, hence the copy: "thumbs_up" is stored next to
    // "thumbs up".
    m_items.append({shortcode, QString(shortcode).replace(QLatin1Char('_'), QLatin1Char(' ')), unicode});
    shortcodeByUnicode().insert(unicode, shortcode);
}

int EmojiSearchSourceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_items.size();
}

QVariant EmojiSearchSourceModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1 and is turned away here too.
    if (index.row() < 0 || index.row() >= m_items.size())
        return {};
    const EmojiShortcodeItem &item = m_items.at(index.row());
    switch (role) {
    case EmojiShortcodeRole: return item.shortcode;
    case EmojiShortcodeSortRole: return item.shortcodeSort;
    case EmojiUnicodeRole: return item.unicode;
    default: return {};
    }
}

QHash<int, QByteArray> EmojiSearchSourceModel::roleNames() const
{
    return m_roles;
}

QString EmojiSearchSourceModel::shortcodeOf(const QString &unicode)
{
    // An unknown name gives an empty string.
    return shortcodeByUnicode().value(unicode);
}
