// The parse routines of the format items. Each reads its part of the line
// at the cursor of the reader's buffer and stores what it read in the
// reader's fields: kAccepted when the text is what the item accepts, else
// kRejected, with the cursor left where the reading stopped.
#pragma once

#include <cstdint>
#include <cstdio>

#include "input/format_items.h"

// An item followed by %w has this separator: it ends at a space or a tab.
inline constexpr uint8_t kBlanksFollow = 255;

ItemAnswer parse_string(LogReader& r, std::FILE* stream, FieldAt target, uint8_t separator);
ItemAnswer parse_referrer_log(LogReader& r, std::FILE* stream, FieldAt target, uint8_t separator);  // %F
ItemAnswer parse_plus_browser(LogReader& r, std::FILE* stream, FieldAt target, uint8_t separator);  // %A
ItemAnswer parse_junk(LogReader& r, std::FILE* stream, FieldAt target, uint8_t separator);
ItemAnswer parse_status_word(LogReader& r, std::FILE* stream, FieldAt target, uint8_t separator);   // %C

ItemAnswer parse_day_or_hour(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);
ItemAnswer parse_month_number(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);
ItemAnswer parse_month_name(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);
ItemAnswer parse_two_digit_year(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);
ItemAnswer parse_four_digit_year(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);
ItemAnswer parse_minute(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);
ItemAnswer parse_am_pm(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);
ItemAnswer parse_unsigned(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);            // %U, %T
ItemAnswer parse_seconds(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);             // %t
ItemAnswer parse_status(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);              // %c
ItemAnswer parse_bytes(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);               // %b
ItemAnswer parse_blanks(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);              // %w
ItemAnswer parse_optional_blanks(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);     // %W
// The end-of-line item: optional blanks, then one or more CR/LF.
ItemAnswer parse_end_of_line(LogReader& r, std::FILE* stream, FieldAt target, uint8_t arg);
ItemAnswer parse_literal(LogReader& r, std::FILE* stream, FieldAt target, uint8_t character);
