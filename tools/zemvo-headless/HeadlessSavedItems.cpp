#include "HeadlessSavedItems.h"

#include "PinnedFileHelper.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoDirectory.h"
#include "ZemvoConvoList.h"
#include "ZemvoRuntime.h"

#include <QDateTime>
#include <QJsonArray>

using ZemvoCore::ZemvoConvo;

namespace {
constexpr qint64 kWaitMs = 60 * 1000;
constexpr int kPollMs = 50;
}

HeadlessSavedItems::HeadlessSavedItems(QObject *parent) : QObject(parent)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        const bool done = m_done && m_done();
        if (!done && !m_error.isEmpty() ) {
            m_poll.stop();
            auto then = std::move(m_then);
            then(false);
            return;
        }
        if (!done && QDateTime::currentMSecsSinceEpoch() < m_deadline)
            return;
        m_poll.stop();
        auto then = std::move(m_then);
        then(done);
    });
}

HeadlessSavedItems::~HeadlessSavedItems() = default;

bool HeadlessSavedItems::handles(const QString &name)
{
    static const QStringList names = {"save-file", "save-link", "rename-saved", "unsave", "saved-items"};
    return names.contains(name);
}

// Made once signed in: it follows the conversation list of the session.
PinnedFileHelper *HeadlessSavedItems::helper()
{
    if (!m_helper) {
        m_helper = new PinnedFileHelper(nullptr, this);
        m_helper->setConvoList(ZemvoCore::getConvoList());
        connect(m_helper, &PinnedFileHelper::errorRaised, this, [this](const QString &title) { m_error = title; });
    }
    return m_helper;
}

void HeadlessSavedItems::execute(const HeadlessCommand &command)
{
    const QStringList &a = command.arguments;
    if (ZemvoCore::ZemvoRuntime::signedInUserName().isEmpty()) {
        finish({{"ok", false}, {"error", QStringLiteral("not signed in")}});
        return;
    }
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(a.value(0));
    if (!convo) {
        finish({{"ok", false}, {"error", QStringLiteral("no such conversation")}});
        return;
    }
    PinnedFileHelper *saved = helper();
    m_error.clear();
    const QString id = convo->vGroupID;
    if (command.name == QLatin1String("save-file")) {
        change(convo, [saved, id, a] { saved->pinFile(id, a.value(1)); });
    } else if (command.name == QLatin1String("save-link")) {
        change(convo, [saved, id, a] { saved->pinLink(id, a.value(1), a.value(2)); });
    } else if (command.name == QLatin1String("rename-saved")) {
        change(convo, [saved, convo, a] { saved->renameItemStart(convo, a.value(1), QString(), a.value(2)); });
    } else if (command.name == QLatin1String("unsave")) {
        const QString item = a.value(1);
        const bool link = item.contains(QLatin1String("://"));
        change(convo, [saved, convo, item, link] {
            saved->unPinItemStart(convo, link ? QStringList() : QStringList{item}, QString(),
                                  link ? QStringList{item} : QStringList());
        });
    } else {
        listItems(convo);
    }
}

void HeadlessSavedItems::change(ZemvoConvo *convo, const std::function<void()> &start)
{
    const QString before = convo->vault.guid;
    const QString id = convo->vGroupID;
    start();
    pollUntil(
        [id, before] {
            ZemvoConvo *room = ZemvoCore::getConvoWithVGroupID(id);
            return room && room->vault.guid != before;
        },
        [this, id](bool done) {
            ZemvoConvo *room = ZemvoCore::getConvoWithVGroupID(id);
            finish({{"ok", done},
                    {"vaultGuid", room ? room->vault.guid : QString()},
                    {"vaultHash", room ? room->vault.fileHash : QString()},
                    {"error", done ? QString() : m_error.isEmpty() ? QStringLiteral("no new list") : m_error}});
        });
}

// As the drawer opens: the conversation made current, the rows rebuilt.
void HeadlessSavedItems::listItems(ZemvoConvo *convo)
{
    PinnedFileHelper *saved = helper();
    saved->setActiveConvo(convo);
    saved->setListVisible(true);
    saved->refreshFiles(true);
    pollUntil(
        [saved] {
            const auto status = saved->loadingStatus();
            return status == PinnedFileHelper::Complete || status == PinnedFileHelper::Empty
                   || status == PinnedFileHelper::Error;
        },
        [this, saved](bool) {
            QJsonObject answer = rows();
            answer.insert("ok", true);
            // Read, the drawer closes: later lists wait for the next look.
            saved->setListVisible(false);
            finish(answer);
        });
}

QJsonObject HeadlessSavedItems::rows() const
{
    static const char *const statuses[] = {"unknown", "loading", "complete", "error", "empty"};
    QJsonArray files, links;
    for (int row = 0; row < m_helper->rowCount(); ++row) {
        const auto value = [this, row](int role) { return m_helper->getData(row, role); };
        if (value(PinnedFileHelper::PinnedItemTypeRole).toInt() == PinnedFileHelper::File) {
            files.append(QJsonObject{{"name", value(PinnedFileHelper::FileFileNameRole).toString()},
                                     {"guid", value(PinnedFileHelper::FileCloudFileNameRole).toString()},
                                     {"pinnedBy", value(PinnedFileHelper::FilePinnedByUserRole).toString()},
                                     {"modified", value(PinnedFileHelper::FileModifiedRole).toBool()},
                                     {"sortKey", value(PinnedFileHelper::SortKeyRole).toString()}});
        } else {
            links.append(QJsonObject{{"url", value(PinnedFileHelper::PinnedLinkURLRole).toString()},
                                     {"pageTitle", value(PinnedFileHelper::PinnedLinkPageTitleRole).toString()},
                                     {"pinnedBy", value(PinnedFileHelper::FilePinnedByUserRole).toString()},
                                     {"sortKey", value(PinnedFileHelper::SortKeyRole).toString()}});
        }
    }
    return {{"status", statuses[m_helper->loadingStatus()]},
            {"files", files},
            {"links", links},
            {"fileCount", m_helper->fileCount()},
            {"linkCount", m_helper->linkCount()}};
}

void HeadlessSavedItems::pollUntil(const std::function<bool()> &done, const std::function<void(bool)> &then)
{
    m_done = done;
    m_then = then;
    m_deadline = QDateTime::currentMSecsSinceEpoch() + kWaitMs;
    m_poll.start();
}

void HeadlessSavedItems::finish(QJsonObject answer)
{
    emit signalAnswer(answer);
}
