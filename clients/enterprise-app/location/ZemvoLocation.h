#pragma once

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// Gets the computer's current position for a location message, and sends
// location messages and live-location updates into the open conversation.
// It builds no message itself: conversation control's location and edit
// managers do. Positions are the user's: no coordinate is ever logged.
// Everything runs on the GUI thread.
class ZemvoLocation : public QObject
{
    Q_OBJECT
public:
    // What the location needs of the window's front controller; each has
    // a default that does nothing (or, for the sends and the source, the
    // runtime's managers and the platform's default position source).
    struct Hooks {
        std::function<void(const QString &text, const QString &title)> showMessage;
        // The open conversation's vGroupID; empty when none is open.
        std::function<QString()> currentVGroupID;
        std::function<void()> checkForUnverified;
        // Application-clock seconds; -1 without a clock.
        std::function<qint64()> clockSeconds;
        std::function<QGeoPositionInfoSource *(QObject *parent)> createSource;
        // Each gives an error text, empty when the message went out.
        std::function<QString(const QString &vGroupID, double latitude, double longitude, qint64 expiration)>
            sendLocation;
        std::function<QString(const QString &vGroupID, const QString &msgId, double latitude, double longitude,
                              qint64 expiration)>
            sendLocationEdit;
    };

    explicit ZemvoLocation(Hooks hooks, QObject *parent = nullptr);

    // The main window's four location signals to the slots below, and the
    // window the position preview is shown on.
    void connectMainWindow(QObject *window);

public slots:
    void slotGetLocation();
    void slotPositionUpdated(QGeoPositionInfo info);
    void slotPositionError(QGeoPositionInfoSource::Error posError);
    void slotShareLocation(double latitude, double longitude);
    void slotStartLocationShare(QString msgId, double latitude, double longitude, int ttl);
    void slotUpdateLocationShare(QString msgId, double latitude, double longitude, int ttl);

private:
    void onSourceError(QGeoPositionInfoSource::Error error);
    void sendLocation(double latitude, double longitude, qint64 expiration);
    void sendEdit(const QString &msgId, double latitude, double longitude, qint64 expiration);
    QString currentVGroupID() const;

    Hooks m_hooks;
    QPointer<QObject> m_mainWindow;
    QGeoPositionInfoSource *m_positionSource = nullptr; // child, made at the first request
    // The last error the source reported by signal; a new source counts
    // as without error whatever it says (the NMEA source starts out
    // reporting an unknown error).
    QGeoPositionInfoSource::Error m_sourceError = QGeoPositionInfoSource::NoError;
    bool m_requestPending = false;
    qint64 m_liveShareExpiry = 0;
};
