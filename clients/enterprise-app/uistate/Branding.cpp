#include "Branding.h"

#include "UiStateLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>

// The rcc output of the products folder lives in a static library; naming
// its initialiser here keeps the linker from dropping it.
static void initProductResources()
{
    Q_INIT_RESOURCE(products);
}

namespace {

const QString enterpriseTheme = QStringLiteral(":/products/ZemvoEnterprise/defaulttheme.json");
const QString proDefaultTheme = QStringLiteral(":/products/ZemvoPro/defaulttheme.json");
const QString proTestTheme = QStringLiteral(":/products/ZemvoPro/testtheme.json");

// A theme value as QML reads it: strings as they are, numbers and booleans
// as their text, anything structured (or missing) as empty.
QString fieldText(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        return QString();
    default:
        return value.toString();
    }
}

} // namespace

Branding::Branding(QObject *parent) : QObject(parent)
{
    initProductResources();
    m_paletteUrl = QStringLiteral("#007aff");
    m_coachMarkFileName = QStringLiteral(":/products/ZemvoPro/coachmarks.json");
    fillCopyTable();
    loadThemeFile(enterpriseTheme);
}

QString Branding::brandedProductName()
{
    return QCoreApplication::translate("Branding", "Zemvo Enterprise");
}

QString Branding::wrongSsoEmailText(const QString &ssoEmail, const QString &accountEmail)
{
    return QCoreApplication::translate("Branding", "It looks like you are logging in with the wrong SSO email: %2. "
                                                   "Try logging back in with your matching %1 email: %3.")
        .arg(QStringLiteral("Zemvo"), ssoEmail, accountEmail);
}

void Branding::loadThemeFile(const QString &themeFileName)
{
    QFile file(themeFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcUiState).noquote() << "Unable to load theme file" << themeFileName;
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // A document that does not parse, or is no object, is an empty theme.
    m_palette = QJsonDocument::fromJson(bytes).object().toVariantMap();
    emit paletteChanged();
    assignFields();
    emitFieldSignals();
}

void Branding::loadDefaultDarkTheme()
{
    loadThemeFile(proDefaultTheme);
}

void Branding::loadDefaultLightTheme()
{
    loadThemeFile(proTestTheme);
}

// Translated once, in the language installed when the object is made.
void Branding::fillCopyTable()
{
    for (const CopyText &entry : copyTexts())
        m_copy.insert(QString::fromLatin1(entry.key),
                      entry.text ? QCoreApplication::translate("Branding", entry.text) : QString());
}

void Branding::assignFields()
{
    const auto &table = fields();
    for (int i = 0; i < fieldCount; ++i) {
        const QString section = QString::fromLatin1(table[i].section);
        const QString key = QString::fromLatin1(table[i].key);
        if (section == QLatin1String("copy"))
            m_values[i] = m_copy.value(key).toString();
        else
            m_values[i] = fieldText(m_palette.value(section).toMap().value(key));
    }
}

// Every flat field's change signal, in property order (the copy texts
// included, although a theme never changes them).
void Branding::emitFieldSignals()
{
    const QMetaObject *meta = metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QByteArray name = property.name();
        if (name == "palette" || name == "coachMarkFileName" || !property.hasNotifySignal())
            continue;
        property.notifySignal().invoke(this, Qt::DirectConnection);
    }
}
