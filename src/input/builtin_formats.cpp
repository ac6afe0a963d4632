/*
 * Holds the table of named logfile formats and the search through it by name. A row gives the
 * format strings to try and a sample line that shows what they are meant for. The search returns a
 * pointer into the constant table, so the result stays valid for the whole run and is not freed.
 */
#include "input/builtin_formats.h"

#include "base/ascii.h"

// Strings within a row go from the most demanding to the least. In COMMON the first wants a
// method, a name and HTTP inside the quotes, as in "GET /a?b=1 HTTP/1.1"; the second does without
// the HTTP part, and the third takes the whole quoted text as %r. A more general string placed
// first would take lines meant for the stricter ones. Places left out of the braces become null,
// and a row holds at most kMaxBuiltinStrings strings.
const BuiltinFormat kBuiltinFormats[] = {
    {"DEFAULT", true, {"%x0"}, "1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /a.html HTTP/1.0\" 200 2326"},
    {"AUTO", true, {"%x1"}, "1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /a.html HTTP/1.0\" 200 2326"},
    {"COMMON", false,
     {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP%j\" %c %b",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r\" %c %b",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c %b"},
     "h - - [10/Oct/2000:13:55:36 -0700] \"GET /a?b=1 HTTP/1.1\" 200 12"},
    {"MS-COMMON", false,
     {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%w\"HTTP%j\" %c %b",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r\" %c %b",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c %b"},
     "h - - [10/Oct/2000:13:55:36 -0700] \"GET /a \"HTTP/1.1\" 200 12"},
    {"COMBINED", false,
     {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP%j\" %c %b \"%f\" \"%B\"",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r\" %c %b \"%f\" \"%B\"",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c %b \"%f\" \"%B\""},
     "1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /a.html HTTP/1.0\" 200 2326 \"http://x.org/?q=a b\" "
     "\"Moz/4.0 (X)\""},
    {"MICROSOFT-NA", false,
     {"%S, %u, %m/%d/%y, %h:%n:%j, W3SVC%j, %j, %v, %T, %j, %b, %c, %j, %j, %r, %q,",
      "%*S, %*u, %m/%d/%y, %h:%n:%j, %j"},
     "1.2.3.4, -, 3/14/01, 13:55:36, W3SVC1, SRV, 5.6.7.8, 120, 300, 2326, 200, 0, GET, /a.html, q=1,"},
    {"MICROSOFT-INT", false,
     {"%S, %u, %d/%m/%y, %h:%n:%j, W3SVC%j, %j, %v, %T, %j, %b, %c, %j, %j, %r, %q,",
      "%*S, %*u, %d/%m/%y, %h:%n:%j, %j"},
     "1.2.3.4, -, 14/3/01, 13:55:36, W3SVC1, SRV, 5.6.7.8, 120, 300, 2326, 200, 0, GET, /a.html, -,"},
    {"WEBSITE-NA", false, {"%m/%d/%y %h:%n:%j\t%S\t%v\t%j\t%u\t%j\t%r\t%f\t%j\t%B\t%c\t%b\t%T"},
     "03/14/01 13:55:36\th\tv\tj\tu\tj\t/a\tref\tj\tbr\t200\t99\t7"},
    {"WEBSITE-INT", false, {"%d/%m/%y %h:%n:%j\t%S\t%v\t%j\t%u\t%j\t%r\t%f\t%j\t%B\t%c\t%b\t%T"},
     "14/03/01 13:55:36\th\tv\tj\tu\tj\t/a\tref\tj\tbr\t200\t99\t7"},
    {"WEBSTAR", false, {"!!LOG_FORMAT%x2", "!!%j"}, "!!LOG_FORMAT DATE TIME RESULT URL BYTES_SENT"},
    {"EXTENDED", false, {"#Fields:%x3", "#%j"}, "#Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes"},
    {"MS-EXTENDED", false, {"#Fields:%x5", "#%j"},
     "#Fields: date time c-ip cs-username cs-method cs-uri-stem sc-status cs(User-Agent)"},
    {"WEBSTAR-EXTENDED", false, {"#Fields:%x6", "#%j"}, "#Fields: date time c-ip cs-uri sc-status bytes"},
    {"NETSCAPE", false, {"format=%x4"},
     "format=%Ses->client.ip% - %Req->vars.auth-user% [%SYSDATE%] \"%Req->reqpb.clf-request%\" "
     "%Req->srvhdrs.clf-status% %Req->srvhdrs.content-length%"},
    {"BROWSER", false, {"[%d/%M/%Y:%h:%n:%j] %B"}, "[10/Oct/2000:13:55:36 -0700] Mozilla/4.08 [en] (X11)"},
    {"REFERRER", false, {"[%d/%M/%Y:%h:%n:%j] %F -> %*r", "%F -> %*r"},
     "[10/Oct/2000:13:55:36 -0700] http://a b/c -> /d.html"},
    {"REFERER", false, {"[%d/%M/%Y:%h:%n:%j] %F -> %*r", "%F -> %*r"}, "http://a/b->c -> /d.html"},
};

// Computed from the table, so a new row needs no change here.
const int kBuiltinFormatCount = sizeof kBuiltinFormats / sizeof kBuiltinFormats[0];

// The rows are searched from the top, so of two rows with the same name only the upper one could
// be found. REFERRER and REFERER are separate rows with equal strings, which lets either spelling
// match.
const BuiltinFormat* find_builtin_format(const char* name) {
  for (const BuiltinFormat& format : kBuiltinFormats) {
    if (same_word(name, format.name)) return &format;
  }
  return nullptr;
}
