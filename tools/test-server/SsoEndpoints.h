#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class TestServer;

// The provisioning transactions a sign-up may create or reset an account
// with: (server ID hash of the user, transaction).
using TestProvisions = QList<QPair<QString, QString>>;

// Single sign-on. "/_control/sso" {"company", "issuer", "clientId",
// "clientSecret", "redirect"?, "scopes"?, "jwks"?} names a company's identity
// provider; its ID tokens are signed with the client secret (HS256) or with
// one of the keys of its published set "jwks" (RS256). "/getOpenIdConnectInfo.php" (sealed to the server key) answers the
// company's provider settings, bare 9 for an unknown company.
// "/provisionSSOUser.php" checks the ID token (signature, issuer, audience,
// expiry) before it provisions the user its "email" claim names: a new user
// gets a transaction for "/createAccount.php", an existing one also its
// recovery data; a token that does not check is refused with bare 57.
// "/doSSOReauth.php" (a signed-in session) answers 0 while the user's sign-on
// session lasts and 57 after "/doSSOLogout.php" or "/_control/ssoExpire"
// {"user": server ID hash}.
void registerSsoEndpoints(TestServer &server, std::shared_ptr<TestProvisions> provisions);
