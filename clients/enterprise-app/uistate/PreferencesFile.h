#pragma once

// The account's preferences file: the INI file "preferences" in the data
// directory, opened afresh for every read and write so no handle stays
// open. Its lists (quick responses, recent searches, recent emojis,
// tutorial progress) are sealed with the signed-in user's session: only
// that user's session reads them back, and the file shows none of it.

#include <QString>
#include <QStringList>
#include <QVariant>

class PreferencesFile
{
public:
    // The file in the data directory of the running installation.
    static PreferencesFile account();
    static PreferencesFile alphaSettings();
    explicit PreferencesFile(const QString &path);

    QString path() const { return m_path; }
    bool contains(const QString &key) const;
    QVariant value(const QString &key, const QVariant &fallback = QVariant()) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // An INI array of sealed texts under `key`, rewritten whole: a shorter
    // list leaves no entry of the longer one behind.
    QStringList readSealedArray(const QString &array, const QString &key) const;
    void writeSealedArray(const QString &array, const QString &key, const QStringList &texts);
    // Sealed texts under `prefix` followed by 1, 2, ...: read up to the
    // first missing index; a write removes the indexes past its end.
    QStringList readSealedIndexed(const QString &prefix) const;
    void writeSealedIndexed(const QString &prefix, const QStringList &texts);
    QString readSealed(const QString &key) const;
    void writeSealed(const QString &key, const QString &text);

private:
    QString m_path;
};
