#include "input/format_listing.h"

#include <cstring>

#include "input/format_items.h"

namespace {

// The header item shows which kind of header or detection it stands for.
const char* header_item_name(uint8_t digit) {
  switch (digit) {
    case '0':
    case '1':
      return "<Automatic detection>";
    case '2':
      return "<WebSTAR format string>";
    case '4':
      return "<Netscape format string>";
    default:  // '3', and the Microsoft and WebSTAR-server dialects of the W3 header
      return "<W3 extended format string>";
  }
}

// Items whose argument is shown after them: the separators of the string
// and junk items, and the character of a literal.
bool shows_argument(char code) { return code == 0 || std::strchr("rRufBSFqCjv", code) != nullptr; }

void print_argument(std::FILE* out, uint8_t arg) {
  switch (arg) {
    case '\t': std::fputs("\\t", out); break;
    case '\n': std::fputs("\\n", out); break;
    case '\\': std::fputs("\\\\", out); break;
    case '%': std::fputs("%%", out); break;
    case 255: break;
    default: std::fputc(arg, out); break;
  }
}

void print_item(std::FILE* out, const FormatItem& item) {
  char code = item.descriptor->code;
  if (code == 'x') {
    std::fputs(header_item_name(item.arg), out);
    return;
  }
  if (code == '\n') {
    std::fputs("\\n", out);
    return;
  }
  if (code != 0) std::fprintf(out, "%%%c", code);
  if (shows_argument(code)) print_argument(out, item.arg);
}

}  // namespace

void print_format_list(std::FILE* out, const FormatList* list) {
  for (const LogFormat* format = list; format != nullptr; format = format->next) {
    std::fputs("      ", out);
    for (const FormatItem* item = format->items; item != nullptr && item->descriptor != nullptr; item = item->next)
      print_item(out, *item);
    std::fputc('\n', out);
  }
}
