#pragma once

#include <QObject>
#include <QString>

// Texts of the core library's status codes, in their own translation
// context. A temporary instance serves each lookup.
class ZemvoStatusStrings : public QObject
{
    Q_OBJECT
public:
    static QString stringForStatus(int status);

private:
    explicit ZemvoStatusStrings(QObject *parent = nullptr);
    QString text(int status) const;
};
