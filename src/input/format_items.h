// The item descriptors of the logfile format language: one row per item a
// format string can name, with the routine that parses it from a line and
// the field of a reader's line that it fills.
#pragma once

#include <cstdint>
#include <cstdio>

#include "records/line_fields.h"
#include "records/log_format.h"

struct LogReader;

// What a parse routine says of its part of the line. Only the header item
// answers kFormatReplaced or kCannotDetect; only the chain itself, at the
// end of the data, kEndOfInput.
enum class ItemAnswer : uint8_t {
  kRejected,        // not what the item takes: the cursor stands where the reading stopped
  kAccepted,        // read, its value stored
  kFormatReplaced,  // a header line gave the logfile new formats
  kCannotDetect,    // the logfile's format cannot be told
  kEndOfInput,
};

inline ItemAnswer accepted_if(bool read) { return read ? ItemAnswer::kAccepted : ItemAnswer::kRejected; }

// A parse routine reads its part of the line at the cursor of the reader's
// buffer and stores what it read at `target` of the reader's fields.
using ItemParser = ItemAnswer (*)(LogReader& reader, std::FILE* stream, FieldAt target, uint8_t arg);

// Field slots find an item given twice in a format: the item kinds, then
// these. %f and %F share the referrer's, %B and %A the browser's, and each
// pair below names one value written two ways.
enum FieldSlot : int8_t {
  kNoFieldSlot = -1,
  kStatusField = kItemKinds,  // %c, %C
  kBytesField, kProcTimeField /* %T, %t */, kUnixTimeField, kAmPmField, kDayField, kYearField /* %y, %Y */,
  kMonthField /* %m, %M */, kHourField, kMinuteField, kQueryField, kSecondaryHostField,
  kFieldSlots,
};

struct ItemDescriptor {
  char code;             // the letter after '%'; 0 for rows never looked up
  int8_t field_slot;     // a FieldSlot: detects an item given twice
  bool takes_separator;  // the character after the code is its separator
  ItemParser parse;
  FieldAt target;        // the member of the line's fields it fills, or kNoField
};

// The rows, in order: name, code, field slot, separator, routine, field.
// The rows up to kRowLookupEnd are looked up by code; the string items come
// first, the ones that carve a string of their own ending at kRowSecondaryHost.
#define VANTREL_ITEM_ROWS(ROW)                                                                      \
  ROW(kRowVirtualHost, 'v', kVirtualHost, true, parse_string, string_field(kVirtualHost))           \
  ROW(kRowFile, 'r', kFileItem, true, parse_string, string_field(kFileItem))                        \
  ROW(kRowUser, 'u', kUserItem, true, parse_string, string_field(kUserItem))                        \
  ROW(kRowReferrer, 'f', kReferrerItem, true, parse_string, string_field(kReferrerItem))            \
  ROW(kRowBrowser, 'B', kBrowserItem, true, parse_string, string_field(kBrowserItem))               \
  ROW(kRowHost, 'S', kHostItem, true, parse_string, string_field(kHostItem))                        \
  ROW(kRowReferrerLog, 'F', kReferrerItem, true, parse_referrer_log, string_field(kReferrerItem))   \
  ROW(kRowPlusBrowser, 'A', kBrowserItem, true, parse_plus_browser, string_field(kBrowserItem))     \
  ROW(kRowQuery, 'q', kQueryField, true, parse_string, string_field(kQueryString))                  \
  ROW(kRowSecondaryHost, 's', kSecondaryHostField, true, parse_string,                              \
      string_field(kSecondaryHostString))                                                           \
  ROW(kRowMinute, 'n', kMinuteField, false, parse_minute, value_field(minute))                      \
  ROW(kRowHour, 'h', kHourField, false, parse_day_or_hour, value_field(hour))                       \
  ROW(kRowAmPm, 'a', kAmPmField, false, parse_am_pm, value_field(am_pm))                            \
  ROW(kRowDay, 'd', kDayField, false, parse_day_or_hour, value_field(day))                          \
  ROW(kRowMonth, 'm', kMonthField, false, parse_month_number, value_field(month))                   \
  ROW(kRowMonthName, 'M', kMonthField, false, parse_month_name, value_field(month))                 \
  ROW(kRowYear2, 'y', kYearField, false, parse_two_digit_year, value_field(year))                   \
  ROW(kRowYear4, 'Y', kYearField, false, parse_four_digit_year, value_field(year))                  \
  ROW(kRowUnixTime, 'U', kUnixTimeField, false, parse_unsigned, value_field(unix_time))             \
  ROW(kRowMillis, 'T', kProcTimeField, false, parse_unsigned, value_field(proc_time))               \
  ROW(kRowSeconds, 't', kProcTimeField, false, parse_seconds, value_field(proc_time))               \
  ROW(kRowStatus, 'c', kStatusField, false, parse_status, value_field(status))                      \
  ROW(kRowStatusWord, 'C', kStatusField, true, parse_status_word, value_field(status))              \
  ROW(kRowBytes, 'b', kBytesField, false, parse_bytes, value_field(bytes))                          \
  ROW(kRowBlanks, 'w', kNoFieldSlot, false, parse_blanks, kNoField)                                 \
  ROW(kRowOptionalBlanks, 'W', kNoFieldSlot, false, parse_optional_blanks, kNoField)                \
  ROW(kRowJunk, 'j', kNoFieldSlot, true, parse_junk, kNoField)                                      \
  /* read by the line reader itself (input/header_line): it makes formats */                       \
  ROW(kRowHeader, 'x', kNoFieldSlot, false, nullptr, value_field(header_formats))                   \
  /* ends the code lookup; never in a chain */                                                      \
  ROW(kRowLookupEnd, 0, kNoFieldSlot, false, nullptr, kNoField)                                     \
  ROW(kRowEndOfLine, '\n', kNoFieldSlot, false, parse_end_of_line, kNoField)                        \
  /* one literal character, in `arg` */                                                             \
  ROW(kRowLiteral, 0, kNoFieldSlot, false, parse_literal, kNoField)                                 \
  /* junk standing in for a string item the run does not need */                                    \
  ROW(kRowJunkReplacement, 'j', kNoFieldSlot, true, parse_junk, kNoField)

#define VANTREL_ROW_NAME(name, code, slot, separator, parse, target) name,
enum DescriptorRow : uint8_t { VANTREL_ITEM_ROWS(VANTREL_ROW_NAME) kDescriptorRows };
#undef VANTREL_ROW_NAME

// Defined with the routines it names (input/item_parsers).
extern const ItemDescriptor kItemDescriptors[kDescriptorRows];

inline int descriptor_row(const FormatItem& item) { return static_cast<int>(item.descriptor - kItemDescriptors); }
// Whether the item carves a string of its own in the line's fields.
inline bool carves_string(const FormatItem& item) { return descriptor_row(item) <= kRowSecondaryHost; }
