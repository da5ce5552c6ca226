#pragma once

#include "HeadlessCommand.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class PinnedFileHelper;

namespace ZemvoCore {
class ZemvoConvo;
}

// The driver's commands for a room's saved items, through the window's own
// saved-items model:
//   save-file <conversation> <message id>          save a file message's file
//   save-link <conversation> <message id> <url>    save a link of a message
//   rename-saved <conversation> <guid> <name>      rename a saved file
//   unsave <conversation> <guid | url>             remove a saved file or link
//   saved-items <conversation>                     the list as the drawer
//                                                  shows it, with its status
// A change answers once the room names the new list (or with the error the
// user would see); the list answers once it has loaded, failed or given up.
class HeadlessSavedItems : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessSavedItems(QObject *parent = nullptr);
    ~HeadlessSavedItems() override;

    static bool handles(const QString &name);
    void execute(const HeadlessCommand &command);

signals:
    void signalAnswer(QJsonObject answer);

private:
    PinnedFileHelper *helper();
    // Runs the change and answers when the room's list reference moved on.
    void change(ZemvoCore::ZemvoConvo *convo, const std::function<void()> &start);
    void listItems(ZemvoCore::ZemvoConvo *convo);
    QJsonObject rows() const;
    void pollUntil(const std::function<bool()> &done, const std::function<void(bool)> &then);
    void finish(QJsonObject answer);

    PinnedFileHelper *m_helper = nullptr; // child
    QTimer m_poll;
    qint64 m_deadline = 0;
    std::function<bool()> m_done;
    std::function<void(bool)> m_then;
    QString m_error;
};
