/*
 * Text is looked up as a built-in name first and otherwise compiled as one format string; either
 * way each compiled format is linked in at the tail or becomes the new head, as replace_on_next on
 * the current head decides.
 */
#include "input/format_lists.h"

#include <cstring>
#include <string>

#include "base/mem_pool.h"
#include "input/builtin_formats.h"
#include "input/format_plan.h"

namespace {

void attach(FormatList*& list, FormatItem* items, const PresenceVector& presence) {
  auto* format = static_cast<LogFormat*>(pool_carve(entry_pool, sizeof(LogFormat)));
  *format = LogFormat{};
  format->items = items;
  format->plan = make_format_plan(items);
  std::memcpy(format->presence, presence, sizeof format->presence);
  if (list == nullptr || list->replace_on_next) {
    list = format;
    return;
  }
  LogFormat* last = list;
  while (last->next != nullptr) last = last->next;
  last->next = format;
}

FormatError add_builtin(FormatList*& list, const BuiltinFormat& builtin) {
  // Over a list X, strings A and B give A, B: the flag makes A displace X, and B is appended
  // because A's own flag starts clear.
  if (builtin.replaces && list != nullptr) list->replace_on_next = 1;
  for (const char* text : builtin.strings) {
    if (text == nullptr) break;
    std::string copy(text);  // the compiler may rewrite its text
    FormatError error = add_format_string(list, copy.data());
    if (error != kFormatCompiled) return error;
  }
  // Marks the new head only after the last string, so the built-in's strings stay together until
  // the next addition displaces them all.
  if (builtin.replaces) list->replace_on_next = 1;
  return kFormatCompiled;
}

}  // namespace

FormatError add_format_string(FormatList*& list, char* text) {
  FormatItem* items = nullptr;
  PresenceVector presence = {};
  FormatError error = format_compile(text, items, presence);
  if (error == kFormatCompiled) attach(list, items, presence);
  return error;
}

FormatError add_formats(FormatList*& list, char* text) {
  const BuiltinFormat* builtin = find_builtin_format(text);
  if (builtin != nullptr) return add_builtin(list, *builtin);
  return add_format_string(list, text);
}
