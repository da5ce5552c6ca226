/*
 * A new query invalidates the proxy, after which Qt asks filterAcceptsRow about the source rows
 * and lessThan about pairs of them. Both read m_source directly, as the indexes they get are
 * source indexes.
 */
#include "EmojiSearchModel.h"

EmojiSearchModel::EmojiSearchModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSourceModel(&m_source);
    invalidate();
    // The proxy keeps source order until sort() names a column, so this call is what brings
    // lessThan into use.
    sort(0, Qt::AscendingOrder);
}

void EmojiSearchModel::filterQuerySet(const QString &query, bool hideSkinTones)
{
    m_hideSkinTones = hideSkinTones;
    if (query == m_query)
        return;
    m_query = query;
    invalidate();
    sort(0, Qt::AscendingOrder);
}

bool EmojiSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_query.isEmpty() && !m_hideSkinTones)
        return true;
    const QModelIndex index = m_source.index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    const QString code =
        m_source.data(index, EmojiSearchSourceModel::EmojiShortcodeRole).toString().trimmed().toLower();
    if (m_hideSkinTones && code.contains(QLatin1String("skin_tone")))
        return false;
    return code.contains(m_query);
}

bool EmojiSearchModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const auto ranked = [this](const QModelIndex &index) {
        const QString sort = m_source.data(index, EmojiSearchSourceModel::EmojiShortcodeSortRole).toString();
        // The leading digit outweighs the text after it. For the query "cat", the forms "cat",
        // "cat face" and "bobcat" become "1cat", "2cat face" and "3bobcat", and sort in that
        // order.
        const QChar group = sort == m_query ? QLatin1Char('1') : sort.startsWith(m_query) ? QLatin1Char('2')
                                                                                          : QLatin1Char('3');
        return group + sort;
    };
    return ranked(left) < ranked(right);
}

QString EmojiSearchModel::shortcodeFromUnicode(const QString &unicode) const
{
    return EmojiSearchSourceModel::shortcodeOf(unicode);
}
