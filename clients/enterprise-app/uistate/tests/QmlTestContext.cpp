/*
 * Builds the objects that QML tests find in the root context and reads back what they store. When
 * the engine becomes available, the data directory is set first, then the real objects are made
 * over it and published, then the null properties, and last the fakes. The context gets raw
 * pointers, so this object has to outlive the QML that uses them.
 */
#include "QmlTestContext.h"

#include "Branding.h"
#include "DashboardData.h"
#include "Settings.h"

#include "EnvironmentMgr.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoSettings.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>

// Constructor and destructor are defined here because the unique_ptr members need the complete
// classes, which the header merely declares.
QmlTestContext::QmlTestContext() = default;
QmlTestContext::~QmlTestContext() = default;

void QmlTestContext::qmlEngineAvailable(QQmlEngine *engine)
{
    const QString data = m_dir.path() + QStringLiteral("/data");
    // Comes before any store is made, so that files opened through the data directory land in the
    // temporary one.
    setupDataDirectories(data);
    m_environment = std::make_unique<EnvironmentMgr>(EnvironmentMgr::Enterprise, false);
    m_store = std::make_unique<ZemvoSettings>(data);
    m_settings = std::make_unique<Settings>(m_store.get());
    m_branding = std::make_unique<Branding>();
    m_dashboard = std::make_unique<DashboardData>();
#ifdef QML_TEST_IMPORT_DIR
    engine->addImportPath(QStringLiteral(QML_TEST_IMPORT_DIR));
#endif
    QQmlContext *root = engine->rootContext();
    root->setContextProperty(QStringLiteral("branding"), m_branding.get());
    root->setContextProperty(QStringLiteral("zemvoSettings"), m_settings.get());
    root->setContextProperty(QStringLiteral("zemvoDashboardData"), m_dashboard.get());
    root->setContextProperty(QStringLiteral("environmentMgr"), m_environment.get());
    root->setContextProperty(QStringLiteral("testFiles"), this);
    root->setContextProperty(QStringLiteral("fixturesDir"),
                             qEnvironmentVariable("ZEMVO_SOURCE_DIR")
                                 + QStringLiteral("/clients/enterprise-app/uistate/tests/fixtures"));
#ifdef QML_TEST_NULL_PROPERTIES
    // Spaces around names and empty entries are tolerated: "a, b,," gives a and b.
    for (const QString &name : QStringLiteral(QML_TEST_NULL_PROPERTIES).split(QLatin1Char(','), Qt::SkipEmptyParts))
        root->setContextProperty(name.trimmed(), nullptr);
#endif
    // Runs last, so a fake can use the properties set above, and one whose name is also in the
    // null list replaces that null.
    publishFakes(engine);
}

void QmlTestContext::publishFakes(QQmlEngine *engine)
{
    const QDir fakes(QStringLiteral(QUICK_TEST_SOURCE_DIR "/fakes"));
    for (const QString &file : fakes.entryList({QStringLiteral("Fake*.qml")}, QDir::Files, QDir::Name)) {
        // Drops "Fake" and ".qml", four characters each: "FakeConvoActivator.qml" has 22, so 14
        // are kept from index 4, and the lowered first letter gives "convoActivator".
        QString name = file.mid(4, file.size() - 8);
        name[0] = name.at(0).toLower();
        QQmlComponent component(engine, QUrl::fromLocalFile(fakes.filePath(file)));
        QObject *fake = component.create();
        if (!fake) {
            // qFatal ends the run, so a fake that doesn't compile can't pass as an undefined
            // property.
            qFatal("%s: %s", qPrintable(file), qPrintable(component.errorString()));
            return;
        }
        // The engine becomes the owner, as create() hands the object to the caller and a context
        // property doesn't take it over.
        fake->setParent(engine);
        engine->rootContext()->setContextProperty(name, fake);
    }
}

QVariant QmlTestContext::preference(const QString &key) const
{
    // Reads the INI file past the Settings object; a key that isn't there gives an invalid
    // QVariant.
    return QSettings(getDataFilePath(QStringLiteral("preferences")), QSettings::IniFormat).value(key);
}

QVariant QmlTestContext::setting(const QString &key) const
{
    return QSettings(getDataFilePath(QStringLiteral("settings")), QSettings::IniFormat).value(key);
}
