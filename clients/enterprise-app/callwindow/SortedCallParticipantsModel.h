#pragma once

#include <QPointer>
#include <QSortFilterProxyModel>

class CallParticipantsModel;

// A view of the call participants for one screen: the stage (hero tile),
// the grid and participants panel (every participant, filtered by a search
// text) or the device test (the self tile). Sorted by the tiles' sort keys:
// self first, then by name. Data changes neither re-filter nor re-sort: only
// a change of the participant count, the view mode or the filter does.
class SortedCallParticipantsModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(View viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    // The rows shown, told when the rows change: a view laying its cells out
    // by it is not told from inside its own layout, as by a view's count.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum View { None = 0, Hero = 1, SelfUser = 2, AllParticipants = 3 };
    Q_ENUM(View)

    explicit SortedCallParticipantsModel(QObject *parent = nullptr);

    View viewMode() const { return mode; }
    void setViewMode(View value);
    QString filter() const { return filterText; }
    void setFilter(const QString &text);
    int count() const { return shownCount; }

    Q_INVOKABLE void setCallParticipantsModel(CallParticipantsModel *model);

signals:
    void viewModeChanged();
    void filterChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void sortWhenFilled();
    void updateCount();

    View mode = None;
    QString filterText;
    int shownCount = 0;
    QPointer<CallParticipantsModel> participants;
};
