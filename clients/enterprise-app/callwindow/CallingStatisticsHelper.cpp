/*
 * Puts a proxy in front of the statistics model it owns: addStat and reset go to the source, whose
 * row changes reach the view through the proxy.
 */
#include "CallingStatisticsHelper.h"

CallingStatisticsHelper::CallingStatisticsHelper(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSourceModel(&statistics);
    // count() reads the source, so the source's signal is passed on as this class's own.
    connect(&statistics, &CallingStatisticsHelperModel::countChanged, this, &CallingStatisticsHelper::countChanged);
}

// The source is a member and goes first: detach it before it does.
CallingStatisticsHelper::~CallingStatisticsHelper()
{
    setSourceModel(nullptr);
}

QString CallingStatisticsHelper::getCopyString() const
{
    return statistics.copyString();
}

void CallingStatisticsHelper::addStat(const QJsonObject &stat)
{
    statistics.addStat(stat);
    // Merging into an existing row leaves the count alone, so this signal is what announces new
    // values.
    emit statsChanged();
}

void CallingStatisticsHelper::reset()
{
    statistics.reset();
}

// Replaces the base class's pattern test, so setting a filter pattern hides no rows.
bool CallingStatisticsHelper::filterAcceptsRow(int, const QModelIndex &) const
{
    return true;
}
