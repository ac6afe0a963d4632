// The parse routines of the format items. Each reads its part of the line
// at the cursor of the line buffer and stores what it read in the line's
// fields: 1 when the text is what the item accepts, else 0, with the
// cursor left where the reading stopped.
#pragma once

#include <cstdint>
#include <cstdio>

struct MemPool;

// Where a string item puts its text: a fresh carve of `pool`, recorded in `field`.
struct StringTarget {
  MemPool* pool;
  char** field;
};

// Gives the target's latest carve back to its pool, and the field forgets it.
void give_back_string(StringTarget& target);

extern StringTarget kStringTargets[6];  // by ItemKind
extern StringTarget kQueryTarget;
extern StringTarget kSecondaryHostTarget;

// ---- Month names ----

constexpr uint32_t month_hash(uint32_t key) { return ((key * 71u) >> 18) & 15u; }

constexpr uint32_t month_key(const char* name) {
  return static_cast<uint32_t>(name[0]) | static_cast<uint32_t>(name[1]) << 8 | static_cast<uint32_t>(name[2]) << 16;
}

// Months by a hash of their lower-case names, each slot keeping its whole
// key; the hash puts the twelve names in twelve slots.
struct MonthSlot {
  uint32_t key = 0;
  int32_t month = -1;
};

struct MonthTable {
  MonthSlot slots[16];
  constexpr MonthTable() {
    constexpr const char* kNames[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int32_t m = 0; m < 12; ++m) slots[month_hash(month_key(kNames[m]))] = {month_key(kNames[m]), m};
  }
};

inline constexpr MonthTable kMonths;

// A letter's lower case is its byte with 0x20 set, and no other byte sets
// to a lower-case letter that way, so the names compare ignoring case.
inline int32_t month_at(const char* p) {
  uint32_t key = static_cast<uint32_t>(static_cast<uint8_t>(p[0] | 0x20)) |
                 static_cast<uint32_t>(static_cast<uint8_t>(p[1] | 0x20)) << 8 |
                 static_cast<uint32_t>(static_cast<uint8_t>(p[2] | 0x20)) << 16;
  const MonthSlot& slot = kMonths.slots[month_hash(key)];
  return slot.key == key ? slot.month : -1;
}

// An item followed by %w has this separator: it ends at a space or a tab.
inline constexpr uint8_t kBlanksFollow = 255;

int parse_string(std::FILE* stream, void* target, uint8_t separator);
int parse_referrer_log(std::FILE* stream, void* target, uint8_t separator);  // %F
int parse_plus_browser(std::FILE* stream, void* target, uint8_t separator);  // %A
int parse_junk(std::FILE* stream, void* target, uint8_t separator);
int parse_status_word(std::FILE* stream, void* target, uint8_t separator);   // %C

int parse_day_or_hour(std::FILE* stream, void* target, uint8_t arg);
int parse_month_number(std::FILE* stream, void* target, uint8_t arg);
int parse_month_name(std::FILE* stream, void* target, uint8_t arg);
int parse_two_digit_year(std::FILE* stream, void* target, uint8_t arg);
int parse_four_digit_year(std::FILE* stream, void* target, uint8_t arg);
int parse_minute(std::FILE* stream, void* target, uint8_t arg);
int parse_am_pm(std::FILE* stream, void* target, uint8_t arg);
int parse_unsigned(std::FILE* stream, void* target, uint8_t arg);            // %U, %T
int parse_seconds(std::FILE* stream, void* target, uint8_t arg);             // %t
int parse_status(std::FILE* stream, void* target, uint8_t arg);              // %c
int parse_bytes(std::FILE* stream, void* target, uint8_t arg);               // %b
int parse_blanks(std::FILE* stream, void* target, uint8_t arg);              // %w
int parse_optional_blanks(std::FILE* stream, void* target, uint8_t arg);     // %W
// The end-of-line item: optional blanks, then one or more CR/LF.
int parse_end_of_line(std::FILE* stream, void* target, uint8_t arg);
int parse_literal(std::FILE* stream, void* target, uint8_t character);
