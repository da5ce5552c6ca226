/*
 * Gets a position on request, shows it in the main window for confirmation, and sends one-off
 * locations, live shares and their updates. What it needs from outside goes through the hooks: the
 * constructor fills in the source and the two sends, while the others may stay empty and are
 * tested before use. A request runs from slotGetLocation to a fix, an error or a timeout; each of
 * these clears m_requestPending, which lets only one request run at a time. Sending is separate
 * from this and needs a parent and an open conversation, with the end of a live share remembered
 * between its start and its updates.
 */
#include "ZemvoLocation.h"

#include "ZemvoEditMgr.h"
#include "ZemvoLocationMgr.h"
#include "ZemvoRuntime.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QVariant>

Q_LOGGING_CATEGORY(lcLocation, "zemvo.location")

using ZemvoCore::ZemvoRuntime;

// The default sends look up their manager at each call, but the outcome signals are connected only
// to managers that exist now. After this, createSource and both sends are always set.
ZemvoLocation::ZemvoLocation(Hooks hooks, QObject *parent) : QObject(parent), m_hooks(std::move(hooks))
{
    // Lets queued connections carry these types, which Qt finds by their registered names.
    qRegisterMetaType<QGeoPositionInfo>("QGeoPositionInfo");
    qRegisterMetaType<QGeoPositionInfoSource::Error>("QGeoPositionInfoSource::Error");
    if (!m_hooks.createSource)
        m_hooks.createSource = [](QObject *owner) -> QGeoPositionInfoSource * {
            // A GPS the user named for Qt's NMEA source comes first: the
            // platform's order of sources would otherwise pick a location
            // service that may not be there.
            if (qEnvironmentVariableIsSet("QT_NMEA_SERIAL_PORT")) {
                // The owner becomes the source's parent and releases it. A null result is not
                // final: the platform's default source is tried next.
                if (QGeoPositionInfoSource *gps = QGeoPositionInfoSource::createSource(QStringLiteral("serialnmea"), owner))
                    return gps;
                qCWarning(lcLocation) << "GET LOCATION: The named GPS device cannot be read.";
            }
            return QGeoPositionInfoSource::createDefaultSource(owner);
        };
    if (!m_hooks.sendLocation)
        m_hooks.sendLocation = [](const QString &vGroupID, double latitude, double longitude, qint64 expiration) {
            ZemvoCore::ZemvoLocationMgr *manager = ZemvoRuntime::getLocationMgr();
            // A missing manager is reported as an error text, which the caller logs like any
            // failed send.
            return manager ? manager->sendLocationStart(vGroupID, latitude, longitude, expiration)
                           : tr("The message service is not running.");
        };
    if (!m_hooks.sendLocationEdit)
        m_hooks.sendLocationEdit = [](const QString &vGroupID, const QString &msgId, double latitude,
                                      double longitude, qint64 expiration) {
            ZemvoCore::ZemvoEditMgr *manager = ZemvoRuntime::getEditMgr();
            return manager ? manager->sendLocationEditStart(vGroupID, msgId, latitude, longitude, expiration)
                           : tr("The message service is not running.");
        };
    // The sends' outcomes: a new member's unverified keys are asked about.
    if (ZemvoCore::ZemvoLocationMgr *manager = ZemvoRuntime::getLocationMgr())
        connect(manager, &ZemvoCore::ZemvoLocationMgr::signalLocationSent, this, [this] {
            if (m_hooks.checkForUnverified)
                m_hooks.checkForUnverified();
        });
    if (ZemvoCore::ZemvoEditMgr *manager = ZemvoRuntime::getEditMgr())
        connect(manager, &ZemvoCore::ZemvoEditMgr::signalEditSent, this, [this] {
            if (m_hooks.checkForUnverified)
                m_hooks.checkForUnverified();
        });
}

// Call it once per window: a second call would connect every signal again, and each would then
// arrive twice.
void ZemvoLocation::connectMainWindow(QObject *window)
{
    if (!parent()) {
        qCCritical(lcLocation) << "INIT CONNECTIONS: Invalid zemvoQuickMain instance";
        return;
    }
    if (!window) {
        qCCritical(lcLocation) << "INIT CONNECTIONS: Could not retrieve valid configured application engine.";
        return;
    }
    // A QPointer, so it turns null by itself when the window is destroyed.
    m_mainWindow = window;
    // The window is known only as a QObject, so signals are connected by their text. A signature
    // that differs, even in one type, shows up only as a warning at run time.
    connect(window, SIGNAL(sigGetLocation()), this, SLOT(slotGetLocation()));
    connect(window, SIGNAL(sigShareLocation(double,double)), this, SLOT(slotShareLocation(double,double)));
    connect(window, SIGNAL(sigStartLocationShare(QString,double,double,int)), this,
            SLOT(slotStartLocationShare(QString,double,double,int)));
    connect(window, SIGNAL(sigUpdateLocationShare(QString,double,double,int)), this,
            SLOT(slotUpdateLocationShare(QString,double,double,int)));
}

// Empty both without a hook and without an open conversation; the senders treat the two alike.
QString ZemvoLocation::currentVGroupID() const
{
    return m_hooks.currentVGroupID ? m_hooks.currentVGroupID() : QString();
}

// Creates the source on first use, then reports an error left from idle time, then checks that
// there is any way to get a position, and only then asks for one.
void ZemvoLocation::slotGetLocation()
{
    // The connections are made in this branch, so they exist once per source. When no source can
    // be made the pointer stays null, and the next request tries again.
    if (!m_positionSource) {
        m_positionSource = m_hooks.createSource(this);
        if (!m_positionSource) {
            qCCritical(lcLocation) << "GET LOCATION: Failed to retrieve default position source.";
            return;
        }
        connect(m_positionSource, &QGeoPositionInfoSource::positionUpdated, this,
                &ZemvoLocation::slotPositionUpdated);
        connect(m_positionSource, QOverload<QGeoPositionInfoSource::Error>::of(&QGeoPositionInfoSource::error), this,
                &ZemvoLocation::onSourceError);
        // A request that got no answer in time must not block the next.
        connect(m_positionSource, &QGeoPositionInfoSource::updateTimeout, this, [this] { m_requestPending = false; });
    }
    // An error that came while idle is shown once and uses up this request. After a ClosedError,
    // for instance, the first call shows its text and the second asks the source.
    if (m_sourceError != QGeoPositionInfoSource::NoError) {
        const QGeoPositionInfoSource::Error error = m_sourceError;
        // Asked again, the source gets its chance again.
        m_sourceError = QGeoPositionInfoSource::NoError;
        slotPositionError(error);
        return;
    }
    // Such a source could never answer, so the user gets the text about enabling location services
    // instead of waiting.
    if (m_positionSource->supportedPositioningMethods() == QGeoPositionInfoSource::NoPositioningMethods) {
        slotPositionError(QGeoPositionInfoSource::AccessError);
        return;
    }
    if (m_requestPending)
        return;
    // Set before asking: a source that answers within the call clears the flag, and setting it
    // afterwards would block all later requests. The 0 leaves the timeout to the source.
    m_requestPending = true;
    m_positionSource->requestUpdate(0);
}

// An error during a request is shown but not kept; one that arrives while idle is also stored for
// the next request. The flag has to be read before slotPositionError clears it.
void ZemvoLocation::onSourceError(QGeoPositionInfoSource::Error error)
{
    // The timeout of a single request is not an error of the source.
    if (error != QGeoPositionInfoSource::NoError && !m_requestPending)
        m_sourceError = error;
    slotPositionError(error);
}

// Fixes nobody asked for are dropped, so a source that keeps reporting opens the preview once per
// request.
void ZemvoLocation::slotPositionUpdated(QGeoPositionInfo info)
{
    if (!m_requestPending)
        return;
    const QGeoCoordinate position = info.coordinate();
    // Called by name with six QVariant arguments, as a QML function takes them; number and types
    // have to match. Without a window the fix is lost, but the request still ends.
    if (m_mainWindow)
        QMetaObject::invokeMethod(m_mainWindow, "showMapPreview", Qt::AutoConnection,
                                  Q_ARG(QVariant, position.latitude()), Q_ARG(QVariant, position.longitude()),
                                  Q_ARG(QVariant, QString()), Q_ARG(QVariant, QString()), Q_ARG(QVariant, true),
                                  Q_ARG(QVariant, QString()));
    m_requestPending = false;
}

// Also accepts NoError and values without a text: these show nothing but still end the request.
void ZemvoLocation::slotPositionError(QGeoPositionInfoSource::Error posError)
{
    const QString title = tr("SHARE CURRENT LOCATION ERROR");
    QString text;
    switch (posError) {
    case QGeoPositionInfoSource::AccessError:
        text = tr("You do not have access to location services. It is required that your system either have Wi-Fi "
                  "and/or a GPS device connected and active, and location services must be enabled. Please check "
                  "your location settings at:")
               + QStringLiteral("\n\n") + tr("Settings -> Privacy -> Location");
        break;
    case QGeoPositionInfoSource::ClosedError:
        text = tr("The positioning backend closed the connection, which happens for example in case the user is "
                  "switching location services to off. As soon as the location service is re-enabled regular "
                  "updates will resume.");
        break;
    case QGeoPositionInfoSource::UnknownSourceError:
        text = tr("An unidentified error occurred with position source.");
        break;
    default:
        break;
    }
    if (!text.isEmpty() && parent() && m_hooks.showMessage)
        m_hooks.showMessage(text, title);
    m_requestPending = false;
}

// An expiration of 0 marks a one-off location, as opposed to a live share.
void ZemvoLocation::slotShareLocation(double latitude, double longitude)
{
    qCInfo(lcLocation) << "SLOT SHARE LOCATION";
    if (!parent()) {
        qCCritical(lcLocation) << "SLOT SHARE LOCATION: Invalid zemvoQuickMain instance";
        return;
    }
    sendLocation(latitude, longitude, 0);
}

// Starts a new message, so the id passed in is not used.
void ZemvoLocation::slotStartLocationShare(QString msgId, double latitude, double longitude, int ttl)
{
    Q_UNUSED(msgId)
    qCInfo(lcLocation).noquote() << QStringLiteral("SLOT START LIVE LOCATION (%1 secs)").arg(ttl);
    const qint64 now = m_hooks.clockSeconds ? m_hooks.clockSeconds() : -1;
    // The end of sharing as a point in time: at 1798770000 with a ttl of 7200 it is 1798777200.
    // Without a clock, now is -1 and the result is 7199.
    m_liveShareExpiry = qint64(qint32(now) + ttl);
    if (!parent()) {
        qCCritical(lcLocation) << "SLOT START LIVE LOCATION: Invalid zemvoQuickMain instance";
        return;
    }
    sendLocation(latitude, longitude, m_liveShareExpiry);
}

void ZemvoLocation::slotUpdateLocationShare(QString msgId, double latitude, double longitude, int ttl)
{
    qCInfo(lcLocation).noquote() << QStringLiteral("SLOT EDIT LIVE LOCATION (%1 secs)").arg(ttl);
    // A ttl of 0 keeps the end set when the share started; a value such as -1 is passed on as it
    // is. One end is kept, that of the share started last.
    const qint64 expiration = ttl != 0 ? qint64(ttl) : m_liveShareExpiry;
    if (!parent()) {
        qCCritical(lcLocation) << "SLOT EDIT LIVE LOCATION: Invalid zemvoQuickMain instance";
        return;
    }
    sendEdit(msgId, latitude, longitude, expiration);
}

// The conversation is read at the moment of sending, so the location goes to the one open now, not
// the one open when the position was requested. An error is only logged.
void ZemvoLocation::sendLocation(double latitude, double longitude, qint64 expiration)
{
    const QString vGroupID = currentVGroupID();
    if (vGroupID.isEmpty())
        return;
    const QString error = m_hooks.sendLocation(vGroupID, latitude, longitude, expiration);
    if (!error.isEmpty())
        qCWarning(lcLocation).noquote() << "SEND LOCATION MESSAGE:" << error;
}

void ZemvoLocation::sendEdit(const QString &msgId, double latitude, double longitude, qint64 expiration)
{
    const QString vGroupID = currentVGroupID();
    if (vGroupID.isEmpty())
        return;
    // Here the id matters: it names the message whose position is replaced.
    const QString error = m_hooks.sendLocationEdit(vGroupID, msgId, latitude, longitude, expiration);
    if (!error.isEmpty())
        qCWarning(lcLocation).noquote() << "SEND EDIT LOCATION MESSAGE:" << error;
}
