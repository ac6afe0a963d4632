#include "input/format_items.h"

#include "input/format_detection.h"
#include "input/item_parsers.h"
#include "records/line_fields.h"

// Code, field slot, separator, parse routine and the field it fills.
const ItemDescriptor kItemDescriptors[kDescriptorRows] = {
    {'v', kVirtualHost, true, parse_string, &kStringTargets[kVirtualHost]},
    {'r', kFileItem, true, parse_string, &kStringTargets[kFileItem]},
    {'u', kUserItem, true, parse_string, &kStringTargets[kUserItem]},
    {'f', kReferrerItem, true, parse_string, &kStringTargets[kReferrerItem]},
    {'B', kBrowserItem, true, parse_string, &kStringTargets[kBrowserItem]},
    {'S', kHostItem, true, parse_string, &kStringTargets[kHostItem]},
    {'F', kReferrerItem, true, parse_referrer_log, &kStringTargets[kReferrerItem]},
    {'A', kBrowserItem, true, parse_plus_browser, &kStringTargets[kBrowserItem]},
    {'q', kQueryField, true, parse_string, &kQueryTarget},
    {'s', kSecondaryHostField, true, parse_string, &kSecondaryHostTarget},
    {'n', kMinuteField, false, parse_minute, &g_fields.minute},
    {'h', kHourField, false, parse_day_or_hour, &g_fields.hour},
    {'a', kAmPmField, false, parse_am_pm, &g_fields.am_pm},
    {'d', kDayField, false, parse_day_or_hour, &g_fields.day},
    {'m', kMonthField, false, parse_month_number, &g_fields.month},
    {'M', kMonthField, false, parse_month_name, &g_fields.month},
    {'y', kYearField, false, parse_two_digit_year, &g_fields.year},
    {'Y', kYearField, false, parse_four_digit_year, &g_fields.year},
    {'U', kUnixTimeField, false, parse_unsigned, &g_fields.unix_time},
    {'T', kProcTimeField, false, parse_unsigned, &g_fields.proc_time},
    {'t', kProcTimeField, false, parse_seconds, &g_fields.proc_time},
    {'c', kStatusField, false, parse_status, &g_fields.status},
    {'C', kStatusField, true, parse_status_word, &g_fields.status},
    {'b', kBytesField, false, parse_bytes, &g_fields.bytes},
    {'w', kNoFieldSlot, false, parse_blanks, nullptr},
    {'W', kNoFieldSlot, false, parse_optional_blanks, nullptr},
    {'j', kNoFieldSlot, true, parse_junk, nullptr},
    {'x', kNoFieldSlot, false, parse_header_item, &g_fields.header_formats},
    {0, kNoFieldSlot, false, nullptr, nullptr},
    {'\n', kNoFieldSlot, false, parse_end_of_line, nullptr},
    {0, kNoFieldSlot, false, parse_literal, nullptr},
    {'j', kNoFieldSlot, true, parse_junk, nullptr},
};
