/*
 * Follows each conversation in the process-wide list with its own MessageModel and writes the
 * model's rows as a JSON event whenever rows are inserted, moved or removed. start() handles
 * existing conversations and the addedItem signal handles later ones, both through slotConvoAdded
 * and follow. A fatal model tester watches each model alongside.
 */
#include "ModelProbe.h"

#include "JsonLineWriter.h"
#include "MessageModel.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>

using ZemvoCore::ZemvoConvo;

// Minimal owner for a model: it names the conversation, claims to be current and ignores the
// model's other requests.
class ModelProbe::Owner : public MessageModelOwner
{
public:
    explicit Owner(ZemvoConvo *c)
        : convo(c)
    {
    }
    ZemvoConvo *ownerConvo() const override { return convo; }
    bool isCurrentConvo() const override { return true; }
    void trackMention(MessageItem *, bool) override {}
    void refreshPreview() override {}
    void updateUnreadState(const QString &) override {}
    ZemvoConvo *convo;
};

ModelProbe::ModelProbe(QObject *parent)
    : QObject(parent)
{
}

ModelProbe::~ModelProbe()
{
    // By now the driver has closed the store: the conversations and their
    // lists are gone (which dropped the connections), so the models are
    // deleted without detaching from them.
    qDeleteAll(m_testers);
    // Models go before the owners they were constructed with.
    qDeleteAll(m_models);
    qDeleteAll(m_owners);
}

void ModelProbe::start()
{
    ZemvoNotifyList *list = ZemvoCore::getConvoList();
    const QList<ZemvoDBObject *> convos = list->lockAndGetItems(false);
    // Connected before unlocking, so that no conversation slips in between the snapshot and the
    // signal.
    connect(list, &ZemvoNotifyList::addedItem, this, &ModelProbe::slotConvoAdded);
    list->unlock();
    for (ZemvoDBObject *item : convos)
        slotConvoAdded(item);
}

void ModelProbe::slotConvoAdded(ZemvoDBObject *item)
{
    if (auto *convo = dynamic_cast<ZemvoConvo *>(item))
        follow(convo);
}

void ModelProbe::follow(ZemvoConvo *convo)
{
    // A conversation can arrive from both the snapshot and the signal; the second arrival is
    // ignored.
    if (m_models.contains(convo))
        return;
    auto *owner = new Owner(convo);
    auto *model = new MessageModel(owner);
    model->setModelState(MessageModel::Created);
    m_owners.append(owner);
    m_models.insert(convo, model);
    m_testers.append(new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    const auto changed = [this, convo, model] { report(convo, model); };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    // Attached after the tester and the connections, so that they also see rows inserted while
    // attaching.
    model->attachMessageList(&convo->messages);
    // Reports once regardless, so a conversation without messages still yields an event with empty
    // arrays.
    report(convo, model);
}

void ModelProbe::report(ZemvoConvo *convo, MessageModel *model)
{
    // Sends the full state, not the change: the three arrays run parallel, one element per row.
    QJsonArray rows, shown, truncated;
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex row = model->index(i);
        rows.append(model->data(row, MessageModel::PlainMsgRole).toString());
        shown.append(model->data(row, MessageModel::MsgRole).toString());
        truncated.append(model->data(row, MessageModel::IsTruncatedRole).toBool());
    }
    JsonLineWriter::write(QJsonObject{{"type", "event"},
                                      {"event", "model-rows"},
                                      {"vGroupId", convo->vGroupID},
                                      {"rows", rows},
                                      {"shown", shown},
                                      {"truncated", truncated}});
}
