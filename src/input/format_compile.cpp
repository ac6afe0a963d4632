/*
 * Turns a logfile format string into a chain of items for the line parser and a set of presence
 * levels saying which fields the format supplies. A first pass over the text settles what %s
 * means; a single left-to-right walk then makes one node per item, escape or literal character.
 * Checks that need the whole format, such as a complete date or a query with its file, run after
 * that walk. The first error ends the compile and is returned as a code, which a table turns into
 * the explanatory line.
 */
#include "input/format_compile.h"

#include <cstring>

#include "base/mem_pool.h"
#include "input/format_items.h"
#include "input/item_parsers.h"
#include "records/settings.h"

namespace {

struct ReasonRow {
  FormatError error;
  const char* reason;
};

constexpr ReasonRow kReasons[] = {
    {kItemTwice, "  (reason: one item occurs twice in format)"},
    {kTimeWithoutDate, "  (reason: time without date or vice versa)"},
    {kUnknownItemCode, "  (reason: an unknown item code is present)"},
    {kNoItemCodes, "  (reason: no item codes are present)"},
    {kUnknownEscape, "  (reason: an unknown escape sequence is present)"},
    {kUnterminatedString, "  (reason: an unterminated string is present)"},
    {kNoSuchBuiltin, "  (reason: non-existent built-in format)"},
    {kQueryWithoutFile, "  (reason: query string without filename)"},
};

// The search stops before the end-of-line, literal and junk replacement rows, so a format cannot
// name them, and %j finds the ordinary junk row.
const ItemDescriptor* find_code(char code) {
  for (int row = 0; row < kRowLookupEnd; ++row) {
    if (kItemDescriptors[row].code == code) return &kItemDescriptors[row];
  }
  return nullptr;
}

// Calls `visit` with the code letter of every item of the text, skipping
// "%%"; the pointer it gets can rewrite the letter.
template <typename Visit>
void for_each_code(char* text, Visit&& visit) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    // A star sits between the percent sign and the letter, so in "%*s" the code is two characters
    // on.
    char* code = p[1] == '*' ? p + 2 : p + 1;
    if (*code == '\0') return;
    visit(code);
    p = code;
  }
}

// A lone %s is the host; %s is the secondary host only beside a %S.
void host_without_secondary(char* text) {
  bool has_host = false;
  // The whole text is searched before anything is rewritten, because a %S may come after the %s.
  // "%s %u" becomes "%S %u", while "%s %S" stays as it is.
  for_each_code(text, [&](char* code) { has_host = has_host || *code == 'S'; });
  if (has_host) return;
  for_each_code(text, [](char* code) {
    if (*code == 's') *code = 'S';
  });
}

// Good for one run only: the marks and the chain are not reset by a second call.
class Compiler {
 public:
  explicit Compiler(PresenceVector& presence) : presence_(presence) {}

  FormatError run(char* text) {
    for (int slot = 0; slot < kItemKinds; ++slot) presence_[slot] = kAbsent;
    p_ = text;
    while (*p_ != '\0') {
      FormatError error = next_node();
      if (error != kFormatCompiled) return error;
    }
    // A last node whose argument is already a newline, be it an end-of-line item or a string that
    // runs to the end of the line, gets no further end-of-line item.
    if (last_ == nullptr || last_->arg != '\n') add(kRowEndOfLine, '\n');
    add_chain_end();
    // The date, query and count steps wait until here because they depend on the file item, which
    // may stand anywhere in the format.
    FormatError error = date_levels();
    if (error != kFormatCompiled) return error;
    if (marked_[kQueryField] && !marked_[kFileItem]) return kQueryWithoutFile;
    count_levels();
    return kFormatCompiled;
  }

  FormatItem* items() const { return first_; }

 private:
  FormatItem* new_node() {
    auto* node = static_cast<FormatItem*>(pool_carve(entry_pool, sizeof(FormatItem)));
    *node = FormatItem{};
    if (last_ != nullptr) last_->next = node;
    else first_ = node;
    last_ = node;
    return node;
  }

  void add(int row, uint8_t arg) {
    FormatItem* node = new_node();
    node->descriptor = &kItemDescriptors[row];
    node->arg = arg;
  }

  // The empty node that closes a chain; not counted as the last item made.
  void add_chain_end() {
    FormatItem* end = last_;
    new_node();
    last_ = end;
  }

  FormatError next_node() {
    if (*p_ == '%') return item();
    if (*p_ == '\\') return escape();
    add(kRowLiteral, static_cast<uint8_t>(*p_++));
    return kFormatCompiled;
  }

  FormatError escape() {
    char c = p_[1];
    if (c == '\\') add(kRowLiteral, '\\');
    else if (c == 'n' || c == 'r') add(kRowEndOfLine, '\n');
    else if (c == 't') add(kRowLiteral, '\t');
    else return kUnknownEscape;
    p_ += 2;
    return kFormatCompiled;
  }

  FormatError item() {
    if (p_[1] == '%') {
      add(kRowLiteral, '%');
      p_ += 2;
      return kFormatCompiled;
    }
    ++p_;
    bool starred = *p_ == '*';
    if (starred) ++p_;
    const ItemDescriptor* row = *p_ != '\0' ? find_code(*p_) : nullptr;
    if (row == nullptr) return kUnknownItemCode;
    ++p_;
    // Items without a slot, such as blanks and junk, may be repeated. Two spellings of one field
    // share a slot, so %m with %M counts as given twice.
    if (row->field_slot != kNoFieldSlot) {
      if (marked_[row->field_slot]) return kItemTwice;
      marked_[row->field_slot] = true;
    }
    int row_number = static_cast<int>(row - kItemDescriptors);
    uint8_t arg = 0;
    FormatError error = kFormatCompiled;
    // The argument is taken before the node is added, so the separator belongs to its item and
    // makes no literal of its own: in "%S %u" the space is the argument of %S.
    if (row->code == 'x') error = header_digit(arg);
    else if (row->takes_separator) error = separator(row_number == kRowReferrerLog, arg);
    if (error != kFormatCompiled) return error;
    add(row_number, arg);
    // Only the rows up to %A have an item kind as their slot, which is also their index in the
    // presence vector. A star lowers the level to read-only.
    if (row_number <= kRowPlusBrowser) presence_[row->field_slot] = starred ? kReadOnly : kUsed;
    return kFormatCompiled;
  }

  FormatError header_digit(uint8_t& arg) {
    if (*p_ < '0' || *p_ > '6') return kNoSuchBuiltin;
    // The argument is the digit's character, not its value: "%x3" stores '3'.
    arg = static_cast<uint8_t>(*p_++);
    return kFormatCompiled;
  }

  // The character after a string or junk item says where it ends.
  FormatError separator(bool referrer_log, uint8_t& arg) {
    switch (*p_) {
      case '\0':
        arg = '\n';
        return kFormatCompiled;
      case '\\': {
        char c = p_[1];
        if (c == '\\') arg = '\\';
        else if (c == 'n' || c == 'r') arg = '\n';
        else if (c == 't') arg = '\t';
        else return kUnknownEscape;
        p_ += 2;
        return kFormatCompiled;
      }
      case '%':
        if (p_[1] == '%') {
          arg = '%';
          p_ += 2;
          return kFormatCompiled;
        }
        // The blanks are the next item; a referrer-log referrer needs a
        // character of its own before its "->".
        if (p_[1] == 'w' && !referrer_log) {
          // The percent sign is left unread, so the %w still becomes an item of its own.
          arg = kBlanksFollow;
          return kFormatCompiled;
        }
        return kUnterminatedString;
      default:
        arg = static_cast<uint8_t>(*p_++);
        return kFormatCompiled;
    }
  }

  // A date is either complete, with year, month, day, hour and minute, or a Unix time, but not
  // both. AM/PM is optional but cannot stand without the rest. The date's level follows the file
  // item and ignores stars on the date items themselves.
  FormatError date_levels() {
    bool any_date_part = marked_[kYearField] || marked_[kMonthField] || marked_[kDayField] || marked_[kHourField] ||
                         marked_[kMinuteField] || marked_[kAmPmField];
    int8_t date_level = presence_[kFileItem] == kUsed ? kUsed : kReadOnly;
    presence_[kUnixTimeSlot] = kAbsent;
    presence_[kAmPmSlot] = kAbsent;
    presence_[kDateSlot] = kAbsent;
    if (any_date_part) {
      if (marked_[kUnixTimeField]) return kItemTwice;
      if (!(marked_[kYearField] && marked_[kMonthField] && marked_[kDayField] && marked_[kHourField] &&
            marked_[kMinuteField]))
        return kTimeWithoutDate;
      presence_[kDateSlot] = date_level;
      presence_[kAmPmSlot] = marked_[kAmPmField] ? kReadOnly : kAbsent;
    } else if (marked_[kUnixTimeField]) {
      presence_[kDateSlot] = date_level;
      presence_[kUnixTimeSlot] = kReadOnly;
    }
    return kFormatCompiled;
  }

  // With "%*r" or no file item, bytes and status drop to read-only and the processing time counts
  // as absent.
  void count_levels() {
    bool file_used = presence_[kFileItem] == kUsed;
    PresenceLevel read_level = file_used ? kUsed : kReadOnly;
    presence_[kBytesSlot] = marked_[kBytesField] ? read_level : kAbsent;
    presence_[kProcTimeSlot] = marked_[kProcTimeField] && file_used ? kUsed : kAbsent;
    presence_[kStatusSlot] = marked_[kStatusField] ? read_level : kAbsent;
  }

  // The caller's vector, written during the compile, so after an error it may be partly filled.
  PresenceVector& presence_;
  char* p_ = nullptr;
  bool marked_[kFieldSlots] = {};
  FormatItem* first_ = nullptr;
  FormatItem* last_ = nullptr;
};

}  // namespace

FormatError format_compile(char* text, FormatItem*& items, PresenceVector& presence) {
  // Stays null unless the compile succeeds, so a caller never gets a partial chain.
  items = nullptr;
  if (std::strchr(text, '%') == nullptr) return kNoItemCodes;
  host_without_secondary(text);
  Compiler compiler(presence);
  FormatError error = compiler.run(text);
  if (error == kFormatCompiled) items = compiler.items();
  return error;
}

const char* format_error_reason(FormatError error) {
  for (const ReasonRow& row : kReasons) {
    if (row.error == error) return row.reason;
  }
  return "";
}
