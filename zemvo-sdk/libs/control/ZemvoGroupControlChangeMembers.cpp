#include "ZemvoGroupControlChangeMembers.h"

#include "MessageBody.pb.h"

#include <QSet>

namespace ZemvoCore {

namespace {

template <typename Field> QStringList distinct(const Field &values)
{
    QStringList out;
    QSet<QString> seen;
    for (const std::string &value : values) {
        const QString text = QString::fromStdString(value);
        if (!seen.contains(text)) {
            seen.insert(text);
            out.append(text);
        }
    }
    return out;
}

} // namespace

ZemvoGroupControlChangeMembers::ZemvoGroupControlChangeMembers(const MessageBody_Control_State &state,
                                                               const QString &vGroupID)
    : ZemvoGroupControlCreateSecureRoom(state, vGroupID, CtlEditRoomMembers),
      addedMembers(distinct(state.addedmembers())),
      deletedMembers(distinct(state.deletedmembers())),
      reAdded(state.readded())
{
}

bool ZemvoGroupControlChangeMembers::isValid() const
{
    return (!addedMembers.isEmpty() || !deletedMembers.isEmpty()) && ZemvoGroupControlCreateSecureRoom::isValid();
}

} // namespace ZemvoCore
