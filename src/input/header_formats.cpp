/*
 * Turns the field list of a header line into format text and compiles it. read_header finds the
 * kHeaders row for a digit, and the translator for its kind first disables surplus synonyms in the
 * caller's text, then looks each remaining name up in a table and appends its items to
 * format_text. The built-in format is compiled before that text, into the same list. format_text
 * is shared by the translators and cleared per header, so headers have to be read one at a time.
 */
#include "input/header_formats.h"

#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "input/format_lists.h"
#include "input/text_buffer.h"
#include "records/run_values.h"

namespace {

// The size of the longest group, the W3 and Microsoft one that begins with CS(HOST). A longer
// group needs a larger value here.
constexpr int kMaxSynonyms = 7;

// Names of which only the first found keeps its meaning; the others become
// fields of no meaning.
struct SynonymGroup {
  uint8_t dialects;  // which of the dialects below use the group
  // In order of preference, not of appearance in the header. Shorter groups leave null pointers at
  // the end, where apply_groups stops.
  const char* names[kMaxSynonyms];
};

// ---- WebSTAR "!!LOG_FORMAT" ----

struct FieldRow {
  const char* name;
  // Format text, not always a single item: SYSDATE becomes "%d/%M/%Y:%h:%n:%j".
  const char* items;
};

// Names are in upper case because the header is upper-cased before the lookup, which compares
// exactly; a lower-case row would never match.
constexpr FieldRow kWebstarFields[] = {
    {"DATE", "%m/%d/%y"},          {"TIME", "%W%h:%n:%j"},        {"RESULT", "%C"},
    {"SC-STATUS", "%c"},           {"CS-STATUS", "%c"},           {"RESULT_CODE", "%c"},
    {"STATUS", "%c"},              {"URL", "%r"},                 {"CS-URI-STEM", "%r"},
    {"CS-URI", "%r"},              {"BYTES", "%b"},               {"BYTES_SENT", "%b"},
    {"HOSTNAME", "%S"},            {"CS-HOST", "%S"},             {"C-DNS", "%S"},
    {"CS-DNS", "%S"},              {"CS-IP", "%s"},               {"C-IP", "%s"},
    {"REFERER", "%f"},             {"CS(REFERER)", "\"%f\""},     {"AGENT", "%B"},
    {"CS(USER-AGENT)", "\"%B\""},  {"CS(HOST)", "\"%v\""},        {"HOSTFIELD", "\"%v\""},
    {"HOST", "%v"},                {"CS-SIP", "%v"},              {"SEARCH_ARGS", "%q"},
    {"CS-URI-QUERY", "%q"},        {"USER", "%u"},                {"TRANSFER_TIME", "%t"},
};

// The field that stands for the whole common log format.
constexpr const char* kWebstarCommon = "COMMON_LOG_FORMAT";

constexpr uint8_t kWebstarDialect = 1;

constexpr SynonymGroup kWebstarGroups[] = {
    {kWebstarDialect, {"SC-STATUS", "RESULT_CODE", "STATUS", "CS-STATUS", "RESULT"}},
    {kWebstarDialect, {"CS-URI-STEM", "CS-URI", "URL"}},
    {kWebstarDialect, {"BYTES", "BYTES_SENT"}},
    {kWebstarDialect, {"HOSTNAME", "C-DNS", "CS-HOST", "CS-DNS"}},
    {kWebstarDialect, {"C-IP", "CS-IP"}},
    {kWebstarDialect, {"REFERER", "CS(REFERER)"}},
    {kWebstarDialect, {"AGENT", "CS(USER-AGENT)"}},
    {kWebstarDialect, {"HOSTFIELD", "CS(HOST)", "HOST", "CS-SIP"}},
    {kWebstarDialect, {"SEARCH_ARGS", "CS-URI-QUERY"}},
};

// ---- W3 extended "#Fields:", in three dialects ----

enum W3Dialect : uint8_t { kW3 = 1, kMicrosoft = 2, kWebstarServer = 4 };

struct W3FieldRow {
  const char* name;
  // Indexed by dialect_column, so the order of the three must agree with it.
  const char* items[3];  // W3, Microsoft, WebSTAR server
};

constexpr W3FieldRow kW3Fields[] = {
    {"DATE", {"%Y-%m-%d", "%Y-%m-%d", "%Y-%m-%d"}},
    {"TIME", {"%h:%n:%j", "%h:%n:%j", "%h:%n:%j"}},
    {"BYTES", {"%b", "%b", "%b"}},
    {"SC-BYTES", {"%b", "%b", "%b"}},
    {"SC-STATUS", {"%c", "%c", "%c"}},
    {"C-DNS", {"%S", "%S", "%S"}},
    {"CS-DNS", {"%S", "%S", "%S"}},
    {"CS-IP", {"%s", "%s", "%s"}},
    {"C-IP", {"%s", "%s", "%s"}},
    {"CS-URI-STEM", {"%r", "%r", "%r"}},
    {"CS-URI", {"%r", "%r", "%r"}},
    {"CS(REFERER)", {"\"%f\"", "%f", "\"%f\""}},
    {"CS(USER-AGENT)", {"\"%B\"", "%A", "\"%B\""}},
    {"CS-HOST", {"%v", "%v", "%S"}},
    {"CS(HOST)", {"\"%v\"", "\"%v\"", "\"%v\""}},
    {"S-IP", {"%v", "%v", "%v"}},
    {"S-DNS", {"%v", "%v", "%v"}},
    {"CS-SIP", {"%v", "%v", "%v"}},
    {"S-SITENAME", {"%v", "%v", "%v"}},
    {"S-COMPUTERNAME", {"%v", "%v", "%v"}},
    {"CS-URI-QUERY", {"%q", "%q", "%q"}},
    {"CS(FROM)", {"\"%u\"", "\"%u\"", "\"%u\""}},
    {"CS-USERNAME", {"%u", "%u", "%u"}},
    {"CS(COOKIE)", {"%u", "%u", "%u"}},
    {"TIME-TAKEN", {"%t", "%T", "%t"}},  // milliseconds in Microsoft's logs
};

constexpr uint8_t kAllW3 = kW3 | kMicrosoft | kWebstarServer;

// The groups follow the items in kW3Fields. CS-HOST gives %v for W3 and Microsoft, so there it
// competes with CS(HOST); for the WebSTAR server it gives %S and competes with C-DNS instead.
constexpr SynonymGroup kW3Groups[] = {
    {kAllW3, {"BYTES", "SC-BYTES"}},
    {kAllW3, {"C-IP", "CS-IP"}},
    {kW3 | kMicrosoft, {"C-DNS", "CS-DNS"}},
    {kW3 | kMicrosoft, {"CS(HOST)", "CS-HOST", "S-DNS", "S-IP", "S-SITENAME", "S-COMPUTERNAME", "CS-SIP"}},
    {kWebstarServer, {"C-DNS", "CS-DNS", "CS-HOST"}},
    {kWebstarServer, {"CS(HOST)", "S-DNS", "S-IP", "CS-SIP", "S-SITENAME", "S-COMPUTERNAME"}},
    {kAllW3, {"CS-URI-STEM", "CS-URI"}},
    {kAllW3, {"CS-USERNAME", "CS(FROM)", "CS(COOKIE)"}},
};

// ---- Netscape "format=" ----

constexpr FieldRow kNetscapeFields[] = {
    {"Ses->client.ip", "%S"},
    {"Req->vars.auth-user", "%u"},
    {"Req->vars.pauth-user", "%u"},
    {"SYSDATE", "%d/%M/%Y:%h:%n:%j"},
    {"Req->reqpb.clf-request", "%j%w%r%wHTTP%j"},
    {"Req->reqpb.proxy-request", "%j%w%r%wHTTP%j"},
    {"Req->srvhdrs.clf-status", "%c"},
    {"Req->srvhdrs.content-length", "%b"},
    {"Req->headers.content-length", "%b"},
    {"Req->vars.p2c-cl", "%b"},
    {"Req->headers.referer", "%f"},
    {"Req->headers.user-agent", "%B"},
    {"Req->headers.host", "%v"},
    {"Req->vars.xfer-time", "%t"},
    {"Req->vars.xfer-time-total", "%t"},
};

constexpr uint8_t kNetscapeDialect = 1;

// Spelled in the case the header uses, since translate_netscape does not change case.
constexpr SynonymGroup kNetscapeGroups[] = {
    {kNetscapeDialect, {"Req->vars.auth-user", "Req->vars.pauth-user"}},
    {kNetscapeDialect, {"Req->reqpb.clf-request", "Req->reqpb.proxy-request"}},
    {kNetscapeDialect, {"Req->srvhdrs.content-length", "Req->headers.content-length", "Req->vars.p2c-cl"}},
    {kNetscapeDialect, {"Req->vars.xfer-time", "Req->vars.xfer-time-total"}},
};

// Used for names without a row, which includes those apply_groups has overwritten. The field keeps
// its place in the format, so the fields after it still line up.
constexpr const char* kUnknownField = "%j";

// ---- The headers, by the digit of their %x item ----

enum class HeaderKind { kWebstar, kW3, kNetscape };

struct HeaderRow {
  // The character, '2' to '6', not its numeric value.
  uint8_t digit;
  HeaderKind kind;
  const char* builtin;  // compiled first: it reads further headers and skips comments
  // Read only for the kW3 kind, where it selects both the synonym groups and the item column.
  uint8_t dialect;
};

constexpr HeaderRow kHeaders[] = {
    {'2', HeaderKind::kWebstar, "WEBSTAR", kWebstarDialect},
    {'3', HeaderKind::kW3, "EXTENDED", kW3},
    {'4', HeaderKind::kNetscape, "NETSCAPE", kNetscapeDialect},
    {'5', HeaderKind::kW3, "MS-EXTENDED", kMicrosoft},
    {'6', HeaderKind::kW3, "WEBSTAR-EXTENDED", kWebstarServer},
};

constexpr ItemAnswer kErrorResult = ItemAnswer::kCannotDetect;

// Must be empty when a translation starts: the WebSTAR and W3 translators take an empty buffer to
// mean that no separator is due yet.
TextBuffer format_text;


void to_upper(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  }
}

bool is_delimiter(char c, bool netscape) { return netscape ? c == '%' : is_blank(c); }

// The first occurrence of `name` at or after `from` that is a whole field.
char* find_field(char* text, char* from, const char* name, bool netscape) {
  std::size_t length = std::strlen(name);
  // A hit inside a longer name is passed over and the search resumes one byte on. In "SC-BYTES
  // BYTES", looking for BYTES first hits offset 3, after a dash, and then returns offset 9. `text`
  // must be the real start of the line, so that p[-1] is not read before it.
  for (char* p = std::strstr(from, name); p != nullptr; p = std::strstr(p + 1, name)) {
    bool starts = p == text || is_delimiter(p[-1], netscape);
    bool ends = p[length] == '\0' || is_delimiter(p[length], netscape);
    if (starts && ends) return p;
  }
  return nullptr;
}

// Names are tried in group order over the whole line, so the preferred name wins wherever it
// stands, and repeats of the winner are disabled too. With the WebSTAR groups, "URL CS-URI CS-URI"
// becomes "XXL CS-URI XX-URI", of which only the middle field is translated to %r.
template <std::size_t N>
void apply_groups(char* text, const SynonymGroup (&groups)[N], uint8_t dialect, bool netscape) {
  for (const SynonymGroup& group : groups) {
    if ((group.dialects & dialect) == 0) continue;
    bool kept = false;
    for (const char* name : group.names) {
      if (name == nullptr) break;
      for (char* p = find_field(text, text, name, netscape); p != nullptr; p = find_field(text, p + 1, name, netscape)) {
        if (!kept) {
          kept = true;
          continue;
        }
        // Overwriting two bytes keeps the length and the delimiters, so the field is still counted
        // but matches no row. Names in a group therefore need at least two characters, and no
        // table may have a name starting with "XX".
        p[0] = 'X';
        p[1] = 'X';
      }
    }
  }
}

// Runs of blanks count as one separator, and a blank line gives no visits. The name passed to
// `visit` is a temporary copy, valid only during that call.
template <typename Visit>
void for_each_field(char* text, Visit&& visit) {
  char* p = text;
  for (;;) {
    while (is_blank(*p)) ++p;
    if (*p == '\0') return;
    char* start = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    std::string name(start, static_cast<std::size_t>(p - start));
    visit(name.c_str());
  }
}

template <std::size_t N>
const char* items_of(const FieldRow (&rows)[N], const char* name) {
  for (const FieldRow& row : rows) {
    if (std::strcmp(row.name, name) == 0) return row.items;
  }
  return kUnknownField;
}

// Expects a single dialect bit, not a combination; whatever is neither kW3 nor kMicrosoft gets the
// WebSTAR server column.
int dialect_column(uint8_t dialect) { return dialect == kW3 ? 0 : dialect == kMicrosoft ? 1 : 2; }

const char* w3_items_of(const char* name, uint8_t dialect) {
  for (const W3FieldRow& row : kW3Fields) {
    if (std::strcmp(row.name, name) == 0) return row.items[dialect_column(dialect)];
  }
  return kUnknownField;
}

void translate_webstar(char* fields) {
  to_upper(fields);
  apply_groups(fields, kWebstarGroups, kWebstarDialect, false);
  for_each_field(fields, [](const char* name) {
    // Fields are joined by tabs, with none before the first: "DATE TIME" gives "%m/%d/%y", a tab,
    // then "%W%h:%n:%j".
    if (!format_text.empty()) format_text.add('\t');
    if (std::strcmp(name, kWebstarCommon) == 0) format_text.assign("COMMON");
    else format_text.add(items_of(kWebstarFields, name));
  });
}

void translate_w3(char* fields, uint8_t dialect) {
  to_upper(fields);
  apply_groups(fields, kW3Groups, dialect, false);
  for_each_field(fields, [dialect](const char* name) {
    // W3 fields are joined by %w instead of a tab. In the Microsoft dialect "date time cs-host"
    // gives "%Y-%m-%d%w%h:%n:%j%w%v".
    if (!format_text.empty()) format_text.add("%w");
    format_text.add(w3_items_of(name, dialect));
  });
}

// Fields are written between percent signs, the text around them is kept.
bool translate_netscape(char* fields) {
  apply_groups(fields, kNetscapeGroups, kNetscapeDialect, true);
  // For example, "%Ses->client.ip% [%SYSDATE%]" becomes "%S [%d/%M/%Y:%h:%n:%j]", the space and
  // brackets being copied as they are.
  for (char* p = fields; *p != '\0'; ++p) {
    if (*p != '%') {
      format_text.add(*p);
      continue;
    }
    char* close = std::strchr(p + 1, '%');
    // An opening sign without a partner makes the header unreadable. read_header then returns
    // before compiling anything, so the half-built text is not used.
    if (close == nullptr) return false;
    std::string name(p + 1, static_cast<std::size_t>(close - p - 1));
    format_text.add(items_of(kNetscapeFields, name.c_str()));
    // Leaves p on the closing sign for the loop to step over; otherwise it would be taken as the
    // opening of another field.
    p = close;
  }
  return true;
}

// Null for a digit without a row; '0' and '1' have none, as read_header_line handles them itself.
const HeaderRow* header_of(uint8_t digit) {
  for (const HeaderRow& row : kHeaders) {
    if (row.digit == digit) return &row;
  }
  return nullptr;
}

}  // namespace

ItemAnswer read_header(uint8_t digit, char* fields) {
  const HeaderRow* header = header_of(digit);
  if (header == nullptr) return kErrorResult;
  format_text.clear();
  switch (header->kind) {
    case HeaderKind::kWebstar: translate_webstar(fields); break;
    case HeaderKind::kW3: translate_w3(fields, header->dialect); break;
    case HeaderKind::kNetscape:
      if (!translate_netscape(fields)) return kErrorResult;
      break;
  }
  // add_formats takes writable text, so the constant name is copied first.
  std::string builtin = header->builtin;
  add_formats(g_run.current_formats, builtin.data());
  std::string text = format_text.text();  // the compiler may rewrite it
  FormatError error = add_formats(g_run.current_formats, text.data());
  if (error != kFormatCompiled) {
    warning('C', kStyleNoHelp, "Ignoring corrupt format line in logfile");
    warning('C', kStyleContinuation, "%s", format_error_reason(error));
  }
  // Also the answer after the warning above: the built-in format has been handed over by then, so
  // the caller still moves past the header.
  return ItemAnswer::kFormatReplaced;
}

