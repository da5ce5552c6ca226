/*
 * Keeps the list of phone numbers in step with the server's answers. Each action builds a request
 * context and hands it to request, which connects the matching done method and queues it; rows
 * change only in those done methods and in clear. The verifyingNumber flag is worked out from the
 * rows by updateVerifying, and addEntry and linkDone also raise it directly when an unconfirmed
 * number comes in.
 */
#include "IDConnectHelper.h"

#include "ZemvoAccountInfoGetContext.h"
#include "ZemvoDeviceMan.h"
#include "ZemvoLinkExternalIDContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoVerifyExternalIDContext.h"

#include <algorithm>

namespace {
// Every connection of this list is a phone number.
constexpr int kPhone = 2;

// Both values must fit: a status of 0 with a result other than 1 is still a failure, and
// verifyDone then reports it as errorUnknown.
bool succeeded(const ZemvoRequestContext *context)
{
    return context->apiStatus == 0 && context->result == 1;
}
} // namespace

IDConnectHelper::IDConnectHelper(QObject *parent)
    : QAbstractListModel(parent)
{
}

IDConnectHelper::~IDConnectHelper() = default;

int IDConnectHelper::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_phoneEntries.size());
}

QVariant IDConnectHelper::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_phoneEntries.size())
        return QVariant();
    const Entry &entry = m_phoneEntries.at(index.row());
    switch (role) {
    case PhoneNumberRole: return entry.phoneNumber;
    case ConfirmedRole: return entry.confirmed;
    default: return QVariant();
    }
}

QHash<int, QByteArray> IDConnectHelper::roleNames() const
{
    return {{PhoneNumberRole, "idh_PhoneNumber"}, {ConfirmedRole, "idh_Confirmed"}};
}

void IDConnectHelper::addPhoneNumber(QString phoneNumber)
{
    request(new ZemvoLinkExternalIDContext(kPhone, phoneNumber, false, 0), &IDConnectHelper::linkDone);
    // The new number has no row until linkDone runs, so this reflects only the numbers already
    // listed.
    updateVerifying();
}

void IDConnectHelper::removePhoneNumber(QString phoneNumber)
{
    request(new ZemvoLinkExternalIDContext(kPhone, phoneNumber, true, 0), &IDConnectHelper::linkDone);
    updateVerifying();
}

void IDConnectHelper::linkDone(ZemvoLinkExternalIDContext *context)
{
    if (!succeeded(context))
        return;
    if (!context->remove) {
        addEntry(context->externalId, false);
        setVerifying(true);
        return;
    }
    // Walking from the last row up means a removal shifts only rows already visited, so no match
    // is skipped.
    for (int row = int(m_phoneEntries.size()) - 1; row >= 0; --row) {
        if (m_phoneEntries.at(row).phoneNumber != context->externalId)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_phoneEntries.removeAt(row);
        endRemoveRows();
        emit countChanged();
    }
    updateVerifying();
}

void IDConnectHelper::verifyPhoneNumber(QString phoneNumber, QString verificationCode)
{
    if (phoneNumber.isEmpty()) {
        // The search runs backwards. With A confirmed, B waiting, C waiting and D confirmed it
        // finds C. If none is waiting, the number stays empty and is sent that way.
        const auto waiting = std::find_if(m_phoneEntries.crbegin(), m_phoneEntries.crend(),
                                          [](const Entry &entry) { return !entry.confirmed; });
        if (waiting != m_phoneEntries.crend())
            phoneNumber = waiting->phoneNumber;
    }
    request(new ZemvoVerifyExternalIDContext(kPhone, phoneNumber, verificationCode, 0), &IDConnectHelper::verifyDone);
}

void IDConnectHelper::verifyDone(ZemvoVerifyExternalIDContext *context)
{
    if (!succeeded(context)) {
        // Status 18 gives the rate-limit signal and 9 the wrong-code signal, which carries the
        // number and code from the context because the user may have typed something else since.
        // Anything else is unknown. The row stays unconfirmed in all three cases.
        if (context->apiStatus == kRateLimited)
            emit errorSiemRateLimit();
        else if (context->apiStatus == kValidationError)
            emit errorVerifyingCode(context->externalId, context->code);
        else
            emit errorUnknown();
        return;
    }
    for (int row = 0; row < m_phoneEntries.size(); ++row) {
        if (m_phoneEntries.at(row).phoneNumber != context->externalId)
            continue;
        m_phoneEntries[row].confirmed = true;
        emit dataChanged(index(0), index(row), {ConfirmedRole});
        // One match is enough, since addEntry never lists the same number twice.
        break;
    }
    updateVerifying();
}

void IDConnectHelper::refresh()
{
    // The old rows go before the request is sent, so the list stays empty until the answer
    // arrives, and also if it fails.
    clear();
    request(new ZemvoAccountInfoGetContext(0), &IDConnectHelper::accountInfoDone);
}

// What the device manager read from the answer; nothing without an account.
void IDConnectHelper::accountInfoDone(ZemvoAccountInfoGetContext *context)
{
    if (!succeeded(context))
        return;
    // Empty slots are skipped. A number whose flag is false also raises the verifying flag through
    // addEntry.
    for (const auto &slot : ZemvoCore::ZemvoDeviceMan::instance().info().kind2Ids) {
        if (slot)
            addEntry(slot->text, slot->flag);
    }
}

void IDConnectHelper::clear()
{
    beginResetModel();
    m_phoneEntries.clear();
    endResetModel();
    emit countChanged();
    // An empty list has no unconfirmed entry, so this always lowers the flag.
    updateVerifying();
}

void IDConnectHelper::addEntry(const QString &number, bool confirmed)
{
    // This comes before the check for a repeat, so linking a listed number again raises the flag
    // without adding a row.
    if (!confirmed)
        setVerifying(true);
    const bool listed = std::any_of(m_phoneEntries.cbegin(), m_phoneEntries.cend(),
                                    [&number](const Entry &entry) { return entry.phoneNumber == number; });
    if (listed)
        return;
    const int row = int(m_phoneEntries.size());
    beginInsertRows(QModelIndex(), row, row);
    m_phoneEntries.append(Entry{number, confirmed});
    endInsertRows();
    emit countChanged();
}

void IDConnectHelper::updateVerifying()
{
    setVerifying(std::any_of(m_phoneEntries.cbegin(), m_phoneEntries.cend(),
                             [](const Entry &entry) { return !entry.confirmed; }));
}

void IDConnectHelper::setVerifying(bool verifying)
{
    // Callers may set the same value repeatedly, as linkDone does after addEntry; the signal goes
    // out only on a real change.
    if (m_verifyingNumber == verifying)
        return;
    m_verifyingNumber = verifying;
    emit verifyingNumberChanged();
}

// The request's completion releases it, also when this model has gone by
// then (the window's models go before the task service at quit).
template <class Context>
void IDConnectHelper::request(Context *context, void (IDConnectHelper::*done)(Context *))
{
    // Connected with this model as receiver, so Qt drops the connection when the model is
    // destroyed and the done method is not called on a dead object.
    connect(context, &Context::signalRequestCompleted, this, done);
    connect(context, &Context::signalRequestCompleted, context, &QObject::deleteLater);
    queue(context);
}

bool IDConnectHelper::queue(ZemvoRequestContext *context)
{
    const bool queued = m_queue ? m_queue(context) : ZemvoCore::ZemvoRuntime::makeRequest(context, false, 0);
    // A refused request gets no completion to release it, so it is deleted here. The context must
    // not be used after queue returns false.
    if (!queued)
        delete context;
    return queued;
}
