/*
 * Builds the conversation list models and their sorted views, publishes them to QML and ties them
 * to the process-wide conversation list. setupModels creates what does not exist yet and refills
 * the two active lists; attachConvos and detachConvos then connect the active models to the
 * conversation list and release them. A change of list settings runs detach, setup and attach in
 * that order, with the attaching flag raised around it so that listeners can tell. Selection,
 * search, sorting, unread counts and section visibility are forwarded to the active or the
 * combined model. The conversation items themselves live in one static map shared by the models.
 */
#include "ConvoModelMgr.h"

#include "ConvoActivator.h"
#include "MessageModel.h"
#include "Settings.h"
#include "SortedFilteredConvoModel.h"

#include "EnvironmentMgr.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoInbox.h"

#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>

ConvoModelMgr::ConvoModelMgr(Settings *s, QObject *parent)
    : QObject(parent)
    , m_givenSettings(s)
{
}

// The conversation items belong to no model (the models share them), so a
// manager that goes while a session is attached releases them itself.
ConvoModelMgr::~ConvoModelMgr()
{
    // The models are created with this object as parent, so they still exist here and can let go
    // of their items; QObject's destructor deletes them afterwards.
    detachConvos();
}

void ConvoModelMgr::setRootContext(QQmlContext *context)
{
    // Nothing is published at this point. Models and views get their QML names when they are
    // created, so the context has to be set before the first setupModels call.
    rootContext = context;
}

void ConvoModelMgr::setRoomStates(ConvoRoomStates *states)
{
    // Kept as well as passed on: createModel hands the stored pointer to models created later,
    // while the loop updates those that exist. Either order of this call and setupModels therefore
    // gives the same result.
    m_roomStates = states;
    for (ConvoModel *model : {combinedModel, roomModel, dmModel}) {
        if (model)
            model->setRoomStates(states);
    }
}

void ConvoModelMgr::setGuardLevels(ConvoGuardLevels *guard)
{
    m_guard = guard;
    for (ConvoModel *model : {combinedModel, roomModel, dmModel}) {
        if (model)
            model->setGuardLevels(guard);
    }
}

void ConvoModelMgr::setContextProperty(const char *name, QObject *value)
{
    if (rootContext)
        rootContext->setContextProperty(QLatin1String(name), value);
}

ConvoModel *ConvoModelMgr::createModel(int type, const char *name)
{
    auto *model = new ConvoModel(this, 0, convoActivator, type, m_givenSettings);
    // Both helpers are set before the model is published, so QML bindings do not meet a model
    // without them.
    model->setRoomStates(m_roomStates);
    model->setGuardLevels(m_guard);
    setContextProperty(name, model);
    return model;
}

SortedFilteredConvoModel *ConvoModelMgr::createView(ConvoModel *source, const char *name)
{
    auto *view = new SortedFilteredConvoModel(this);
    view->setSourceConvoModel(source);
    setContextProperty(name, view);
    return view;
}

void ConvoModelMgr::setupModels(ConvoActivator *activator)
{
    // The active lists are refilled on every run while the models are reused. Without clearing, a
    // rebuild would enter the combined model twice and unreadCount would count it twice: 7 unread
    // would show as 14. Attached models must be detached before this, because detachConvos walks
    // the same list.
    activeModels.clear();
    activeSortedModels.clear();
    convoActivator = activator;
    // The settings signals are connected just once, when the pointer is first taken over; later
    // runs find it set and skip the block.
    if (!settings && m_givenSettings) {
        settings = m_givenSettings;
        connect(settings, &Settings::convoSortingChanged, this, &ConvoModelMgr::resort);
        connect(settings, &Settings::dmConvoListChanged, this, &ConvoModelMgr::onDmConvoListChanged);
    }
    // The manager's own name serves as the marker: if the context already has it, both names were
    // published by an earlier run and convoMessages is not reset to null.
    if (!rootContext.isNull() && !rootContext->contextProperty(QStringLiteral("convoModelMgr")).isValid()) {
        setContextProperty("convoMessages", nullptr);
        setContextProperty("convoModelMgr", this);
    }
    alignRoomSection();
    if (!combinedModel)
        combinedModel = createModel(ConvoModel::UnreadModelType, "combinedConvoModel");
    // Only the combined model becomes active. The room and one-to-one models below are created and
    // published but not entered here, so attaching, sorting, selection and search pass them by.
    activeModels.append(combinedModel);
    if (!roomModel)
        roomModel = createModel(ConvoModel::RoomModelType, "roomModel");
    if (!dmModel)
        dmModel = createModel(ConvoModel::DMModelType, "dmModel");
    const QString sorting = settings ? settings->convoSorting() : QStringLiteral("time");
    for (ConvoModel *model : qAsConst(activeModels)) {
        model->setQmlContext(rootContext);
        connectModel(model);
        model->setSortTypeByName(sorting);
    }
    if (!sortedUnreadModel)
        sortedUnreadModel = createView(combinedModel, "sortedUnreadModel");
    activeSortedModels.append(sortedUnreadModel);
    if (!sortedSecureRoomModel)
        sortedSecureRoomModel = createView(roomModel, "sortedSecureRoomModel");
    if (!sortedOneToOneModel)
        sortedOneToOneModel = createView(dmModel, "sortedOneToOneModel");
    for (SortedFilteredConvoModel *view : qAsConst(activeSortedModels)) {
        view->setSortTypeByName(sorting);
        view->setDynamicSortFilter(true);
        // A proxy model keeps its rows ordered dynamically only after sort() has been called with
        // a column; the dynamic flag alone would leave the source order.
        view->sort(0, Qt::AscendingOrder);
    }
}

void ConvoModelMgr::connectModel(ConvoModel *model)
{
    // setupModels runs again on each rebuild with the same model, so the connections must be
    // unique. Otherwise every signal would be relayed once more after each rebuild.
    connect(model, &ConvoModel::inboxActivity, this, &ConvoModelMgr::signalInboxActivity, Qt::UniqueConnection);
    connect(model, &ConvoModel::itemAdded, this, &ConvoModelMgr::signalItemAdded, Qt::UniqueConnection);
    connect(model, &ConvoModel::signalConvoDeleted, this, &ConvoModelMgr::signalConvoDeleted, Qt::UniqueConnection);
    connect(model, &ConvoModel::unreadCountChanged, this, &ConvoModelMgr::unreadCountChanged, Qt::UniqueConnection);
    connect(model, &ConvoModel::newLocalConvoAdded, this, &ConvoModelMgr::newLocalConvoAdded, Qt::UniqueConnection);
    connect(model, &ConvoModel::gotoMsgId, this, &ConvoModelMgr::gotoMsgId, Qt::UniqueConnection);
    connect(model, &ConvoModel::convoChanged, this, &ConvoModelMgr::convoChanged, Qt::UniqueConnection);
}

// The rooms section shows part of its rooms while one-to-one conversations
// have their own section, all of them otherwise.
void ConvoModelMgr::alignRoomSection()
{
    if (!combinedModel)
        return;
    // Without settings the one-to-one section counts as enabled, which gives Some.
    const bool dmConvoList = !settings || settings->dmConvoList();
    const ConvoModel::ConvoSectionVisibility wanted = dmConvoList ? ConvoModel::Some : ConvoModel::All;
    if (combinedModel->roomSectionVisibility() == wanted)
        return;
    combinedModel->presetRoomVisibility(wanted);
    emit roomSectionVisibilityChanged();
}

void ConvoModelMgr::resort()
{
    const QString sorting = settings ? settings->convoSorting() : QStringLiteral("time");
    for (ConvoModel *model : qAsConst(activeModels))
        model->setSortTypeByName(sorting);
    for (SortedFilteredConvoModel *view : qAsConst(activeSortedModels))
        view->setSortTypeByName(sorting);
}

void ConvoModelMgr::rebuild()
{
    // Detaching comes first because it needs the active list that setupModels clears. m_convoList
    // survives the detach, so the same list is attached again; the process-wide one is used if
    // none was attached before.
    detachConvos();
    setupModels(convoActivator);
    attachConvos(m_convoList ? m_convoList : ZemvoCore::getConvoList());
}

void ConvoModelMgr::onDmConvoListChanged()
{
    if (!attaching) {
        attaching = true;
        emit attachingChanged();
    }
    rebuild();
    // The flag is read again because a listener may have lowered it during the rebuild; a second
    // attachingChanged for the same state is thus avoided.
    if (attaching) {
        attaching = false;
        emit attachingChanged();
    }
    alignRoomSection();
}

void ConvoModelMgr::setCombinedConvoList(bool combinedConvoList)
{
    const bool raised = !attaching;
    if (raised) {
        attaching = true;
        emit attachingChanged();
    }
    detachConvos();
    // The preference is written between detach and attach, while the models hold no conversations.
    // Without settings nothing is stored, but the models are still rebuilt.
    if (settings)
        settings->storeCombinedConvoList(combinedConvoList);
    setupModels(convoActivator);
    attachConvos(m_convoList ? m_convoList : ZemvoCore::getConvoList());
    if (attaching) {
        attaching = false;
        emit attachingChanged();
    }
}

void ConvoModelMgr::installCombinedListOptionHandler()
{
    qInfo() << "CONVOMODELMGR: installing combined convo list option handler.";
    if (EnvironmentMgr *environment = EnvironmentMgr::instance())
        connect(environment, &EnvironmentMgr::signalAllowCombinedDashboardChanged, this,
                &ConvoModelMgr::onAllowCombinedDashboardChanged, Qt::UniqueConnection);
}

void ConvoModelMgr::uninstallCombinedListOptionHandler()
{
    qInfo() << "CONVOMODELMGR: uninstalling combined convo list option handler.";
    if (EnvironmentMgr *environment = EnvironmentMgr::instance())
        disconnect(environment, &EnvironmentMgr::signalAllowCombinedDashboardChanged, this, nullptr);
}

void ConvoModelMgr::onAllowCombinedDashboardChanged()
{
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment)
        return;
    // Withdrawn permission always turns the combined list off and stores that. Granted permission
    // turns it on only if no choice is stored yet, so an existing choice is kept.
    if (!environment->allowCombinedDashboard()) {
        qInfo() << "CONVOMODELMGR: disabling combined convo list option.";
        setCombinedConvoList(false);
    } else if (settings && !settings->hasCombinedConvoListSetting()) {
        qInfo() << "CONVOMODELMGR: enabling combined convo list option.";
        setCombinedConvoList(true);
    }
}

void ConvoModelMgr::attachConvos(ZemvoConvoList *convoList)
{
    qDebug() << "ATTACH CONVOS BEGIN:";
    m_convoList = convoList;
    for (ConvoModel *model : qAsConst(activeModels)) {
        model->attachConvoList(convoList);
        model->sort(0, Qt::AscendingOrder);
    }
    qDebug() << "ATTACH CONVOS END:";
}

void ConvoModelMgr::detachConvos()
{
    // The models let go first, since the items deleted next are shared and the models' lists still
    // point to them. The deletion is static and clears the items for every model in the process.
    for (ConvoModel *model : qAsConst(activeModels))
        model->detachConvoList();
    ConvoModel::deleteAllConvoItems();
}

QPointer<ConvoItem> ConvoModelMgr::findByVGroupId(const QString &vgroupId) const
{
    // An empty id matches nothing, not even an item whose own id is empty.
    if (vgroupId.isEmpty())
        return nullptr;
    const auto map = ConvoModel::convoItemMap;
    for (const QPointer<ConvoItem> &item : map) {
        if (item && item->vgroupID() == vgroupId) {
            // QML may take ownership of a parentless object returned from an invokable method and
            // garbage-collect it. Marking it as owned by C++ keeps the shared item alive, which
            // findByVGroupIdQML depends on.
            QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
            return item;
        }
    }
    return nullptr;
}

ConvoItem *ConvoModelMgr::findByVGroupIdQML(QString vgroupId)
{
    return findByVGroupId(vgroupId);
}

void ConvoModelMgr::setCurrentConvo(QPointer<ConvoItem> item)
{
    // Stops at the first active model that holds the item and leaves the others' selection alone.
    // A null item selects nothing and ends at the debug message; selectCurrentInModels is the way
    // to clear a selection.
    for (ConvoModel *model : qAsConst(activeModels)) {
        if (model && item && model->allItems().contains(item)) {
            model->setCurrentConvo(item);
            return;
        }
    }
    qDebug() << "unable to find convo in ConvoModelMgr::setCurrentConvo";
}

void ConvoModelMgr::selectCurrentInModels(QPointer<ConvoItem> item)
{
    for (ConvoModel *model : qAsConst(activeModels)) {
        if (!model)
            continue;
        // Models without the item get a null pointer, which replaces their old selection. The
        // local variable is needed because setCurrentConvo takes a non-const reference.
        QPointer<ConvoItem> chosen = item && model->allItems().contains(item) ? item : QPointer<ConvoItem>();
        model->setCurrentConvo(chosen);
    }
}

QSet<ConvoItem *> ConvoModelMgr::searchConvos(const QString &query) const
{
    QSet<ConvoItem *> found;
    for (ConvoModel *model : activeModels) {
        // Items are shared between models, so a set is used to report a conversation found in
        // several models once.
        if (model)
            found.unite(model->searchConvos(query));
    }
    return found;
}

QList<MessageModel *> ConvoModelMgr::allMessageModels() const
{
    QList<MessageModel *> models;
    const auto map = ConvoModel::convoItemMap;
    for (const QPointer<ConvoItem> &item : map) {
        if (item && item->getMessageModel())
            models.append(item->getMessageModel());
    }
    return models;
}

void ConvoModelMgr::setAttaching(bool value, bool delayed)
{
    if (value == attaching)
        return;
    if (value || !delayed) {
        attaching = value;
        emit attachingChanged();
        return;
    }
    // Only lowering the flag can be delayed: setAttaching(false, true) leaves it raised until the
    // timer fires. With this object as context, the timer's callback is dropped if the manager is
    // destroyed first.
    QTimer::singleShot(attachingEndDelayMs, this, [this] {
        attaching = false;
        emit attachingChanged();
    });
}

void ConvoModelMgr::markAllMessagesRead()
{
    if (combinedModel)
        combinedModel->markAllMessagesRead();
}

void ConvoModelMgr::filterQuerySet(QString query)
{
    for (SortedFilteredConvoModel *view : qAsConst(activeSortedModels))
        view->filterQuerySet(query);
}

void ConvoModelMgr::setWindowActive(bool windowActive)
{
    for (ConvoModel *model : qAsConst(activeModels)) {
        if (model)
            model->setWindowActive(windowActive);
    }
}

int ConvoModelMgr::unreadCount() const
{
    int total = 0;
    for (ConvoModel *model : activeModels) {
        if (model)
            total += int(model->unreadCount());
    }
    return total;
}

// ---- section visibility of the combined list ----

ConvoModel::ConvoSectionVisibility ConvoModelMgr::pinnedSectionVisibility() const
{
    // None stands for "no combined model yet"; in that state the setters below do nothing.
    return combinedModel ? combinedModel->pinnedSectionVisibility() : ConvoModel::None;
}

ConvoModel::ConvoSectionVisibility ConvoModelMgr::roomSectionVisibility() const
{
    return combinedModel ? combinedModel->roomSectionVisibility() : ConvoModel::None;
}

ConvoModel::ConvoSectionVisibility ConvoModelMgr::dmSectionVisibility() const
{
    return combinedModel ? combinedModel->dmSectionVisibility() : ConvoModel::None;
}

ConvoModel::ConvoSectionVisibility ConvoModelMgr::dmBotSectionVisibility() const
{
    return combinedModel ? combinedModel->dmBotSectionVisibility() : ConvoModel::None;
}

void ConvoModelMgr::setVisibility(ConvoModel::ConvoSectionVisibility current, ConvoModel::ConvoSectionVisibility v,
                                  void (ConvoModel::*setter)(ConvoModel::ConvoSectionVisibility),
                                  void (ConvoModelMgr::*notify)())
{
    // `current` was read by the caller before any change, so setting Some over Some ends here
    // without a signal.
    if (!combinedModel || v == current)
        return;
    (combinedModel->*setter)(v);
    // Sent after the setter and without a value, so listeners that call the getter read what the
    // model now holds, not what was requested.
    emit(this->*notify)();
}

void ConvoModelMgr::setPinnedSectionVisibility(ConvoModel::ConvoSectionVisibility v)
{
    setVisibility(pinnedSectionVisibility(), v, &ConvoModel::setPinnedSectionVisibility,
                  &ConvoModelMgr::pinnedSectionVisibilityChanged);
}

void ConvoModelMgr::setRoomSectionVisibility(ConvoModel::ConvoSectionVisibility v)
{
    setVisibility(roomSectionVisibility(), v, &ConvoModel::setRoomSectionVisibility,
                  &ConvoModelMgr::roomSectionVisibilityChanged);
}

void ConvoModelMgr::setDmSectionVisibility(ConvoModel::ConvoSectionVisibility v)
{
    setVisibility(dmSectionVisibility(), v, &ConvoModel::setDmSectionVisibility,
                  &ConvoModelMgr::dmSectionVisibilityChanged);
}

void ConvoModelMgr::setDmBotSectionVisibility(ConvoModel::ConvoSectionVisibility v)
{
    setVisibility(dmBotSectionVisibility(), v, &ConvoModel::setDmBotSectionVisibility,
                  &ConvoModelMgr::dmBotSectionVisibilityChanged);
}
