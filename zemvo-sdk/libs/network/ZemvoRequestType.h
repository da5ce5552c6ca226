#pragma once

// Every kind of server request, numbered from 1 in this order: the number
// travels in contexts and logs, the text begins the kind's log lines. This
// list is the one source of both; add a kind at the end.
#define ZEMVO_REQUEST_TYPES(X) \
    X(MessageSend, "MESSAGE SEND") \
    X(MessageCheck, "MESSAGE CHECK") \
    X(MessageDownload, "MESSAGE DOWNLOAD") \
    X(UserLogin, "USER LOGIN") \
    X(UserValidationSearch, "USER VALIDATION SEARCH") \
    X(UserValidationUpdate, "USER VALIDATION UPDATE") \
    X(UserKeyUpdate, "USER KEY UPDATE") \
    X(UserProfileSet, "USER PROFILE SET") \
    X(UserProfileGet, "USER PROFILE GET") \
    X(ConvoBackup, "CONVO BACKUP") \
    X(ConvoRestore, "CONVO RESTORE") \
    X(ContactBackup, "CONTACT BACKUP") \
    X(ContactRestore, "CONTACT RESTORE") \
    X(UserPropertySetSync, "USER PROPERTY SET SYNC") \
    X(UserPropertySetPrivacy, "USER PROPERTY SET PRIVACY") \
    X(TerminateAccount, "TERMINATE ACCOUNT") \
    X(LinkExternalId, "LINK EXTERNAL ID") \
    X(VerifyExternalId, "VERIFY EXTERNAL ID") \
    X(SkipExternalId, "SKIP EXTERNAL ID") \
    X(AccountInfoGet, "ACCOUNT INFO GET") \
    X(InitCall, "INIT CALL") \
    X(SyncMsgState, "SYNC MSG STATE") \
    X(WhiteListSet, "WHITE LIST SET") \
    X(WhiteListGet, "WHITE LIST GET") \
    X(DeviceSuspend, "DEVICE SUSPEND") \
    X(VerificationDataSet, "VERIFICATION DATA SET") \
    X(VerificationDataGet, "VERIFICATION DATA GET") \
    X(ContactValidate, "CONTACT VALIDATE") \
    X(RegisterUser, "REGISTER USER") \
    X(RegisterCheck, "REGISTER CHECK") \
    X(RegisterCheckGetSalt, "REGISTER CHECK GET SALT") \
    X(DirectoryGet, "DIRECTORY GET") \
    X(InviteUsers, "INVITE USERS") \
    X(ProvisionUser, "PROVISION USER") \
    X(NetworkInfoGet, "NETWORK INFO GET") \
    X(NetworkInvitesGet, "NETWORK INVITES GET") \
    X(NetworkJoin, "NETWORK JOIN") \
    X(NetworkRefuse, "NETWORK REFUSE") \
    X(ChangePassword, "CHANGE PASSWORD") \
    X(RotateKey, "ROTATE KEY") \
    X(DatabaseLoad, "DATABASE LOAD") \
    X(DatabaseBackup, "DATABASE BACKUP") \
    X(DatabaseCacheMessages, "DATABASE CACHE MESSAGES") \
    X(ContactCreate, "CONTACT CREATE") \
    X(NotnowVerification, "NOTNOW VERIFICATION") \
    X(GetQrCode, "GET QR CODE") \
    X(Confirm2FA, "CONFIRM 2FA") \
    X(DirectorySearch, "DIRECTORY SEARCH") \
    X(MigrateTo117, "MIGRATE TO 117") \
    X(OidcDiscovery, "OIDC DISCOVERY") \
    X(OidcGetInfo, "OIDC GET INFO") \
    X(OidcProvisionUser, "OIDC PROVISION USER") \
    X(OidcLogout, "OIDC LOGOUT") \
    X(OidcReauth, "OIDC REAUTH") \
    X(RegCreateAccount, "REG CREATE ACCOUNT") \
    X(RegResetAccount, "REG RESET ACCOUNT") \
    X(RegGetSalt, "REG GET SALT") \
    X(RegAccountAuth, "REG ACCOUNT AUTH") \
    X(RegLegacyMigration, "REG LEGACY MIGRATION") \
    X(RegAddDevice, "REG ADD DEVICE") \
    X(RequestNewDevice, "REQUEST NEW DEVICE") \
    X(PushNewDevice, "PUSH NEW DEVICE") \
    X(GetUserStatus, "GET USER STATUS") \
    X(GetNetworkConfig, "GET NETWORK CONFIG") \
    X(GetQuickResponses, "GET_QUICK_RESPONSES") \
    X(ServerCheck, "SERVER CHECK") \
    X(GetBotDirectory, "GET BOT DIRECTORY") \
    X(ZoaProxyStart, "ZOA PROXY START") \
    X(UserExists, "USER EXISTS") \
    X(UserNew, "USER NEW") \
    X(UserVerify, "USER VERIFY") \
    X(UserInvite, "USER INVITE") \
    X(DirectoryIndex, "DIRECTORY INDEX") \
    X(AdminConsoleGetToken, "ADMIN-CONSOLE GET TOKEN") \
    X(IsEmailVerified, "IS EMAIL VERIFIED") \
    X(AtoUpdate, "ATO UPDATE") \
    X(LinkMetadataCollector, "LINK METADATA COLLECTOR") \
    X(AutoUpdateCheck, "AUTO UPDATE CHECK") \
    X(CallStatus, "CALL STATUS") \
    X(GetEnterpriseConfig, "GET ENTERPRISE CONFIG")

enum class ZemvoRequestType : int {
    None = 0,
#define ZEMVO_REQUEST_TYPE_ENUMERATOR(name, label) name,
    ZEMVO_REQUEST_TYPES(ZEMVO_REQUEST_TYPE_ENUMERATOR)
#undef ZEMVO_REQUEST_TYPE_ENUMERATOR
    Count
};
