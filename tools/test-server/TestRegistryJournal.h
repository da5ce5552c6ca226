#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// The registry's changes since its last full file: one small JSON record a
// line, appended. Records wait in memory until `flush()`, which stores all
// of them with one write and one fdatasync; an answer that must not be seen
// before they are stored waits for `storedGate()`. A last record cut short
// by a crash is left out when read back, and cut off before the next append.
class TestRegistryJournal
{
public:
    explicit TestRegistryJournal(const QString &path);
    ~TestRegistryJournal();
    TestRegistryJournal(const TestRegistryJournal &) = delete;
    TestRegistryJournal &operator=(const TestRegistryJournal &) = delete;

    // Every whole record on disk, in order; how many there were.
    int replay(const std::function<void(const QJsonObject &)> &apply);
    void append(const QJsonObject &record);
    bool hasWaiting() const { return !m_waiting.isEmpty(); }
    // Deleted once every record appended so far is stored; null when none
    // waits.
    QObject *storedGate();
    // False when the waiting records could not be stored; they stay waiting
    // (and their gate shut) for a full file to take them.
    bool flush();
    // Every record is in a full file now: the journal starts again empty,
    // and what waited is released.
    void reset();
    // Records on disk since the last reset.
    int records() const { return m_records; }

private:
    bool openFile();
    void openGate();

    QString m_path;
    int m_fd = -1;
    qint64 m_wholeLength = 0; // up to the end of the last whole record
    int m_records = 0;
    QByteArray m_waiting;
    int m_waitingRecords = 0;
    QPointer<QObject> m_gate;
};
