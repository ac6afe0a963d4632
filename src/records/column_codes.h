// The columns a report can show: their codes, the letters COLS commands name
// them by, and their names in the settings listing.
#pragma once

#include <cstdint>

enum ColumnCode : uint8_t {
  kNoColumn = 0,
  kColRequests, kColRequests7, kColPages, kColPages7, kColBytes, kColBytes7,
  kColRequestsShare, kColRequests7Share, kColPagesShare, kColPages7Share, kColBytesShare, kColBytes7Share,
  kColLastDate, kColLastTime, kColFirstDate, kColFirstTime, kColNumber,
  kColumnEnd,
};
inline constexpr int kMaxColumns = kColumnEnd - 1;

// Up to kMaxColumns codes ended by kColumnEnd.
struct ColumnList {
  uint8_t codes[kMaxColumns + 1] = {kColumnEnd};
};

struct ColumnRow {
  ColumnCode code;
  char letter;
  const char* listing_name;
};

// One row per column, in code order.
extern const ColumnRow kColumns[kMaxColumns];

// The column a COLS letter names, or kNoColumn.
ColumnCode column_of_letter(char letter);
// The row of a column code from kColRequests to kColNumber.
inline const ColumnRow& column_row(uint8_t code) { return kColumns[code - 1]; }
