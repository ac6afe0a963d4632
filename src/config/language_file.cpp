/*
 * Finds the files that go with a language and output style, then loads the language text into the
 * settings. language_file_name deals only in paths, probing candidates by opening them.
 * read_language_file takes an open stream and pulls lines through read_language_line, so the order
 * of its calls is the file format. That reader hands back a shared buffer, so next_copy duplicates
 * each line before the next read overwrites it.
 */
#include "config/language_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "base/plain_file.h"
#include "config/file_names.h"
#include "platform/platform.h"

namespace {

constexpr const char* kLangSubdirectory = "lang";
// A longer line means a damaged file, or one that is no language file.
constexpr std::size_t kMaxLanguageLine = 254;
// Both index lang.strings, so kLanguageStrings must stay above 342.
constexpr int kFirstColumnWord = 341;
constexpr int kSecondColumnWord = 342;

bool opens_for_reading(const char* path) {
  std::FILE* stream = platform::open_for_reading(path);
  if (stream == nullptr) return false;
  std::fclose(stream);
  return true;
}

// The style letter of the files written for one output style, or 0.
char style_letter(uint8_t output) {
  if (output == kOutputHtml) return 'h';
  if (output == kOutputAscii) return 'a';
  return 0;
}

char* lang_path(const std::string& name) { return name_in_progdir(nullptr, kLangSubdirectory, name.c_str()); }

// The style's own file when there is one and it opens, else the plain one;
// with `keep_missing`, the plain name is kept even when it does not open.
char* first_that_opens(const std::string& styled, const std::string& plain, bool keep_missing) {
  // An empty styled name means the output style has no files of its own, so only the plain name is
  // tried.
  if (!styled.empty()) {
    char* path = lang_path(styled);
    if (opens_for_reading(path)) return path;
    std::free(path);
  }
  char* path = lang_path(plain);
  if (keep_missing || opens_for_reading(path)) return path;
  std::free(path);
  return nullptr;
}

// The old value is freed, so the field must hold null or heap memory that it alone owns.
void replace_owned(char** field, char* value) {
  std::free(*field);
  *field = value;
}

// HTML shows an entity as one character.
uint32_t display_width(const char* text, uint8_t output) {
  if (output != kOutputHtml) return static_cast<uint32_t>(std::strlen(text));
  uint32_t width = 0;
  for (const char* c = text; *c != '\0'; ++c, ++width) {
    // Everything from '&' to the next ';' counts once: "M&auml;r" is 8 bytes long but 3 wide. An
    // '&' with no ';' after it counts as itself.
    if (*c != '&') continue;
    const char* end = std::strchr(c, ';');
    if (end != nullptr) c = end;
  }
  return width;
}

// Length is in bytes and width in shown characters; the two maxima may come from different names.
void widest(char* const* names, int count, uint8_t output, uint32_t* length, uint32_t* width) {
  *length = *width = 0;
  for (int i = 0; i < count; ++i) {
    *length = std::max(*length, static_cast<uint32_t>(std::strlen(names[i])));
    *width = std::max(*width, display_width(names[i], output));
  }
}

char* next_copy(std::FILE* stream, const char* name) { return xstrdup(read_language_line(stream, name, true)); }

}  // namespace

void language_file_name(const char* stem, Settings& s) {
  ReportSettings& rep = s.rep;
  std::string plain(stem);
  char letter = style_letter(rep.output);
  // Only HTML and ASCII have files of their own.
  auto styled = [&](const char* suffix) { return letter != 0 ? plain + letter + suffix : std::string(); };
  replace_owned(&rep.langfile, first_that_opens(styled(".lng"), plain + ".lng", true));
  // A name already set is left alone; when no candidate opens, the field stays null.
  if (rep.domainsfile == nullptr) rep.domainsfile = first_that_opens(styled("dom.tab"), plain + "dom.tab", false);
  if (rep.descriptions && rep.descfile == nullptr)
    rep.descfile = first_that_opens(styled("desc.txt"), plain + "desc.txt", false);
}

char* read_language_line(std::FILE* stream, const char* name, bool value_expected) {
  char* const line = aux_line_storage();
  for (;;) {
    if (aux_read_line(stream, line, kMaxLineText) < 0) {
      if (value_expected) fatal_error("language file %s too short", name);
      return nullptr;
    }
    // Tested before the "##" check, so an overlong comment line is fatal too.
    if (std::strlen(line) > kMaxLanguageLine)
      fatal_error("language file %s contains excessively long lines", name);
    if (line[0] == '#' && line[1] == '#') continue;
    // Even an empty line counts as extra here; only "##" lines may follow the last string.
    if (!value_expected) fatal_error("language file %s too long", name);
    return line;
  }
}

void read_language_file(std::FILE* stream, const char* name, Settings& s) {
  LanguageText& lang = s.lang;
  replace_owned(&lang.strings[0], next_copy(stream, name));
  for (char*& day : lang.day_names) replace_owned(&day, next_copy(stream, name));
  for (char*& month : lang.month_names) replace_owned(&month, next_copy(stream, name));
  // Starts at 1 because entry 0 was the file's first line, ahead of the day and month names.
  for (int i = 1; i < kLanguageStrings; ++i) replace_owned(&lang.strings[i], next_copy(stream, name));
  read_language_line(stream, name, false);

  uint8_t output = s.rep.output;
  widest(lang.month_names, kMonthNameCount, output, &lang.month_length, &lang.month_width);
  widest(lang.day_names, kDayNameCount, output, &lang.day_length, &lang.day_width);
  char* column_words[] = {lang.strings[kFirstColumnWord], lang.strings[kSecondColumnWord]};
  widest(column_words, 2, output, &lang.column_word_length, &lang.column_word_width);
}
