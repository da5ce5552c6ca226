// The remaining time-to-live, the send mark and the error report of a
// message item.
#include "MessageItem.h"

#include "MessageModel.h"
#include "ProductIdentity.h"

#include "ZemvoMessage.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <QDateTime>

#include <iterator>

using google::protobuf::FieldDescriptor;

namespace {

// A year of 366 days counts as a year unless the span holds a leap day:
// today in January or February of a leap year, or the end in March or later
// of one.
bool leapCase(qint64 now, qint64 destruct)
{
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    const QDate end = QDateTime::fromSecsSinceEpoch(destruct).date();
    return (QDate::isLeapYear(today.year()) && today.month() <= 2) ||
           (QDate::isLeapYear(end.year()) && end.month() >= 3);
}

struct TtlDisplay {
    int cls = MessageItem::TtlNone;
    int value = -1;
    QString text;
};

TtlDisplay ttlDisplay(qint64 remaining, qint64 now, qint64 destruct)
{
    const qint64 m = remaining / 60;
    const auto shown = [](int cls, qint64 value, const char *format) {
        return TtlDisplay{cls, int(value), QString::fromLatin1(format).arg(value)};
    };
    if (m >= 60) {
        if (remaining < 86400)
            return shown(MessageItem::TtlHours, remaining / 3600, "%1h");
        const qint64 d = remaining / 86400;
        if (d <= 365)
            return shown(MessageItem::TtlDays, d, "%1D");
        if (d == 366 && leapCase(now, destruct))
            return shown(MessageItem::TtlDays, 365, "%1D");
        return TtlDisplay{MessageItem::TtlYears, 1, QStringLiteral("1Y+")};
    }
    if (m >= 10)
        return shown(MessageItem::TtlMinutes, m, "%1m");
    if (m >= 2)
        return shown(MessageItem::TtlFewMinutes, m, "<font color='orange'>%1m</font>");
    if (m == 1)
        return shown(MessageItem::TtlOneMinute, 1, "<font color='red'>%1m</font>");
    return shown(MessageItem::TtlSeconds, remaining, "<font color='red'>%1s</font>");
}

bool isKeyField(const FieldDescriptor *field)
{
    return field->type() == FieldDescriptor::TYPE_BYTES &&
           QString::fromStdString(field->name()).contains(QLatin1String("key"), Qt::CaseInsensitive);
}

// Clears every bytes field named like a key, at any depth: file keys, link
// image keys, call and vault keys never go into a report.
void clearKeyFields(google::protobuf::Message *message)
{
    const google::protobuf::Reflection *reflection = message->GetReflection();
    std::vector<const FieldDescriptor *> fields;
    reflection->ListFields(*message, &fields);
    for (const FieldDescriptor *field : fields) {
        if (isKeyField(field)) {
            reflection->ClearField(message, field);
        } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (field->is_repeated()) {
                for (int i = 0; i < reflection->FieldSize(*message, field); ++i)
                    clearKeyFields(reflection->MutableRepeatedMessage(message, field, i));
            } else {
                clearKeyFields(reflection->MutableMessage(message, field));
            }
        }
    }
}

} // namespace

bool MessageItem::needsUpdatingRemainingTTL()
{
    const qint64 now = ZemvoCore::ZemvoMessageEnvironment::currentClockTime();
    const qint64 remaining = m_destructTime - now;
    m_remainingSeconds = int(remaining);
    const bool counted = m_msgType == Text || m_msgType == File || m_msgType == Call || m_msgType == Location;
    if (counted && remaining > 0) {
        const TtlDisplay display = ttlDisplay(remaining, now, m_destructTime);
        if (display.cls == m_ttlClass && display.value == m_ttlValue)
            return false;
        m_remainingTtl = display.text;
        m_ttlClass = display.cls;
        m_ttlValue = display.value;
        return true;
    }
    if (m_remainingTtl.isEmpty())
        return false;
    m_remainingTtl.clear();
    m_ttlClass = TtlNone;
    m_ttlValue = -1;
    return true;
}

QString MessageItem::statusImage() const
{
    if (m_isSending || m_canResend)
        return QString();
    return MessageModel::sentMarkImage();
}

QString MessageItem::clientVersionInfo() const
{
    return productName() + QLatin1Char(' ') + platformName() + QLatin1Char(' ') + versionString(true) +
           QLatin1Char(' ') + buildString(true);
}

QString MessageItem::errorBody() const
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    QString body = QStringLiteral("\n\n\n\nDo not edit below this line.\n");
    body += QString(80, QLatin1Char('=')) + QLatin1Char('\n');
    body += QStringLiteral("USER-ID   : ") + (self ? self->getServerIDHash() : QString()) + QLatin1Char('\n');
    body += QStringLiteral("SENDER-ID : ") + (m_message ? m_message->getSenderServerIDHash() : QStringLiteral("0")) +
            QLatin1Char('\n');
    body += QStringLiteral("DETAILS   :\n");
    if (m_message) {
        MessageBody scrubbed(m_message->getBody());
        clearKeyFields(&scrubbed);
        body += QString::fromStdString(scrubbed.ShortDebugString());
    }
    return body;
}

QString MessageItem::errorDetail() const
{
    if (m_msgType == DecryptionError)
        return tr("An unexpected error seems to have occurred. Please send us your error report.");
    if (!m_message)
        return QString();
    const MessageBody &body = m_message->getBody();
    const int failedUsers = m_message->uploadErrorUsers.size();
    if (body.uploaderrors_size() > 0 && failedUsers == 0)
        return QString::fromStdString(body.uploaderrors(0).debugmessage());
    if (failedUsers == 1)
        return tr("The user listed below did not receive your message due to verification issues.");
    if (failedUsers >= 2)
        return tr("The users listed below did not receive your message due to verification issues.");
    return QString();
}

MessageItem::MsgType MessageItem::errorMsgType() const
{
    if (m_msgType != DecryptionError || !m_message)
        return UnknownMsgType;
    const int failedType = int(m_message->getBody().decryptionerror().messagetype());
    static const MsgType byClass[] = {DecryptionError, Text, KeyVerification, Control, File,
                                      Call,            Location, Edit};
    const int cls = ZemvoCore::getMsgClass(failedType);
    return cls >= 0 && cls < int(std::size(byClass)) ? byClass[cls] : UnknownMsgType;
}
