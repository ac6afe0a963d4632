// The languages LANGUAGE can choose: each code with the stem of its file
// names and the names users may write for it, and the names that are known
// but have no translation.
#pragma once

#include <cstdint>

using LanguageCode = uint8_t;

inline constexpr int kLanguageCount = 24;
inline constexpr LanguageCode kEnglish = 6;
inline constexpr int kMaxLanguageNames = 3;

struct LanguageRow {
  LanguageCode code;
  const char* stem;                      // e.g. "uk" for uk.lng, ukh.lng, ukdom.tab
  const char* names[kMaxLanguageNames];  // accepted in any case; unused slots null
};

// One row per LanguageCode, in code order.
extern const LanguageRow kLanguages[kLanguageCount];

// Names recognised as languages that have no language file yet.
inline constexpr int kUntranslatedCount = 15;
extern const char* const kUntranslatedLanguages[kUntranslatedCount];

// The code of a language name (case ignored), or -1.
int language_code_of(const char* name);
// Whether the name (case ignored) is one of the untranslated languages.
bool language_is_untranslated(const char* name);
// The file-name stem of a code; the English stem for a code out of range.
const char* language_stem(LanguageCode code);
