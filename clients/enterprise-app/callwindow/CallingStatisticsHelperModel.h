#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>

// One row of connection measurements per call participant, in order of
// first arrival. GUI thread.
class CallingStatisticsHelperModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        UserIdRole = 656,
        DownBarsRole,
        DownDropsRole,
        DownJitRole,
        DownLatRole,
        UpBarsRole,
        UpDropsRole,
        UpJitRole,
        UpLatRole,
    };

    // The eight measurement keys of a row, besides "userId".
    static const QStringList &measurementKeys();

    explicit CallingStatisticsHelperModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Merges into the row of its "userId" or appends a row; false (and no
    // change) when the user ID is empty.
    bool addStat(const QJsonObject &stat);
    void reset();
    QString copyString() const;

signals:
    void countChanged();

private:
    QList<QJsonObject> rows;
};
