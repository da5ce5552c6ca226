#pragma once

#include <QAbstractListModel>
#include <QList>

#include <functional>

class ZemvoRequestContext;
class ZemvoAccountInfoGetContext;
class ZemvoLinkExternalIDContext;
class ZemvoVerifyExternalIDContext;

// The account's phone-number connections behind the add-phone-number
// screen: each number with whether its code was confirmed. Numbers are
// linked, removed and confirmed through the server; a row appears only once
// the server accepted the link. GUI thread only.
class IDConnectHelper : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool verifyingNumber READ verifyingNumber NOTIFY verifyingNumberChanged)
public:
    enum Roles { PhoneNumberRole = Qt::UserRole + 200, ConfirmedRole };
    // The server's answers the screen tells apart.
    static constexpr int kValidationError = 9;
    static constexpr int kRateLimited = 18;

    explicit IDConnectHelper(QObject *parent = nullptr);
    ~IDConnectHelper() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool verifyingNumber() const { return m_verifyingNumber; }

    Q_INVOKABLE void addPhoneNumber(QString phoneNumber);
    Q_INVOKABLE void removePhoneNumber(QString phoneNumber);
    // An empty number confirms the number listed last that waits for its
    // code.
    Q_INVOKABLE void verifyPhoneNumber(QString phoneNumber, QString verificationCode);

    // Empties the list and reloads it from the account's information.
    void refresh();
    void clear();

    // Where requests are queued (the runtime's task service unless set);
    // false when nobody takes them.
    using RequestQueue = std::function<bool(ZemvoRequestContext *)>;
    void setRequestQueue(RequestQueue queue) { m_queue = std::move(queue); }

signals:
    void countChanged();
    void verifyingNumberChanged();
    void errorVerifyingCode(QString phone, QString code);
    void errorSiemRateLimit();
    void errorUnknown();

private:
    struct Entry
    {
        QString phoneNumber;
        bool confirmed = false;
    };

    void addEntry(const QString &number, bool confirmed);
    void updateVerifying();
    void setVerifying(bool verifying);
    template <class Context>
    void request(Context *context, void (IDConnectHelper::*done)(Context *));
    bool queue(ZemvoRequestContext *context);
    void linkDone(ZemvoLinkExternalIDContext *context);
    void verifyDone(ZemvoVerifyExternalIDContext *context);
    void accountInfoDone(ZemvoAccountInfoGetContext *context);

    bool m_verifyingNumber = false;
    QList<Entry> m_phoneEntries;
    RequestQueue m_queue;
};
