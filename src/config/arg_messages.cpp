/*
 * Words the complaints about configuration arguments according to where the command came from. The
 * special arg_count values kFromDefaults and kFromCommandLine choose other texts, and a default
 * that is too short or wrong ends the run; the remaining cases go through command_warning, which
 * shows the arguments as quote_arg writes them.
 */
#include "config/arg_messages.h"

#include <cstring>

#include "base/diagnostics.h"
#include "config/command_table.h"

namespace {

// "TEXT:\nCMD[ A1[ A2]]", the layout shared by every configuration message.
void command_warning(int style, const char* text, const char* keyword, const char* arg1, const char* arg2) {
  if (arg1 == nullptr) {
    warning('C', style, "%s:\n%s", text, keyword);
  } else if (arg2 == nullptr) {
    warning('C', style, "%s:\n%s %s", text, keyword, quote_arg(arg1).c_str());
  } else {
    warning('C', style, "%s:\n%s %s %s", text, keyword, quote_arg(arg1).c_str(), quote_arg(arg2).c_str());
  }
}

}  // namespace

// Delimiters matter only at the start, so a"b comes back unchanged while "ab gets wrapped.
std::string quote_arg(const char* text) {
  bool opens_with_delimiter = text[0] == '\'' || text[0] == '"' || text[0] == '(';
  if (!opens_with_delimiter && std::strpbrk(text, " #") == nullptr) return text;
  if (std::strchr(text, '"') == nullptr) return std::string("\"") + text + "\"";
  // Text with a double quote goes into parentheses, unless it holds a ')' that would close them
  // early. So say "x" becomes (say "x"), and "x") is put in single quotes.
  if (std::strchr(text, ')') != nullptr) return std::string("'") + text + "'";
  return std::string("(") + text + ")";
}

void too_few_args(const char* keyword, const char* arg1, int arg_count) {
  if (arg_count == kFromDefaults) fatal_error("Default given for %s in quorixhead too short", keyword);
  command_warning(kStyleNormal, "Not enough arguments for configuration command: ignoring it", keyword, arg1,
                  nullptr);
}

void too_many_args(const char* keyword, const char* arg1, const char* arg2, int arg_count) {
  if (arg_count == kFromDefaults) {
    warning('C', kStyleNormal, "Default given for %s in quorixhead too long: ignoring end of it", keyword);
    return;
  }
  // A null arg1 would make command_warning leave out arg2 as well, so an empty string takes its
  // place.
  command_warning(kStyleNormal, "Too many arguments for configuration command: ignoring end of line starting",
                  keyword, arg1 != nullptr ? arg1 : "", arg2);
}

void bad_arg(const char* keyword, int style, const char* arg1, const char* arg2, int arg_count) {
  // The command line form names the keyword alone, without the arguments, but keeps the caller's
  // style.
  if (arg_count == kFromCommandLine) {
    warning('C', style, "Bad argument in command line argument %s: ignoring it", keyword);
    return;
  }
  if (arg_count == kFromDefaults) fatal_error("Incorrect default given for %s in quorixhead", keyword);
  command_warning(style, "Bad argument in configuration command: ignoring it", keyword, arg1, arg2);
}

void unknown_command(const char* keyword, const char* arg1, const char* arg2) {
  command_warning(kStyleNormal, "Unknown configuration command: ignoring it", keyword, arg1,
                  arg1 != nullptr ? arg2 : nullptr);
}
