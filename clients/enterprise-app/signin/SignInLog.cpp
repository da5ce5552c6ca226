#include "SignInLog.h"

Q_LOGGING_CATEGORY(lcSignIn, "zemvo.signin")
