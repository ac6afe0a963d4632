#include "input/builtin_formats.h"

#include "base/ascii.h"

const BuiltinFormat kBuiltinFormats[] = {
    {"DEFAULT", true, {"%x0"}},
    {"AUTO", true, {"%x1"}},
    {"COMMON", false,
     {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP%j\" %c %b",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r\" %c %b",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c %b"}},
    {"MS-COMMON", false,
     {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%w\"HTTP%j\" %c %b",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r\" %c %b",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c %b"}},
    {"COMBINED", false,
     {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP%j\" %c %b \"%f\" \"%B\"",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r\" %c %b \"%f\" \"%B\"",
      "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c %b \"%f\" \"%B\""}},
    {"MICROSOFT-NA", false,
     {"%S, %u, %m/%d/%y, %h:%n:%j, W3SVC%j, %j, %v, %T, %j, %b, %c, %j, %j, %r, %q,",
      "%*S, %*u, %m/%d/%y, %h:%n:%j, %j"}},
    {"MICROSOFT-INT", false,
     {"%S, %u, %d/%m/%y, %h:%n:%j, W3SVC%j, %j, %v, %T, %j, %b, %c, %j, %j, %r, %q,",
      "%*S, %*u, %d/%m/%y, %h:%n:%j, %j"}},
    {"WEBSITE-NA", false, {"%m/%d/%y %h:%n:%j\t%S\t%v\t%j\t%u\t%j\t%r\t%f\t%j\t%B\t%c\t%b\t%T"}},
    {"WEBSITE-INT", false, {"%d/%m/%y %h:%n:%j\t%S\t%v\t%j\t%u\t%j\t%r\t%f\t%j\t%B\t%c\t%b\t%T"}},
    {"WEBSTAR", false, {"!!LOG_FORMAT%x2", "!!%j"}},
    {"EXTENDED", false, {"#Fields:%x3", "#%j"}},
    {"MS-EXTENDED", false, {"#Fields:%x5", "#%j"}},
    {"WEBSTAR-EXTENDED", false, {"#Fields:%x6", "#%j"}},
    {"NETSCAPE", false, {"format=%x4"}},
    {"BROWSER", false, {"[%d/%M/%Y:%h:%n:%j] %B"}},
    {"REFERRER", false, {"[%d/%M/%Y:%h:%n:%j] %F -> %*r", "%F -> %*r"}},
    {"REFERER", false, {"[%d/%M/%Y:%h:%n:%j] %F -> %*r", "%F -> %*r"}},
};

const int kBuiltinFormatCount = sizeof kBuiltinFormats / sizeof kBuiltinFormats[0];

const BuiltinFormat* find_builtin_format(const char* name) {
  for (const BuiltinFormat& format : kBuiltinFormats) {
    if (same_word(name, format.name)) return &format;
  }
  return nullptr;
}
