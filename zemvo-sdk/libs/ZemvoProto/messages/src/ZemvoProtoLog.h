#pragma once

#include <QLoggingCategory>

// The one log category of the wire-format library. Lines never carry a
// body's text form: bodies are message plaintext.
Q_DECLARE_LOGGING_CATEGORY(zemvoProtoLog)
