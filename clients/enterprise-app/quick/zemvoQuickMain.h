#pragma once

// The QML front controller: owns the process's QML engine, registers the
// native types and image providers, loads the main window ("qrc:/main.qml")
// and is the one way native code calls functions of the main window.
// Created by the application controller at start-up, deleted first when the
// program quits. GUI thread only.

#include "ZemvoLoginMode.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

class QQmlApplicationEngine;
class QQmlContext;
class QQuickWindow;
class ZemvoImageProvider;
class ZemvoImageProviderQMLBridge;

class zemvoQuickMain : public QObject
{
    Q_OBJECT
public:
    static constexpr int kProfilePicPollMs = 1800000;

    // mainController: the application controller the front controller
    // serves; it connects to the front controller's signals itself.
    explicit zemvoQuickMain(QObject *mainController);
    ~zemvoQuickMain() override;

    // Loads the main window; false (and nothing connected) when the file
    // yields no window.
    bool loadMainWindow(bool showUi);
    // Per-session models, attached at login and reset at logout.
    void attachSessionModels(QObject *sessionConvoList);
    void resetSessionModels();
    bool isMainWindowActive() const { return m_mainWindowActive; }

    QQmlApplicationEngine *engine() const { return m_engine; }
    QQmlContext *rootContext() const { return m_rootContext; }
    ZemvoImageProvider *imageServer() const { return m_imageServer; }
    ZemvoImageProvider *fileMessageImageServer() const { return m_fileMessageImageServer; }
    const QTimer &profilePicPollTimer() const { return *m_profilePicPollTimer; }

    // The main window; null until it has loaded and after the front
    // controller is gone.
    static QQuickWindow *mainWindow();
    // Calls a function of the main window by name with the arguments (at
    // most ten); skipped, and false, while there is no main window or when
    // the window has no such function.
    static bool invokeMainWindow(const char *function, const QVariantList &arguments = {});

    // Message boxes of the main window.
    void showMessageBox(const QString &text, const QString &title);
    void hidePopupMessageBox();

    // Swallows Tab while the splash screen shows.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sigLogout(bool isclosing, ZemvoLoginMode::Mode mode, int exitCode = 0);
    void sigWindowRaised();

public slots:
    void slotRaise();
    void slotServerProfilePicPollTimeout();
    void slotCloseUrl() {}
    void slotMatchUsersFromContactList() {}

private:
    void addImageProviders();
    void watchMainWindow(QQuickWindow *window);

    QObject *m_mainController;
    QQmlApplicationEngine *m_engine = nullptr;
    QQmlContext *m_rootContext = nullptr;
    ZemvoImageProvider *m_imageServer = nullptr;
    ZemvoImageProvider *m_fileMessageImageServer = nullptr;
    ZemvoImageProviderQMLBridge *m_imageServerBridge = nullptr;
    ZemvoImageProviderQMLBridge *m_fileMessageImageServerBridge = nullptr;
    QTimer *m_profilePicPollTimer = nullptr;
    bool m_mainWindowActive = false;
};
