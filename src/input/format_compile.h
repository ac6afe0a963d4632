// The compiler of the logfile format language: a format string becomes a
// chain of format items and the presence levels of the fields it reads.
#pragma once

#include "records/log_format.h"

enum FormatError : int {
  kFormatCompiled = 0,
  kNoItemCodes = 1,
  kItemTwice = 2,
  kUnknownEscape = 3,
  kUnterminatedString = 4,
  kNoSuchBuiltin = 5,
  kUnknownItemCode = 6,
  kTimeWithoutDate = 7,
  kQueryWithoutFile = 8,
};

// Compiles `text` into a chain carved from entry_pool. The text may be
// rewritten in place: without a %S, every %s is the host and becomes %S.
// On an error nothing usable is returned and the nodes made are abandoned.
FormatError format_compile(char* text, FormatItem*& items, PresenceVector& presence);

// The continuation line that explains a compile error, "  (reason: ...)".
const char* format_error_reason(FormatError error);
