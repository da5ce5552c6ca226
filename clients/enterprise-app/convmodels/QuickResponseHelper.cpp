/*
 * Keeps each canned reply as raw text beside a formatted display string and serves both to views
 * through custom roles. Setting the list compares it with the raw texts first, then empties the
 * model and inserts the new rows as separate model changes. Number prefixes go into the display
 * string alone, so getQR and the comparison work on unnumbered text.
 */
#include "QuickResponseHelper.h"

#include "EmojiFormatter.h"

QuickResponseHelper::QuickResponseHelper(QObject *parent)
    : QAbstractListModel(parent)
    , m_roles{{MessageRole, "qrh_message"}, {DisplayMessageRole, "qrh_displayMessage"}}
{
}

bool QuickResponseHelper::sameTexts(const QStringList &texts) const
{
    if (texts.size() != m_responses.size())
        return false;
    for (int i = 0; i < texts.size(); ++i) {
        if (m_responses.at(i).text != texts.at(i))
            return false;
    }
    return true;
}

void QuickResponseHelper::setQuickResponses(const QStringList &texts)
{
    if (sameTexts(texts))
        return; // also both empty
    if (!m_responses.isEmpty()) {
        beginResetModel();
        m_responses.clear();
        endResetModel();
        emit countChanged();
    }
    // beginInsertRows takes an inclusive last row; an empty list would give -1, hence the guard.
    if (!texts.isEmpty()) {
        static const EmojiFormatter formatter;
        // The list length decides for all rows: ten texts read "1. " to "10. ", eleven are all
        // left bare.
        const bool numbered = texts.size() <= maxNumbered;
        beginInsertRows(QModelIndex(), 0, texts.size() - 1);
        for (int j = 1; j <= texts.size(); ++j) {
            const QString &text = texts.at(j - 1);
            const QString source = numbered ? QString::number(j) + QStringLiteral(". ") + text : text;
            m_responses.append(Entry{text, formatter.createDString(source)});
        }
        endInsertRows();
    }
    emit countChanged();
}

void QuickResponseHelper::clear()
{
    if (m_responses.isEmpty())
        return;
    beginResetModel();
    m_responses.clear();
    endResetModel();
    emit countChanged();
}

QString QuickResponseHelper::getQR(int index) const
{
    // An index out of range yields an empty string.
    return index >= 0 && index < m_responses.size() ? m_responses.at(index).text : QString();
}

int QuickResponseHelper::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows themselves have no children.
    return parent.isValid() ? 0 : m_responses.size();
}

QVariant QuickResponseHelper::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_responses.size())
        return QVariant();
    const Entry &entry = m_responses.at(index.row());
    if (role == MessageRole)
        return entry.text;
    if (role == DisplayMessageRole)
        return QVariant::fromValue(entry.display);
    return QVariant();
}

QHash<int, QByteArray> QuickResponseHelper::roleNames() const
{
    return m_roles;
}
