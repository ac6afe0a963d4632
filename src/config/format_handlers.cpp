/*
 * Reads log format commands into format lists, and gives logfiles the default list where they have
 * no format of their own. The Apache variants are first translated and then follow the same path
 * as LOGFORMAT, so one function compiles formats and reports errors. Which list is extended
 * depends on the target the caller passes.
 */
#include "config/format_handlers.h"

#include <string>

#include "base/diagnostics.h"
#include "config/arg_messages.h"
#include "input/apache_format.h"
#include "input/format_items.h"
#include "input/format_lists.h"
#include "records/run_values.h"

namespace {

const char* apache_command_name(const char* keyword) {
  return same_word(keyword, "APACHELOGFORMAT") ? "APACHELOGFORMAT -> LOGFORMAT"
                                               : "APACHEDAFAULTLOGFORMAT -> DEFAULTLOGFORMAT";
}

// Looks at the first item only: a header row with argument '0' marks a list that asks for
// detection. An empty list does not count.
bool starts_with_detection(const FormatList* list) {
  if (list == nullptr || list->items == nullptr || list->items->descriptor == nullptr) return false;
  return descriptor_row(*list->items) == kRowHeader && list->items->arg == '0';
}

}  // namespace

VALUE_HANDLER(handle_logformat) {
  (void)s;
  auto** list = static_cast<FormatList**>(target);
  if (arg_count == 0) {
    too_few_args(keyword, arg1, arg_count);
    return;
  }
  // Surplus arguments draw a warning, but the first one is still used.
  if (arg_count >= 2) too_many_args(keyword, arg1, arg2, arg_count);
  FormatError error = add_formats(*list, arg1);
  if (error == kFormatCompiled) return;
  bad_arg(keyword, kStyleNoHelp, arg1, arg_count >= 2 ? arg2 : nullptr, arg_count);
  warning('C', kStyleContinuation, "%s", format_error_reason(error));
}

VALUE_HANDLER(handle_apachelogformat) {
  if (arg_count == 0) {
    too_few_args(keyword, arg1, arg_count);
    return;
  }
  if (arg_count >= 2) too_many_args(keyword, arg1, arg2, arg_count);
  const char* translated = apache_translate(arg1);
  if (translated == nullptr) {
    warning('C', kStyleNormal, "Sorry, can't parse \"%%...{format}t\" in %s: ignoring whole line", keyword);
    return;
  }
  // The handler takes writable text, hence the copy. It is passed a count of 1, since surplus
  // arguments were reported above.
  std::string text(translated);
  handle_logformat(s, target, apache_command_name(keyword), text.data(), nullptr, 1);
}

void reset_current_format(Settings& s) {
  char name[] = "DEFAULT";
  handle_logformat(s, &g_run.current_formats, "LOGFORMAT", name, nullptr, kFromDefaults);
}

bool current_format_unused() { return g_run.current_formats != nullptr && !g_run.current_formats->replace_on_next; }

void use_default_formats(Settings& s) {
  for (LogfileEntry* entry = s.logfiles; entry != nullptr; entry = entry->next) {
    // The entry shares the default list; nothing is copied.
    if (starts_with_detection(entry->formats)) entry->formats = g_run.default_formats;
  }
}
