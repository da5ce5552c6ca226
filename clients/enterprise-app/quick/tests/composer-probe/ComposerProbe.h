#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class HeadlessDriver;
class zemvoQuickMain;

// The front controller over a headless driver's session: a window whose
// message entry is the program's own text field, the application
// controller that sends, and the conversation list. "compose", "edit",
// "react" and "window-reactions" lines are its own; every other line goes to the
// driver. Before the driver signs out or
// quits, the window and its models go.
class ComposerProbe : public QObject
{
    Q_OBJECT
public:
    ComposerProbe(HeadlessDriver *driver, QString dataDir, QObject *parent = nullptr);
    ~ComposerProbe() override;

public slots:
    void slotLine(const QString &line);
    void slotEndOfInput();

private:
    // compose <conversation id> <mention user id> <mention name> <text>:
    // the text is typed into the entry, with the mention where "{}" stands
    // and an emoji picked where "{name}" stands, then the window asks to
    // send it. Answers the open conversation's rows and what is left of the
    // draft.
    void compose(const QString &arguments);
    void editMessage(const QString &arguments);
    void react(const QStringList &arguments);
    void windowReactions(const QStringList &arguments);
    void dropFile(const QStringList &arguments);
    // The window (made when needed) shows the conversation; false once
    // the command was answered with why not.
    bool openConvo(const QString &command, const QString &vGroupID);
    QJsonObject rowReactions(const QString &msgID) const;
    bool ensureWindow(QString *error);
    bool waitForRow(const QString &vGroupID);
    void tearDown();

    HeadlessDriver *m_driver;
    QString m_dataDir;
    std::unique_ptr<zemvoQuickMain> m_quick;
};
