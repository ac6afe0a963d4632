// Compiled logfile formats: chains of format items, and the lists of
// formats a logfile tries on every line.
#pragma once

#include <cstdint>

struct ItemDescriptor;
struct FormatPlan;

// ItemKind: the six string items of a line, in this order.
enum ItemKind : uint8_t { kVirtualHost = 0, kFileItem, kUserItem, kReferrerItem, kBrowserItem, kHostItem };
inline constexpr int kItemKinds = 6;

// What a format reads, one slot each: the item kinds, then these.
enum PresenceSlot : int {
  kStatusSlot = kItemKinds, kBytesSlot, kProcTimeSlot, kUnixTimeSlot, kAmPmSlot, kDateSlot,
  kPresenceSlots,
};
// How much of a slot a format reads. The Unix-time and am/pm slots are only
// ever absent or read: they say how the date is given.
enum PresenceLevel : int8_t { kAbsent = 0, kReadOnly = 1, kUsed = 2 };
using PresenceVector = int8_t[kPresenceSlots];

struct FormatItem {
  const ItemDescriptor* descriptor = nullptr;  // null ends the chain
  uint8_t arg = 0;
  FormatItem* next = nullptr;
};

struct LogFormat {
  FormatItem* items = nullptr;
  // The same chain compiled for the plain line (format_plan); null when the
  // chain holds an item the plan leaves to it alone.
  const FormatPlan* plan = nullptr;
  PresenceVector presence = {};
  // On the head of a list: the next format compiled into it starts a new list.
  uint8_t replace_on_next = 0;
  LogFormat* next = nullptr;
};

// A format list is referred to by its head; every logfile keeps the head
// that was current when it was declared.
using FormatList = LogFormat;
