/*
 * Maps the language names users may write to codes, and codes to the stems of file names. A name
 * is looked up by scanning the rows and returning the code stored there, while a stem is fetched
 * by using the code as an index, so the two agree only while each row sits at the position its
 * code gives.
 */
#include "config/languages.h"

#include "config/arg_messages.h"

const LanguageRow kLanguages[kLanguageCount] = {
    {0, "am", {"ARMENIAN"}},
    {1, "bg", {"BULGARIAN"}},
    {2, "cat", {"CATALAN"}},
    {3, "cz", {"CZECH"}},
    {4, "dk", {"DANISH"}},
    {5, "nl", {"FLEMISH", "DUTCH"}},
    {6, "uk", {"ENGLISH"}},
    {7, "us", {"US-ENGLISH"}},
    {8, "fr", {"FRENCH"}},
    {9, "de", {"GERMAN"}},
    {10, "hu", {"HUNGARIAN"}},
    {11, "it", {"ITALIAN"}},
    {12, "jp", {"JAPANESE"}},
    {13, "kr", {"KOREAN"}},
    {14, "lv", {"LATVIAN"}},
    {15, "no", {"NORWEGIAN"}},
    {16, "no2", {"NYNORSK"}},
    {17, "pl", {"POLISH"}},
    {18, "pt", {"PORTUGUESE", "PORTUGESE"}},
    {19, "yu", {"SERBIAN", "SERBOCROATIAN", "SERBOCROAT"}},
    {20, "si", {"SLOVENE", "SLOVENIAN"}},
    {21, "se", {"SWEDISH"}},
    {22, "tr", {"TURKISH"}},
    {23, "ua", {"UKRAINIAN", "UKRANIAN"}},
};

const char* const kUntranslatedLanguages[kUntranslatedCount] = {
    "BOSNIAN",    "SIMP-CHINESE",  "CHINESE",      "TRAD-CHINESE", "CROATIAN",
    "FINNISH",    "GREEK",         "ICELANDIC",    "LITHUANIAN",   "BR-PORTUGUESE",
    "BR-PORTUGESE", "ROMANIAN",    "RUSSIAN",      "SLOVAK",       "SPANISH",
};

int language_code_of(const char* name) {
  for (const LanguageRow& row : kLanguages) {
    for (const char* accepted : row.names) {
      // Rows with fewer than three names leave null slots, which must be skipped before the
      // comparison; "dutch" matches the second slot of row 5 and gives 5.
      if (accepted != nullptr && same_word(name, accepted)) return row.code;
    }
  }
  return -1;
}

bool language_is_untranslated(const char* name) {
  for (const char* known : kUntranslatedLanguages) {
    if (same_word(name, known)) return true;
  }
  return false;
}

const char* language_stem(LanguageCode code) {
  return code < kLanguageCount ? kLanguages[code].stem : kLanguages[kEnglish].stem;
}
