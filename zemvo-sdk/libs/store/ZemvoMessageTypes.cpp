/*
 * Maps a message's numeric type to its log name and class through one constant table, and converts
 * the type to and from the text kept in the database. Both lookups go through findType and supply
 * their own fallback when it finds nothing, so a type missing from the table counts as unsupported
 * rather than as an error. The room state test bypasses the table and compares numbers.
 */
#include "ZemvoMessageTypes.h"

#include "ZemvoBodyContent.h"

namespace ZemvoCore {

namespace {

using B = ZemvoBodyContent;

struct TypeEntry
{
    int type;
    // Goes to the log as it stands and isn't always the enumerator's spelling: MsgType_FileShare
    // is logged as MsgType_File_FileShare.
    const char *name;
    int msgClass;
};

// MsgType_Ctrl_Unused is not a control type: it falls through to the
// unsupported entry.
constexpr TypeEntry typeTable[] = {
    {B::MsgType_Text, "MsgType_Text", MsgClass_Text},
    {B::MsgType_KeyVerification, "MsgClass_KeyVerification", MsgClass_KeyVerification},
    {B::MsgType_Ctrl_CreateRoom, "MsgType_Ctrl_CreateRoom", MsgClass_Control},
    {B::MsgType_Ctrl_ModifyRoomMembers, "MsgType_Ctrl_ModifyRoomMembers", MsgClass_Control},
    {B::MsgType_Ctrl_LeaveRoom, "MsgType_Ctrl_LeaveRoom", MsgClass_Control},
    {B::MsgType_Ctrl_ModifyRoomParams, "MsgType_Ctrl_ModifyRoomParams", MsgClass_Control},
    {B::MsgType_Ctrl_DeleteRoom, "MsgType_Ctrl_DeleteRoom", MsgClass_Control},
    {B::MsgType_Ctrl_RecoveryRequest, "MsgType_Ctrl_RecoveryRequest", MsgClass_Control},
    {B::MsgType_Ctrl_RecoveryResponse, "MsgType_Ctrl_RecoveryResponse", MsgClass_Control},
    {B::MsgType_Ctrl_HistoryRequest, "MsgType_Ctrl_HistoryRequest", MsgClass_Control},
    {B::MsgType_Ctrl_HistoryResponse, "MsgType_Ctrl_HistoryResponse", MsgClass_Control},
    {B::MsgType_Ctrl_DeleteMessage, "MsgType_Ctrl_DeleteMessage", MsgClass_Control},
    {B::MsgType_Ctrl_MessageAttributesMsg, "MsgType_Ctrl_MessageAttributesMsg", MsgClass_Control},
    {B::MsgType_Ctrl_MessageAttribsSyncReq, "MsgType_Ctrl_MessageAttribsSyncReq", MsgClass_Control},
    {B::MsgType_Ctrl_ModifyPrivateProperty, "MsgType_Ctrl_ModifyPrivateProperty", MsgClass_Control},
    {B::MsgType_FileShare, "MsgType_File_FileShare", MsgClass_File},
    {B::MsgType_Call, "MsgType_Call", MsgClass_Call},
    {B::MsgType_CallStart, "MsgType_CallStart", MsgClass_Call},
    {B::MsgType_CallEnd, "MsgType_CallEnd", MsgClass_Call},
    {B::MsgType_CallSync, "MsgType_CallSync", MsgClass_Call},
    {B::MsgType_CallMissed, "MsgType_CallMissed", MsgClass_Call},
    {B::MsgType_CallDeclined, "MsgType_CallDeclined", MsgClass_Call},
    {B::MsgType_Location, "MsgType_Location", MsgClass_Location},
    {B::MsgType_Edit, "MsgType_Edit", MsgClass_Edit},
    {B::MsgType_ReactionEdit, "MsgType_Edit_Reaction", MsgClass_Edit},
    {B::MsgType_DecryptionError, "MsgType_DecryptError", MsgClass_DecryptError},
};

// Returns the first match as a pointer into constant static data, so it is never freed; null means
// the type isn't listed.
const TypeEntry *findType(int type)
{
    for (const TypeEntry &entry : typeTable) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

} // namespace

QString msgTypeName(int type)
{
    const TypeEntry *entry = findType(type);
    return QString::fromLatin1(entry ? entry->name : "MsgType_Unsupported");
}

int getMsgClass(int type)
{
    const TypeEntry *entry = findType(type);
    // The fallback has to be explicit, since 0 is itself a class, MsgClass_DecryptError.
    return entry ? entry->msgClass : MsgClass_Unsupported;
}

bool isRoomStateControlType(int type)
{
    // Both ends are included, so the answer rests on how the enumerators are numbered: a new type
    // numbered between them would count as a room state change.
    return type >= ZemvoBodyContent::MsgType_Ctrl_CreateRoom && type <= ZemvoBodyContent::MsgType_Ctrl_ModifyRoomParams;
}

QString msgTypeToString(int type)
{
    return QString::number(type);
}

int msgTypeFromString(const QString &text)
{
    // Text such as "12a" or a number too large for int also gives 0, which can't be told from a
    // stored "0".
    return text.isEmpty() ? 0 : text.toInt(); // 0 when not a number
}

} // namespace ZemvoCore
