// The named logfile formats that LOGFORMAT accepts in place of a format
// string, each a list of format strings tried in order.
#pragma once

inline constexpr int kMaxBuiltinStrings = 3;

struct BuiltinFormat {
  const char* name;
  bool replaces;  // the list becomes this format alone, and the next format replaces it again
  const char* strings[kMaxBuiltinStrings];  // unused places are null
  // A line of a logfile in this format, without its line end; for the
  // formats of a header, the header line.
  const char* sample;
};

extern const BuiltinFormat kBuiltinFormats[];
extern const int kBuiltinFormatCount;

// The first built-in whose name matches, ignoring case; null for none.
const BuiltinFormat* find_builtin_format(const char* name);
