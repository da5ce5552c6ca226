#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Reads standard input without blocking the event loop and hands over each
// complete line (UTF-8, without its line end; a NUL byte stays in it). End
// of input, also of a last line without its line end, is reported once
// after that line.
class StdinLineReader : public QObject
{
    Q_OBJECT
public:
    explicit StdinLineReader(QObject *parent = nullptr);

    // Longer lines are refused (reported through signalLineTooLong) and
    // skipped up to their end.
    static constexpr int maxLineBytes = 1 << 20;

signals:
    void signalLine(const QString &line);
    void signalLineTooLong();
    void signalEnd();

private slots:
    void slotReadable();

private:
    static QString lineText(const QByteArray &line);
    void takeLines();

    QSocketNotifier *m_notifier;
    QByteArray m_buffer;
    bool m_skipping = false; // inside a line that was too long
};
