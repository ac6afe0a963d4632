// The item descriptors of the logfile format language: one row per item a
// format string can name, with the routine that parses it from a line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "input/log_format.h"

// A parse routine reads its part of the line at the cursor of the line
// buffer: 1 accepted, 0 not; the header item may also answer 2 or 3.
using ItemParser = int (*)(std::FILE* stream, void* target, uint8_t arg);

inline constexpr int8_t kNoFieldSlot = -1;
inline constexpr int kFieldSlots = 18;

struct ItemDescriptor {
  char code;             // the letter after '%'; 0 for rows never looked up
  int8_t field_slot;     // detects an item given twice; kNoFieldSlot for none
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
