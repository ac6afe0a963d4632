/*
 * Holds the table tying each report column's code to its COLS letter and its listing name. A row's
 * position stands for its code, which is checked at compile time, so a code is looked up by index
 * and a letter by scanning.
 */
#include "records/column_codes.h"

constexpr ColumnRow kColumns[kMaxColumns] = {
    {kColRequests, 'R', " #requests"},
    {kColRequests7, 'S', " #7-day-requests"},
    {kColPages, 'P', " #pages"},
    {kColPages7, 'Q', " #7-day-pages"},
    {kColBytes, 'B', " #bytes"},
    {kColBytes7, 'C', " #7-day-bytes"},
    {kColRequestsShare, 'r', " %requests"},
    {kColRequests7Share, 's', " %7-day-requests"},
    {kColPagesShare, 'p', " %pages"},
    {kColPages7Share, 'q', " %7-day-pages"},
    {kColBytesShare, 'b', " %bytes"},
    {kColBytes7Share, 'c', " %7-day-bytes"},
    {kColLastDate, 'd', " last-date"},
    {kColLastTime, 'D', " last-time"},
    {kColFirstDate, 'e', " first-date"},
    {kColFirstTime, 'E', " first-time"},
    {kColNumber, 'N', " number"},
};

// Row i must hold code i + 1, because code 0 is kNoColumn.
constexpr bool rows_in_code_order() {
  for (int i = 0; i < kMaxColumns; ++i) {
    if (kColumns[i].code != i + 1) return false;
  }
  return true;
}
static_assert(rows_in_code_order(), "column_row finds a code's row by its position");

// Case matters: 'R' gives kColRequests, 'r' gives kColRequestsShare.
ColumnCode column_of_letter(char letter) {
  for (const ColumnRow& row : kColumns) {
    if (row.letter == letter) return row.code;
  }
  return kNoColumn;
}
