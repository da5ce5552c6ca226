#include "PopcornLog.h"

Q_LOGGING_CATEGORY(lcPopcorn, "zemvo.popcorn")
