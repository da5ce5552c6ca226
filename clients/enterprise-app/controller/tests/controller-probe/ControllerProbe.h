#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class HeadlessDriver;
class zemvoQuickMain;

// The application controller and the front controller over a headless
// driver's session, as the program joins them. Its own lines act through
// the controller; every other line goes to the driver. Before the driver
// signs out or quits, both controllers go.
//
//   server-connected <on | off>          what the dashboard shows of the server
//   message-errors <conversation> <id>   the recipients a sent message failed for
//   resend <conversation> <id>           the controller's resend of that message
//   star-message <conversation> <id>     the window's star of that message
//   delete-message <conversation> <id> <delete | recall>
//                                        the window's delete or recall of it
//   dm-button <user> <server id hash> <ttl> <bor> <text>
//                                        a bot's button that opens a direct message
//   bot-button <conversation> <name>     a bot's button that answers with its name
//   current                              the open conversation, its draft and
//                                        the boxes the window was asked to show
//   send-draft                           the message entry's send of that draft
//   window                               the main window loaded and wired (offscreen)
//   window-message <conversation> <id>   that message as the window's list shows it
//   save-logs                            the settings page's "SAVE LOGS" in the
//                                        program's window ("window" first):
//                                        the reports the page got, its text
//   abort-and-reset                      the window's "abort and reset": the
//                                        services out, the device reset
//   coach <event>                        a tour's trigger, as a screen sends it
//   coach-skip                           the tour popup's skip button
//   qr-code <text>                       the text drawn by the QR-code type in
//                                        a window of the front controller's
//                                        engine, and what its grab reads back
//   list-rows                            the conversation list's rows and
//                                        the open conversation
//   open-row <conversation>              opens it as a click on its row does
//   create-room-window <title> <hash>    a room with that member, as the
//                                        window's room panel makes it
//   create-group-window <hash>           a group with that member, likewise
// The first four are the window's signals: a small window declaring them
// is loaded and wired as the program's main window is, unless "window"
// loaded the program's own main.qml first.
class ControllerProbe : public QObject
{
    Q_OBJECT
public:
    explicit ControllerProbe(HeadlessDriver *driver, QObject *parent = nullptr);
    ~ControllerProbe() override;

public slots:
    void slotLine(const QString &line);
    void slotEndOfInput();

private:
    bool handles(const QString &line);
    bool handlesWindowAction(const QString &command, const QStringList &words);
    bool ensureWindow(QString *error);
    bool handlesWindowState(const QString &command, const QStringList &words, const QString &line);
    void answerCoachMarks(const QString &command);
    void answerSaveLogs(const QString &command);
    void answerQRCode(const QString &command, const QString &text);
    void ensureControllers();
    void answerWindowMessage(const QString &vGroupID, const QString &msgID);
    void answerRows(const QString &command);
    void tearDown();

    HeadlessDriver *m_driver;
    std::unique_ptr<zemvoQuickMain> m_quick;
    QTemporaryDir m_windowDir;
    bool m_windowLoaded = false;
    int m_singleModeratorWarnings = 0;
};
