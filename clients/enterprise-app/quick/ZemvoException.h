#pragma once

#include <QString>

#include <stdexcept>

// A failure that leaves an object unusable, thrown from its constructor;
// the creator logs the message and ends the program.
class ZemvoException : public std::runtime_error
{
public:
    ZemvoException(int code, const QString &message)
        : std::runtime_error(message.toStdString())
        , m_code(code)
    {
    }

    int code() const { return m_code; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int m_code;
};
