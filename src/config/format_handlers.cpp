#include "config/format_handlers.h"

#include "config/arg_messages.h"
#include "config/run_values.h"
#include "driver/mem_pool.h"

// Format strings are not compiled yet: every argument is taken as one
// format without items, which keeps the list rules (a LOGFILE takes the
// current list; the next LOGFORMAT after it starts a new one) in force.

namespace {

void attach_format(FormatList** list) {
  auto* format = static_cast<LogFormat*>(pool_carve(entry_pool, sizeof(LogFormat)));
  *format = LogFormat{};
  if (*list == nullptr || (*list)->replace_on_next) {
    *list = format;
    return;
  }
  LogFormat* last = *list;
  while (last->next != nullptr) last = last->next;
  last->next = format;
}

bool is_replacing_name(const char* name) { return same_word(name, "DEFAULT") || same_word(name, "AUTO"); }

}  // namespace

VALUE_HANDLER(handle_logformat) {
  (void)s;
  (void)arg2;
  auto** list = static_cast<FormatList**>(target);
  if (arg_count == 0) {
    too_few_args(keyword, arg1, arg_count);
    return;
  }
  if (arg_count >= 2) too_many_args(keyword, arg1, arg2, arg_count);
  bool replacing = is_replacing_name(arg1);
  if (replacing && *list != nullptr) (*list)->replace_on_next = 1;
  attach_format(list);
  if (replacing) (*list)->replace_on_next = 1;
}

VALUE_HANDLER(handle_apachelogformat) {
  if (arg_count == 0) {
    too_few_args(keyword, arg1, arg_count);
    return;
  }
  if (arg_count >= 2) too_many_args(keyword, arg1, arg2, arg_count);
  handle_logformat(s, target, keyword, arg1, nullptr, 1);
}

void reset_current_format(Settings& s) {
  char name[] = "DEFAULT";
  handle_logformat(s, &g_run.current_formats, "LOGFORMAT", name, nullptr, kFromDefaults);
}

bool current_format_unused() { return g_run.current_formats != nullptr && !g_run.current_formats->replace_on_next; }
