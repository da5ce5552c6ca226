#pragma once

#include <QIdentityProxyModel>
#include <QPointer>

class ConvoMembersEditHelperModel;

// The application's contact directory with one role answered by a member
// edit: whether each person is in the member list being edited.
class DirectoryModelWithMembershipInfo : public QIdentityProxyModel
{
    Q_OBJECT
    Q_PROPERTY(ConvoMembersEditHelperModel *associatedModel READ associatedModel WRITE setAssociatedModel
                   NOTIFY associatedModelChanged)
public:
    explicit DirectoryModelWithMembershipInfo(QObject *parent = nullptr);

    ConvoMembersEditHelperModel *associatedModel() const { return m_associated; }
    void setAssociatedModel(ConvoMembersEditHelperModel *model);

    QVariant data(const QModelIndex &index, int role) const override;

signals:
    void associatedModelChanged();

public slots:
    void handleMembershipChanged(QString hash);
    void handleMembershipInvalidated();

private:
    QPointer<ConvoMembersEditHelperModel> m_associated;
};
