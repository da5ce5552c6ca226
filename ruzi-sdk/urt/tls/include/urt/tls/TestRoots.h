#pragma once

// Test builds only: the library variant ruzi_urt_tls_testroots defines this;
// the release library does not, so nothing shipped can trust an extra root.
#include <string_view>

namespace urt::tls::testonly {

// Adds the PEM certificates in `pem` to every store built from now on, for
// this process. False when the text holds no certificate.
bool addTrustedRootForTests(std::string_view pem);
void clearTrustedRootsForTests();

} // namespace urt::tls::testonly
