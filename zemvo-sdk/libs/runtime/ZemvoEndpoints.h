#pragma once

// Every server endpoint of the client: the accessor's stem and the path.
// ".php" entries hang off the effective base URL; the service-root entries
// off the base with the API version path removed.
#define ZEMVO_PHP_ENDPOINTS(X)                                                                   \
    X(postMessage, "/postMessage.php")                                                           \
    X(downloadMessage, "/downloadMessage.php")                                                   \
    X(getUserInfo, "/getUserInfo.php")                                                           \
    X(getUserStatus, "/getUserStatus.php")                                                       \
    X(getQuickResponses, "/getQuickResponses.php")                                               \
    X(doLogin, "/doLogin.php")                                                                   \
    X(getSelfInfo, "/getSelfInfo.php")                                                           \
    X(confirmTwoFactor, "/confirmTwoFactor.php")                                                 \
    X(getQRCode, "/getQRCode.php")                                                               \
    X(doChangePw, "/doChangePw.php")                                                             \
    X(rotateKey, "/rotateKey.php")                                                               \
    X(doSuspend, "/doSuspend.php")                                                               \
    X(doKill, "/doKill.php")                                                                     \
    X(doKillx, "/doKillx.php")                                                                   \
    X(setUserProfile, "/setUserProfile.php")                                                     \
    X(getUserProfile, "/getUserProfile.php")                                                     \
    X(getAdminConsoleToken, "/getAdminConsoleToken.php")                                         \
    X(isEmailVerified, "/isEmailVerified.php")                                                   \
    X(atoUpdate, "/atoUpdate.php")                                                               \
    X(getVerificationData, "/getVerificationData.php")                                           \
    X(registerUserCheck, "/registerUserCheck.php")                                               \
    X(registerBotUserCheck, "/registerBotUserCheck.php")                                         \
    X(registerUser, "/registerUser.php")                                                         \
    X(registerBotUser, "/registerBotUser.php")                                                   \
    X(provisionUser, "/provisionUser.php")                                                       \
    X(migrate117, "/migrate_117.php")                                                            \
    X(linkExternalID, "/linkExternalID.php")                                                     \
    X(verifyUserRegistrationCode, "/verifyUserRegistrationCode.php")                             \
    X(skipExternalId, "/skipExternalId.php")                                                     \
    X(userExists, "/userExists.php")                                                             \
    X(newFreeUser, "/newFreeUser.php")                                                           \
    X(inviteFreeUser, "/inviteFreeUser.php")                                                     \
    X(getOpenIdConnectInfo, "/getOpenIdConnectInfo.php")                                         \
    X(provisionSSOUser, "/provisionSSOUser.php")                                                 \
    X(doSSOLogout, "/doSSOLogout.php")                                                           \
    X(doSSOReauth, "/doSSOReauth.php")                                                           \
    X(createAccount, "/createAccount.php")                                                       \
    X(resetAccount, "/resetAccount.php")                                                         \
    X(addDevice, "/addDevice.php")                                                               \
    X(pushNewDevice, "/pushNewDevice.php")                                                       \
    X(getContacts, "/getContacts.php")                                                           \
    X(setContacts, "/setContacts.php")                                                           \
    X(getXUsers, "/getXUsers.php")                                                               \
    X(setGroupBackup, "/setGroupBackup.php")                                                     \
    X(getGroupBackup, "/getGroupBackup.php")                                                     \
    X(getNetworkInfo, "/getNetworkInfo.php")                                                     \
    X(getNetworkInvites, "/getNetworkInvites.php")                                               \
    X(joinNetwork, "/joinNetwork.php")                                                           \
    X(refuseNetwork, "/refuseNetwork.php")                                                       \
    X(inviteUsers, "/inviteUsers.php")                                                           \
    X(getNetworkConfig, "/getNetworkConfig.php")                                                 \
    X(initCall, "/initCall.php")                                                                 \
    X(getCallStatus, "/getCallStatus.php")                                                       \
    X(getBotDirectory, "/getBotDirectory.php")

#define ZEMVO_SERVICE_ROOT_ENDPOINTS(X)                                                          \
    X(callStart, "/api/call/start")                                                              \
    X(callStatus, "/api/call/status")                                                            \
    X(fileProxyUpload, "/fileproxy/upload")                                                      \
    X(fileProxyDownload, "/fileproxy/download")

enum class ZemvoEndpoint : int {
#define ZEMVO_ENDPOINT_ENUM(stem, path) stem,
    ZEMVO_PHP_ENDPOINTS(ZEMVO_ENDPOINT_ENUM) ZEMVO_SERVICE_ROOT_ENDPOINTS(ZEMVO_ENDPOINT_ENUM)
#undef ZEMVO_ENDPOINT_ENUM
        Count
};
