/*
 * Keeps one JSON object per user and serves its fields as roles. addStat finds the user's row by
 * ID and merges into it, or appends a new one; data translates a role to a JSON key and looks it
 * up. copyString walks the same rows to build the clipboard text.
 */
#include "CallingStatisticsHelperModel.h"

#include "CallWindowLog.h"

namespace {

const QString userIdKey = QStringLiteral("userId");

// An empty result marks a role this model does not serve, such as Qt::DisplayRole; data then
// answers with an invalid QVariant.
QString keyOfRole(int role)
{
    switch (role) {
    case CallingStatisticsHelperModel::UserIdRole:
        return userIdKey;
    case CallingStatisticsHelperModel::DownBarsRole:
        return QStringLiteral("down_bars");
    case CallingStatisticsHelperModel::DownDropsRole:
        return QStringLiteral("down_drops");
    case CallingStatisticsHelperModel::DownJitRole:
        return QStringLiteral("down_jit");
    case CallingStatisticsHelperModel::DownLatRole:
        return QStringLiteral("down_lat");
    case CallingStatisticsHelperModel::UpBarsRole:
        return QStringLiteral("up_bars");
    case CallingStatisticsHelperModel::UpDropsRole:
        return QStringLiteral("up_drops");
    case CallingStatisticsHelperModel::UpJitRole:
        return QStringLiteral("up_jit");
    case CallingStatisticsHelperModel::UpLatRole:
        return QStringLiteral("up_lat");
    default:
        return {};
    }
}

// A measurement as the copied text shows it: 6 significant digits.
QString measurement(const QJsonObject &row, const char *key)
{
    // A missing or non-numeric field counts as 0. The 'g' format drops trailing zeros and turns to
    // exponents for large values: 12.3456789 gives 12.3457 and 1234567 gives 1.23457e+06.
    return QString::number(row.value(QLatin1String(key)).toDouble(0), 'g', 6);
}

} // namespace

const QStringList &CallingStatisticsHelperModel::measurementKeys()
{
    static const QStringList keys = {
        QStringLiteral("up_bars"), QStringLiteral("down_bars"), QStringLiteral("up_drops"), QStringLiteral("down_drops"),
        QStringLiteral("up_lat"),  QStringLiteral("down_lat"),  QStringLiteral("up_jit"),   QStringLiteral("down_jit"),
    };
    return keys;
}

CallingStatisticsHelperModel::CallingStatisticsHelperModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int CallingStatisticsHelperModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant CallingStatisticsHelperModel::data(const QModelIndex &index, int role) const
{
    const QString key = keyOfRole(role);
    if (index.row() < 0 || index.row() >= rows.size() || key.isEmpty())
        return {};
    // A key the row lacks yields a QVariant holding an undefined QJsonValue, not an invalid
    // QVariant.
    return QVariant::fromValue(rows.at(index.row()).value(key));
}

QHash<int, QByteArray> CallingStatisticsHelperModel::roleNames() const
{
    return {
        {UserIdRole, "csh_UserId"},   {DownBarsRole, "csh_DownBars"}, {DownDropsRole, "csh_DownDrops"},
        {DownJitRole, "csh_DownJit"}, {DownLatRole, "csh_DownLat"},   {UpBarsRole, "csh_UpBars"},
        {UpDropsRole, "csh_UpDrops"}, {UpJitRole, "csh_UpJit"},       {UpLatRole, "csh_UpLat"},
    };
}

bool CallingStatisticsHelperModel::addStat(const QJsonObject &stat)
{
    // An absent or non-string userId also reads as an empty string and is refused below.
    const QString id = stat.value(userIdKey).toString();
    if (id.isEmpty()) {
        qCDebug(lcCallWindow) << "STAT: error adding stat, userid is empty";
        return false;
    }
    for (int row = 0; row < rows.size(); ++row) {
        if (rows[row].value(userIdKey).toString() != id)
            continue;
        for (const QString &key : measurementKeys()) {
            // Copies only the keys present, so a partial update keeps the other values: a row with
            // up_bars 4 and down_bars 3 that receives just up_bars 2 ends with 2 and 3.
            if (stat.contains(key))
                rows[row].insert(key, stat.value(key));
        }
        // Naming no roles tells views that every role of the row may have changed.
        emit dataChanged(index(row), index(row));
        return true;
    }
    // The new row goes to the end, so its index is the size before the append; with 3 rows it
    // becomes row 3. The views must hear of it before the list grows.
    const int row = int(rows.size());
    beginInsertRows(QModelIndex(), row, row);
    // Stores the whole object, including keys outside measurementKeys, which a later merge would
    // not update.
    rows.append(stat);
    endInsertRows();
    emit countChanged();
    return true;
}

void CallingStatisticsHelperModel::reset()
{
    beginResetModel();
    rows.clear();
    endResetModel();
    // Emitted even if the list was already empty.
    emit countChanged();
}

QString CallingStatisticsHelperModel::copyString() const
{
    QString text;
    for (const QJsonObject &row : rows) {
        // The two groups list their values in different orders, bars/drops/lat/jit for up and
        // bars/jit/lat/drops for down. Each label spells out its order, so change label and values
        // together.
        text += QStringLiteral("User ID: ") + row.value(userIdKey).toString() + QStringLiteral(", up(bars/drops/lat/jit): (")
            + measurement(row, "up_bars") + QLatin1Char('/') + measurement(row, "up_drops") + QLatin1Char('/')
            + measurement(row, "up_lat") + QLatin1Char('/') + measurement(row, "up_jit") + QLatin1Char(')')
            + QStringLiteral(", down(bars/jit/lat/drops): (") + measurement(row, "down_bars") + QLatin1Char('/')
            + measurement(row, "down_jit") + QLatin1Char('/') + measurement(row, "down_lat") + QLatin1Char('/')
            + measurement(row, "down_drops") + QStringLiteral(")\n");
    }
    return text;
}
