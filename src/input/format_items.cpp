#include "input/format_items.h"

#include "input/format_detection.h"
#include "input/item_parsers.h"
#include "input/line_fields.h"
#include "input/line_reader.h"

// Code, field slot, separator, parse routine and the field it fills.
const ItemDescriptor kItemDescriptors[kDescriptorRows] = {
    {'v', 0, true, parse_string, &kStringTargets[kVirtualHost]},
    {'r', 1, true, parse_string, &kStringTargets[kFileItem]},
    {'u', 2, true, parse_string, &kStringTargets[kUserItem]},
    {'f', 3, true, parse_string, &kStringTargets[kReferrerItem]},
    {'B', 4, true, parse_string, &kStringTargets[kBrowserItem]},
    {'S', 5, true, parse_string, &kStringTargets[kHostItem]},
    {'F', 3, true, parse_referrer_log, &kStringTargets[kReferrerItem]},
    {'A', 4, true, parse_plus_browser, &kStringTargets[kBrowserItem]},
    {'q', 16, true, parse_string, &kQueryTarget},
    {'s', 17, true, parse_string, &kSecondaryHostTarget},
    {'n', 15, false, parse_minute, &g_fields.minute},
    {'h', 14, false, parse_day_or_hour, &g_fields.hour},
    {'a', 10, false, parse_am_pm, &g_fields.am_pm},
    {'d', 11, false, parse_day_or_hour, &g_fields.day},
    {'m', 13, false, parse_month_number, &g_fields.month},
    {'M', 13, false, parse_month_name, &g_fields.month},
    {'y', 12, false, parse_two_digit_year, &g_fields.year},
    {'Y', 12, false, parse_four_digit_year, &g_fields.year},
    {'U', 9, false, parse_unsigned, &g_fields.unix_time},
    {'T', 8, false, parse_unsigned, &g_fields.proc_time},
    {'t', 8, false, parse_seconds, &g_fields.proc_time},
    {'c', 6, false, parse_status, &g_fields.status},
    {'C', 6, true, parse_status_word, &g_fields.status},
    {'b', 7, false, parse_bytes, &g_fields.bytes},
    {'w', kNoFieldSlot, false, parse_blanks, nullptr},
    {'W', kNoFieldSlot, false, parse_optional_blanks, nullptr},
    {'j', kNoFieldSlot, true, parse_junk, nullptr},
    {'x', kNoFieldSlot, false, parse_header_item, nullptr},
    {0, kNoFieldSlot, false, nullptr, nullptr},
    {'\n', kNoFieldSlot, false, parse_end_of_line, nullptr},
    {0, kNoFieldSlot, false, parse_literal, nullptr},
    {'j', kNoFieldSlot, true, parse_junk, nullptr},
};
