#pragma once

// Counts every signal a QObject subclass declares, by name, so a test can
// state exactly which change signals an operation emitted and how often.

#include <QMap>
#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <vector>

class SignalCounter
{
public:
    explicit SignalCounter(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            const QByteArray signature = "2" + method.methodSignature();
            m_spies.push_back({QString::fromLatin1(method.name()),
                               std::make_unique<QSignalSpy>(object, signature.constData())});
        }
    }

    // The emitted signals, one entry per emission, sorted by name.
    QStringList emitted() const
    {
        QStringList names;
        for (const auto &entry : m_spies) {
            for (int n = 0; n < entry.spy->count(); ++n)
                names.append(entry.name);
        }
        names.sort();
        return names;
    }

    void reset()
    {
        for (auto &entry : m_spies)
            entry.spy->clear();
    }

private:
    struct Entry {
        QString name;
        std::unique_ptr<QSignalSpy> spy;
    };
    std::vector<Entry> m_spies;
};
