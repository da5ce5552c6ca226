#pragma once

#include "MessageModelOwner.h"

#include <QHash>
#include <QObject>

class MessageModel;
class ZemvoDBObject;
class QAbstractItemModelTester;

// Follows every conversation of the process with a MessageModel, as the
// window would, each under QAbstractItemModelTester, and prints a
// "model-rows" event line (the model's plain texts, newest first, with the
// display markup each row shows and whether part of its text is held back)
// whenever a model's rows change.
class ModelProbe : public QObject
{
    Q_OBJECT
public:
    explicit ModelProbe(QObject *parent = nullptr);
    ~ModelProbe() override;

    void start();

private slots:
    void slotConvoAdded(ZemvoDBObject *item);

private:
    class Owner;
    void follow(ZemvoCore::ZemvoConvo *convo);
    void report(ZemvoCore::ZemvoConvo *convo, MessageModel *model);

    QHash<ZemvoCore::ZemvoConvo *, MessageModel *> m_models;
    QList<Owner *> m_owners;
    QList<QAbstractItemModelTester *> m_testers;
};
