// The item descriptors of the logfile format language: one row per item a
// format string can name, with the routine that parses it from a line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "records/log_format.h"

// A parse routine reads its part of the line at the cursor of the line
// buffer: 1 accepted, 0 not; the header item may also answer 2 or 3.
using ItemParser = int (*)(std::FILE* stream, void* target, uint8_t arg);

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
  void* target;          // the member of the line's fields it fills, or null
};

// Row numbers; rows 0-27 are looked up by code, in this order.
enum DescriptorRow : uint8_t {
  kRowVirtualHost = 0, kRowFile, kRowUser, kRowReferrer, kRowBrowser, kRowHost,
  kRowReferrerLog,   // %F
  kRowPlusBrowser,   // %A
  kRowQuery,         // %q
  kRowSecondaryHost, // %s
  kRowMinute, kRowHour, kRowAmPm, kRowDay, kRowMonth, kRowMonthName, kRowYear2, kRowYear4,
  kRowUnixTime, kRowMillis, kRowSeconds, kRowStatus, kRowStatusWord, kRowBytes,
  kRowBlanks, kRowOptionalBlanks, kRowJunk, kRowHeader,
  kRowLookupEnd = 28,  // ends the code lookup; never in a chain
  kRowEndOfLine,       // code '\n'
  kRowLiteral,         // one literal character, in `arg`
  kRowJunkReplacement, // junk standing in for a string item the run does not need
  kDescriptorRows,
};

extern const ItemDescriptor kItemDescriptors[kDescriptorRows];

inline int descriptor_row(const FormatItem& item) { return static_cast<int>(item.descriptor - kItemDescriptors); }
