#pragma once

#include <QJsonObject>
#include <QObject>

class ZemvoRequestContext;

// The driver's backup commands, each a short chain of request contexts
// handed to the runtime:
//   backup   the contact backup, then the conversation backup, to the
//            server (both sealed for the account's devices);
//   restore  the contact backup, then the conversation backup, from the
//            server into the store.
// Each answers once with its outcome (signalFinished).
class HeadlessBackup : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void backup();
    void restore();

signals:
    void signalFinished(QJsonObject outcome);

private:
    // Submits the context; `next` gets it when it completed successfully,
    // otherwise the chain answers with its failure.
    template <class Context, class Next>
    void submit(Context *context, const char *step, Next next);
    void fail(ZemvoRequestContext *context, const char *step);
    static QJsonObject counts();
};
