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

extern StringTarget kStringTargets[6];  // by ItemKind
extern StringTarget kQueryTarget;
extern StringTarget kSecondaryHostTarget;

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
