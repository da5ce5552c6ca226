#pragma once

#include "CallingStatisticsHelperModel.h"

#include <QJsonObject>
#include <QSortFilterProxyModel>

// The "Calling Statistics" page's model: every row of its own statistics
// model, in arrival order (its row count is the source's, as mapped), and the table as text for the clipboard. GUI
// thread; producers elsewhere reach addStat and reset through queued
// connections.
class CallingStatisticsHelper : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit CallingStatisticsHelper(QObject *parent = nullptr);
    ~CallingStatisticsHelper() override;

    int count() const { return statistics.rowCount(); }

    Q_INVOKABLE QString getCopyString() const;

signals:
    void statsChanged();
    void countChanged();

public slots:
    void addStat(const QJsonObject &stat);
    void reset();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    CallingStatisticsHelperModel statistics;
};
