/*
 * Declares a proxy that stands between a members model and a view of pills. Its properties and
 * invokable setters choose which rows pass, and the two overrides apply those choices when Qt asks
 * about a row or a pair of rows. The source has to be set through setSourceConvoModel, because the
 * filter refuses rows while m_source is null.
 */
#pragma once

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>

class ConvoMembersModel;
class ConvoMembersEditHelperModel;

// The members of a member edit as pills: all of them, only moderators or
// members without the moderators, only the members added (or moderators
// promoted) in this edit, narrowed by a typed filter; by display name.
class ConvoPillBoxSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(bool showExistingMembers READ showExistingMembers WRITE setShowExistingMembers
                   NOTIFY showExistingMembersChanged)
    Q_PROPERTY(bool showExistingModerators READ showExistingModerators WRITE setShowExistingModerators
                   NOTIFY showExistingModeratorsChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
public:
    enum IncludeModerators { IncludeMods = 0, ExcludeMods = 1, OnlyMods = 2 };
    Q_ENUM(IncludeModerators)

    explicit ConvoPillBoxSortFilterProxyModel(QObject *parent = nullptr);

    bool showExistingMembers() const { return m_showExistingMembers; }
    void setShowExistingMembers(bool show);
    bool showExistingModerators() const { return m_showExistingModerators; }
    void setShowExistingModerators(bool show);
    QString filter() const { return m_filter; }
    void setFilter(const QString &text);

    Q_INVOKABLE void setSourceConvoModel(ConvoMembersModel *model);
    Q_INVOKABLE void setIncludeModerators(IncludeModerators value);

signals:
    void showExistingMembersChanged();
    void showExistingModeratorsChanged();
    void filterChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void refresh();

    // Off at first, so a new proxy shows only members added in the edit until this is turned on.
    bool m_showExistingMembers = false;
    bool m_showExistingModerators = true;
    // The typed text in lower case; empty means no narrowing by name.
    QString m_filter;
    IncludeModerators m_includeModerators = IncludeMods;
    // Guarded pointers that turn null when the model is destroyed, which the filter checks before
    // use. m_edit is null as well when the source isn't an edit model.
    QPointer<ConvoMembersModel> m_source;
    QPointer<ConvoMembersEditHelperModel> m_edit;
    // Refilled by each setSourceConvoModel call with a non-null model: three connections for an
    // edit model, one for a plain member list.
    QList<QMetaObject::Connection> m_connections;
};
