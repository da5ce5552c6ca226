#include "PreferencesFile.h"

#include "ZemvoDataDirectories.h"
#include "ZemvoSealSite.h"
#include "ZemvoSessionSeal.h"

#include <QSettings>

namespace {

// Each sealed value is bound to its place in the file, so an entry copied
// to another key or index does not open there.
ZemvoSealSite siteOf(const QString &key, int index = 0)
{
    return ZemvoSealSite{QStringLiteral("preferences"), key, QString::number(index)};
}

QString indexedKey(const QString &prefix, int index)
{
    return prefix + QString::number(index);
}

} // namespace

PreferencesFile PreferencesFile::account()
{
    return PreferencesFile(getDataFilePath(QStringLiteral("preferences")));
}

PreferencesFile PreferencesFile::alphaSettings()
{
    return PreferencesFile(getDataFilePath(QStringLiteral("alphaSettings")));
}

PreferencesFile::PreferencesFile(const QString &path) : m_path(path) {}

bool PreferencesFile::contains(const QString &key) const
{
    return QSettings(m_path, QSettings::IniFormat).contains(key);
}

QVariant PreferencesFile::value(const QString &key, const QVariant &fallback) const
{
    return QSettings(m_path, QSettings::IniFormat).value(key, fallback);
}

void PreferencesFile::setValue(const QString &key, const QVariant &value)
{
    QSettings file(m_path, QSettings::IniFormat);
    file.setValue(key, value);
}

void PreferencesFile::remove(const QString &key)
{
    QSettings file(m_path, QSettings::IniFormat);
    file.remove(key);
}

QStringList PreferencesFile::readSealedArray(const QString &array, const QString &key) const
{
    QSettings file(m_path, QSettings::IniFormat);
    QStringList texts;
    const int size = file.beginReadArray(array);
    for (int i = 0; i < size; ++i) {
        file.setArrayIndex(i);
        texts.append(ZemvoSessionSeal::openString(siteOf(array, i), file.value(key).toByteArray()));
    }
    file.endArray();
    return texts;
}

void PreferencesFile::writeSealedArray(const QString &array, const QString &key, const QStringList &texts)
{
    QSettings file(m_path, QSettings::IniFormat);
    file.remove(array);
    file.beginWriteArray(array, texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        file.setArrayIndex(i);
        file.setValue(key, ZemvoSessionSeal::sealString(siteOf(array, i), texts.at(i)));
    }
    file.endArray();
}

QStringList PreferencesFile::readSealedIndexed(const QString &prefix) const
{
    QSettings file(m_path, QSettings::IniFormat);
    QStringList texts;
    for (int i = 1; file.contains(indexedKey(prefix, i)); ++i)
        texts.append(ZemvoSessionSeal::openString(siteOf(prefix, i), file.value(indexedKey(prefix, i)).toByteArray()));
    return texts;
}

void PreferencesFile::writeSealedIndexed(const QString &prefix, const QStringList &texts)
{
    QSettings file(m_path, QSettings::IniFormat);
    for (int i = 0; i < texts.size(); ++i)
        file.setValue(indexedKey(prefix, i + 1), ZemvoSessionSeal::sealString(siteOf(prefix, i + 1), texts.at(i)));
    for (int i = texts.size() + 1; file.contains(indexedKey(prefix, i)); ++i)
        file.remove(indexedKey(prefix, i));
}

QString PreferencesFile::readSealed(const QString &key) const
{
    const QByteArray sealed = value(key).toByteArray();
    return sealed.isEmpty() ? QString() : ZemvoSessionSeal::openString(siteOf(key), sealed);
}

void PreferencesFile::writeSealed(const QString &key, const QString &text)
{
    setValue(key, ZemvoSessionSeal::sealString(siteOf(key), text));
}
