#include "ZemvoMessageTypes.h"

#include "ZemvoBodyContent.h"

namespace ZemvoCore {

namespace {

struct TypeEntry
{
    int type;
    const char *name;
    int msgClass;
};

// 4010 is not a control type: it falls through to the unsupported entry.
constexpr TypeEntry typeTable[] = {
    {1000, "MsgType_Text", MsgClass_Text},
    {3000, "MsgClass_KeyVerification", MsgClass_KeyVerification},
    {4001, "MsgType_Ctrl_CreateRoom", MsgClass_Control},
    {4002, "MsgType_Ctrl_ModifyRoomMembers", MsgClass_Control},
    {4003, "MsgType_Ctrl_LeaveRoom", MsgClass_Control},
    {4004, "MsgType_Ctrl_ModifyRoomParams", MsgClass_Control},
    {4005, "MsgType_Ctrl_DeleteRoom", MsgClass_Control},
    {4006, "MsgType_Ctrl_RecoveryRequest", MsgClass_Control},
    {4007, "MsgType_Ctrl_RecoveryResponse", MsgClass_Control},
    {4008, "MsgType_Ctrl_HistoryRequest", MsgClass_Control},
    {4009, "MsgType_Ctrl_HistoryResponse", MsgClass_Control},
    {4011, "MsgType_Ctrl_DeleteMessage", MsgClass_Control},
    {4012, "MsgType_Ctrl_MessageAttributesMsg", MsgClass_Control},
    {4013, "MsgType_Ctrl_MessageAttribsSyncReq", MsgClass_Control},
    {4014, "MsgType_Ctrl_ModifyPrivateProperty", MsgClass_Control},
    {6000, "MsgType_File_FileShare", MsgClass_File},
    {7000, "MsgType_Call", MsgClass_Call},
    {7001, "MsgType_CallStart", MsgClass_Call},
    {7002, "MsgType_CallEnd", MsgClass_Call},
    {7003, "MsgType_CallSync", MsgClass_Call},
    {7004, "MsgType_CallMissed", MsgClass_Call},
    {7005, "MsgType_CallDeclined", MsgClass_Call},
    {8000, "MsgType_Location", MsgClass_Location},
    {9000, "MsgType_Edit", MsgClass_Edit},
    {9100, "MsgType_Edit_Reaction", MsgClass_Edit},
    {-1000, "MsgType_DecryptError", MsgClass_DecryptError},
};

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
    return entry ? entry->msgClass : MsgClass_Unsupported;
}

bool isRoomStateControlType(int type)
{
    return type >= ZemvoBodyContent::MsgType_Ctrl_CreateRoom && type <= ZemvoBodyContent::MsgType_Ctrl_ModifyRoomParams;
}

QString msgTypeToString(int type)
{
    return QString::number(type);
}

int msgTypeFromString(const QString &text)
{
    return text.isEmpty() ? 0 : text.toInt(); // 0 when not a number
}

} // namespace ZemvoCore
